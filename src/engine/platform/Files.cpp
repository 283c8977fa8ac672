// Files.cpp -- whole-file reads and crash-safe writes.
#include "engine/platform/Files.h"

#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"

namespace ft {

namespace fs = std::filesystem;

bool Files::Exists(const std::string& path) {
    std::error_code ec;
    // A path that cannot be examined counts as missing instead of throwing.
    return fs::exists(path, ec);
}

std::optional<std::string> Files::ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    // An empty file gives an empty string, not null: copying nothing sets the fail bit on `ss`,
    // which is not tested.
    if (in.bad()) return std::nullopt;
    return ss.str();
}

bool Files::CreateDirectories(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // The error code is tested because create_directories also returns false when the folder
    // already exists.
    if (ec) {
        Log::Error("cannot create folder {}: {}", path, ec.message());
        return false;
    }
    return true;
}

std::string Files::Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool Files::WriteAtomic(const std::string& path, const std::string& contents) {
    fs::path target(path);
    if (target.has_parent_path() && !CreateDirectories(target.parent_path().string())) return false;
    // Staying in the target's folder keeps the rename within one file system, where it is atomic.
    // The process id keeps two processes from writing the same temporary file.
    std::string tmp = path + ".tmp." + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        Log::Error("cannot write {}: {}", tmp, std::strerror(errno));
        return false;
    }
    const char* p = contents.data();
    size_t left = contents.size();
    bool ok = true;
    while (left > 0) {
        // A write may take fewer bytes than asked, so the loop moves on by what was taken and
        // retries after a signal.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete contents.
    ok = ok && ::fsync(fd) == 0;
    // The close stands first so that it runs even after a failed write.
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        Log::Error("cannot write {}: {}", path, std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool Files::MoveAside(const std::string& path, const std::string& suffix) {
    std::error_code ec;
    fs::rename(path, path + suffix, ec);
    if (ec) {
        Log::Error("cannot move {} aside: {}", path, ec.message());
        return false;
    }
    return true;
}

std::string Files::KeepAside(const std::string& path, const std::string& tag, bool copy) {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    std::string base = path + "." + tag + "-" + stamp, target = base;
    std::error_code ec;
    // The stamp is in whole seconds, so a second file kept within one second gets "-2" and a third
    // "-3".
    for (int n = 2; fs::exists(target, ec); ++n) target = base + "-" + std::to_string(n);
    // With `none`, a target that already exists is an error rather than overwritten.
    if (copy) fs::copy_file(path, target, fs::copy_options::none, ec);
    else fs::rename(path, target, ec);
    if (ec) {
        Log::Error("cannot keep {} as {}: {}", path, target, ec.message());
        return {};
    }
    return target;
}

}  // namespace ft

// ProfileLock.cpp -- flock on "<data folder>/profile.lock".
#include "engine/platform/ProfileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"

namespace ft {

ProfileLock::~ProfileLock() { Release(); }

// Follows the current profile, so set the profile before calling Acquire.
std::string ProfileLock::LockPath() { return Files::Join(Paths::DataDir(), "profile.lock"); }

bool ProfileLock::Acquire(std::string* error) {
    if (held()) return true;
    const std::string path = LockPath();
    // The result is not checked, because a missing folder makes the open below fail with its own
    // message.
    Files::CreateDirectories(Paths::DataDir());
    // Close-on-exec keeps a launched program from inheriting the descriptor and holding the lock
    // after the game exits.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // The lock belongs to the open descriptor, not to the file's existence, so a file left by a
    // crash blocks nobody. LOCK_NB fails at once instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close may overwrite errno.
        int err = errno;
        ::close(fd);
        if (error) {
            const std::string& name = Paths::profile();
            *error = err == EWOULDBLOCK
                         ? "another game is running on " +
                               (name.empty() ? std::string("the default profile") : "profile '" + name + "'") +
                               " (both would write one save file); start this one with --profile NAME"
                         : "cannot lock " + path + ": " + std::strerror(err);
        }
        return false;
    }
    fd_ = fd;
    return true;
}

void ProfileLock::Release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    // Makes a repeated Release, such as the destructor's, do nothing.
    fd_ = -1;
}

}  // namespace ft

// Paths.cpp -- user folders, profiles and the assets folder.
#include "engine/platform/Paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/Log.h"

namespace ft {

namespace {
// The environment is read once, on first use, and an invalid name there quietly means the default
// profile. SetProfile assigns through the returned reference and so overrides it.
std::string& ProfileName() {
    static std::string name = [] {
        const char* env = std::getenv("FIRETEAM_PROFILE");
        return env && Paths::IsValidProfileName(env) ? std::string(env) : std::string();
    }();
    return name;
}
std::string& RootOverride() {
    static std::string root;
    return root;
}
// An empty HOME counts as unset, and the working directory stands in.
std::string Home() {
    const char* h = std::getenv("HOME");
    return h && *h ? h : ".";
}
// With profile "two", "/x/fireteam" becomes "/x/fireteam/profiles/two".
std::string WithProfile(std::string base) {
    if (!ProfileName().empty()) base += "/profiles/" + ProfileName();
    return base;
}
}  // namespace

bool Paths::IsValidProfileName(const std::string& name) {
    if (name.empty() || name.size() > 32) return false;
    // The cast is needed because isalnum is undefined for negative char values, which non-ASCII
    // bytes can be.
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

bool Paths::SetProfile(const std::string& name) {
    if (!IsValidProfileName(name)) {
        Log::Error("profile name '{}' is not allowed: use 1 to 32 letters, digits, '_' or '-'", name);
        return false;
    }
    // Folders are worked out anew on each call, so this affects later calls only; a path already
    // fetched keeps the old profile.
    ProfileName() = name;
    return true;
}

const std::string& Paths::profile() { return ProfileName(); }

void Paths::SetRootOverride(const std::string& root) { RootOverride() = root; }

std::string Paths::ConfigDir() {
    // An override replaces the XDG lookup and the "fireteam" folder, but the profile is still
    // added.
    if (!RootOverride().empty()) return WithProfile(RootOverride() + "/config");
    const char* x = std::getenv("XDG_CONFIG_HOME");
    std::string base = (x && *x) ? std::string(x) : Home() + "/.config";
    return WithProfile(base + "/fireteam");
}

std::string Paths::DataDir() {
    if (!RootOverride().empty()) return WithProfile(RootOverride() + "/data");
    const char* x = std::getenv("XDG_DATA_HOME");
    std::string base = (x && *x) ? std::string(x) : Home() + "/.local/share";
    return WithProfile(base + "/fireteam");
}

std::string Paths::ExecutableDir() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : p.parent_path().string();
}

std::string Paths::AssetsDir() {
    // Worked out once per process, so a later change to FIRETEAM_ASSETS has no effect. Its value
    // is taken without checking that the folder exists.
    static std::string dir = [] {
        namespace fs = std::filesystem;
        if (const char* env = std::getenv("FIRETEAM_ASSETS"); env && *env) return std::string(env);
        std::error_code ec;
        // The first existing folder wins. For an executable in /src/build/bin, the first try is
        // /src/assets.
        for (const char* rel : {"/../../assets", "/../assets", "/assets", "/../../../assets"}) {
            fs::path p = fs::path(ExecutableDir() + rel);
            if (fs::is_directory(p, ec)) return fs::weakly_canonical(p, ec).string();
        }
#ifdef FT_ASSET_DIR
        return std::string(FT_ASSET_DIR);
#else
        return std::string("assets");
#endif
    }();
    return dir;
}

}  // namespace ft

// Paths.h -- where the game keeps preferences and saved data, per user and per profile.
//
// Preferences: $XDG_CONFIG_HOME/fireteam (else ~/.config/fireteam); data: $XDG_DATA_HOME/fireteam
// (else ~/.local/share/fireteam). A profile (--profile NAME or FIRETEAM_PROFILE) adds a
// "profiles/NAME" folder below both, so several clients can run on one machine.
#pragma once

#include <string>

namespace ft {

class Paths {
public:
    // Valid profile names are 1..32 characters of [A-Za-z0-9_-]; anything else is refused so a
    // name can never climb out of the folder.
    static bool IsValidProfileName(const std::string& name);
    // Sets the profile for this process; false (and logged) for an invalid name.
    static bool SetProfile(const std::string& name);
    static const std::string& profile();

    static std::string ConfigDir();
    static std::string DataDir();
    // Overrides both folders (tests); empty restores the defaults.
    static void SetRootOverride(const std::string& root);

    // Folder of the running executable and the assets folder (FIRETEAM_ASSETS, else beside the
    // executable's ../../assets or the source tree the build came from).
    static std::string ExecutableDir();
    static std::string AssetsDir();
    static std::string Asset(const std::string& relative) { return AssetsDir() + "/" + relative; }
};

}  // namespace ft

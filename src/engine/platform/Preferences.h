// Preferences.h -- the stored player preferences: typed values by key in one JSON file.
//
// The file is read once when the store is created; `Save` writes it atomically. A corrupt or
// unreadable file is logged and set aside, and the defaults are used. One store per context
// (`Preferences::Current()`), so several clients in one process keep separate settings.
#pragma once

#include <map>
#include <string>
#include <variant>

namespace ft {

class Context;

class Preferences {
public:
    // Reads `path` (a missing file is an empty store).
    explicit Preferences(std::string path);
    // The default file: Paths::ConfigDir()/preferences.json.
    static std::string DefaultPath();

    // The current context's store; created on first use from DefaultPath().
    static Preferences& Current();
    // Gives `ctx` a store of its own that starts from the file's values and is never written
    // (computer players in a person's game, who must not change his settings).
    static void KeepInMemory(Context& ctx);

    std::string GetString(const std::string& key, const std::string& fallback = "") const;
    float GetFloat(const std::string& key, float fallback = 0.0f) const;
    int GetInt(const std::string& key, int fallback = 0) const;
    bool HasKey(const std::string& key) const { return values_.count(key) != 0; }
    void SetString(const std::string& key, const std::string& value);
    void SetFloat(const std::string& key, float value);
    void SetInt(const std::string& key, int value);
    void DeleteKey(const std::string& key);
    void DeleteAll();
    // Writes the file if anything changed; false when it could not be written.
    bool Save();
    const std::string& path() const { return path_; }

private:
    using Entry = std::variant<std::string, float, int>;
    void Load();
    std::string path_;
    bool memoryOnly_ = false;
    std::map<std::string, Entry> values_;
    bool dirty_ = false;
};

}  // namespace ft

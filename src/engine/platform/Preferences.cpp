// Preferences.cpp -- the JSON-backed preference store.
#include "engine/platform/Preferences.h"

#include <nlohmann/json.hpp>

#include "engine/core/Context.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"

namespace ft {

namespace {
// Holds a context's store so that each client in a process has its own.
class PreferencesHolder : public Subsystem {
public:
    // The path is handed straight to the store, whose constructor reads the file, so adding this
    // subsystem already loads the preferences.
    explicit PreferencesHolder(std::string path) : prefs(std::move(path)) {}
    Preferences prefs;
};
}  // namespace

Preferences::Preferences(std::string path) : path_(std::move(path)) { Load(); }

std::string Preferences::DefaultPath() { return Files::Join(Paths::ConfigDir(), "preferences.json"); }

Preferences& Preferences::Current() {
    Context& ctx = Context::current();
    // An existing store is returned as it is, with unsaved changes included; the file is read only
    // when the context has no store yet.
    if (auto* h = ctx.TryGet<PreferencesHolder>()) return h->prefs;
    return ctx.AddSubsystem<PreferencesHolder>(DefaultPath()).prefs;
}

// A store the context already has keeps its values and is only flagged; otherwise one is loaded
// first. From then on Save reports success without touching the file.
void Preferences::KeepInMemory(Context& ctx) {
    Preferences& p = ctx.TryGet<PreferencesHolder>() ? ctx.Get<PreferencesHolder>().prefs
                                                     : ctx.AddSubsystem<PreferencesHolder>(DefaultPath()).prefs;
    p.memoryOnly_ = true;
}

void Preferences::Load() {
    auto text = Files::ReadText(path_);
    if (!text) return;
    // The false argument turns parse exceptions off, so bad text gives a discarded value. The
    // object check also turns away valid JSON of another shape, such as `[1, 2]`.
    nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Log::Error("preferences file {} is not valid JSON; it is kept as {}.corrupt and defaults are used", path_,
                   path_);
        // Moving the file away keeps its contents from being overwritten by the next Save, which
        // writes to the same path.
        Files::MoveAside(path_, ".corrupt");
        return;
    }
    // The JSON spelling picks the stored type: `3` becomes an int and `3.0` a float. Loading
    // leaves dirty_ false, so a Save right after it writes nothing.
    for (auto& [key, v] : j.items()) {
        if (v.is_string())
            values_[key] = v.get<std::string>();
        else if (v.is_number_integer())
            values_[key] = static_cast<int>(v.get<int64_t>());
        else if (v.is_number_float())
            values_[key] = v.get<float>();
        else
            Log::Warning("preference '{}' in {} has an unsupported type; ignored", key, path_);
    }
}

std::string Preferences::GetString(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    // A key stored under another type counts as absent here, so the caller gets the fallback and
    // no conversion is tried.
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return fallback;
}

float Preferences::GetFloat(const std::string& key, float fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto* f = std::get_if<float>(&it->second)) return *f;
    if (auto* i = std::get_if<int>(&it->second)) return float(*i);  // a hand-edited "1" still reads
    return fallback;
}

int Preferences::GetInt(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    // Unlike GetFloat, this does not convert: a stored 2.0 gives the fallback, not 2.
    if (auto* i = std::get_if<int>(&it->second)) return *i;
    return fallback;
}

void Preferences::SetString(const std::string& key, const std::string& value) {
    values_[key] = value;
    dirty_ = true;
}
void Preferences::SetFloat(const std::string& key, float value) {
    values_[key] = value;
    dirty_ = true;
}
void Preferences::SetInt(const std::string& key, int value) {
    values_[key] = value;
    dirty_ = true;
}
// The |= keeps an earlier unsaved change marked even when this key did not exist.
void Preferences::DeleteKey(const std::string& key) { dirty_ |= values_.erase(key) > 0; }
void Preferences::DeleteAll() {
    // This must come before the clear, since afterwards the map would always look empty.
    dirty_ |= !values_.empty();
    values_.clear();
}

bool Preferences::Save() {
    if (!dirty_ || memoryOnly_) return true;
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (auto& [key, v] : values_) {
        // Floats are widened to double in the JSON, so 0.1f is written as 0.10000000149011612 and
        // reads back as the same float.
        if (auto* s = std::get_if<std::string>(&v)) j[key] = *s;
        else if (auto* f = std::get_if<float>(&v)) j[key] = *f;
        else j[key] = std::get<int>(v);
    }
    // On failure dirty_ stays set, so a later Save tries again.
    if (!Files::WriteAtomic(path_, j.dump(2) + "\n")) return false;
    dirty_ = false;
    return true;
}

}  // namespace ft

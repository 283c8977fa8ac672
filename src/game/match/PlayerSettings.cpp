// PlayerSettings.cpp -- loading with per-value fallbacks, and storing the player's settings.
#include "game/match/PlayerSettings.h"

#include <algorithm>

#include <climits>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/Log.h"
#include "engine/platform/Preferences.h"
#include "game/match/TextTable.h"

namespace ft {

namespace {

// Keeps one settings record per context and moves it between memory and the preferences. The first
// call of Current adds this holder, whose constructor loads the record; later calls return the
// same object, so a change made through the reference is seen by all its users. Load checks values
// one by one, Store writes them back under the same keys, and Save adds the file write.
// Sensitivity also carries a units marker, which has to be stored along with it.
struct SettingsHolder final : Subsystem {
    SettingsHolder() { settings.Load(Preferences::Current()); }
    PlayerSettings settings;
};

// These strings name values in stored preferences. Altering one, even the odd spelling of the
// sensitivity key, makes existing values look absent, and the setting drops to its default.
constexpr const char* kFov = "FieldOfView";
constexpr const char* kSensitivity = "sensevity";  // shared with the pause menu's slider
constexpr const char* kInvertY = "InvertY";
constexpr const char* kCrosshairStyle = "CrosshairStyle";
constexpr const char* kCrosshairColor = "CrosshairColor";
constexpr const char* kShowFps = "ShowFps";
constexpr const char* kKillCam = "KillCam";

float LoadFloat(const Preferences& prefs, const char* key, float lo, float hi, float fallback) {
    if (!prefs.HasKey(key)) return fallback;
    // NAN as the fallback fails the finite test, so a read that yields it ends in the warning.
    // Both limits are allowed: for the field of view 110 passes, while 110.5 gives 65.
    const float v = prefs.GetFloat(key, NAN);
    if (std::isfinite(v) && v >= lo && v <= hi) return v;
    Log::Warning("Preferences: {} is not a number from {} to {}; using {}", key, lo, hi, fallback);
    return fallback;
}

int LoadInt(const Preferences& prefs, const char* key, int lo, int hi, int fallback) {
    if (!prefs.HasKey(key)) return fallback;
    // INT_MIN lies below every lower limit used in this file, so it is rejected like any other
    // value out of range.
    const int v = prefs.GetInt(key, INT_MIN);
    if (v >= lo && v <= hi) return v;
    Log::Warning("Preferences: {} is not a whole number from {} to {}; using {}", key, lo, hi, fallback);
    return fallback;
}

constexpr const char* kSensitivityUnits = "sensevityUnits";  // 2: degrees per pixel over kLookDegreesPerPixel
constexpr float kOldDegreesPerPixel = 1.0f;

}  // namespace

float PlayerSettings::StoredSensitivity(Preferences& prefs) {
    if (!prefs.HasKey(kSensitivity)) return 1.0f;
    // A missing marker reads as 0 and means the old units. An old 0.14 becomes 0.14 / 0.07 = 2,
    // and an old 2 would be about 28.6 and is held at 10. An old 1 skips the division, which would
    // have made it 10 as well.
    if (prefs.GetInt(kSensitivityUnits, 0) != 2) {
        const float old = prefs.GetFloat(kSensitivity, 1.0f);
        float now = 1.0f;
        if (std::isfinite(old) && old > 0.0f && old != 1.0f)
            now = std::clamp(old * kOldDegreesPerPixel / kLookDegreesPerPixel, kMinSensitivity, kMaxSensitivity);
        Log::Info("Preferences: look sensitivity {} ({} degrees per pixel) is now {} ({} degrees per pixel)", old,
                  old * kOldDegreesPerPixel, now, now * kLookDegreesPerPixel);
        prefs.SetFloat(kSensitivity, now);
        // Without the marker the next read would convert again and turn the new 2 into 10.
        prefs.SetInt(kSensitivityUnits, 2);
        prefs.Save();
    }
    return LoadFloat(prefs, kSensitivity, kMinSensitivity, kMaxSensitivity, 1.0f);
}

float PlayerSettings::SensitivityAtSlider(float position) {
    if (!std::isfinite(position)) return 1.0f;
    // Position 0 gives 1, 0.5 about 3.16 and -1 gives 0.1. The outer clamp catches rounding in
    // pow, since a result just past a limit would be refused at the next load.
    return std::clamp(std::pow(10.0f, std::clamp(position, -1.0f, 1.0f)), kMinSensitivity, kMaxSensitivity);
}

float PlayerSettings::SliderAtSensitivity(float sensitivity) {
    // Zero and negative numbers have no logarithm; they go to the middle, the place of sensitivity
    // 1.
    if (!std::isfinite(sensitivity) || sensitivity <= 0.0f) return 0.0f;
    return std::clamp(std::log10(sensitivity), -1.0f, 1.0f);
}

PlayerSettings& PlayerSettings::Current() {
    Context& ctx = Context::current();
    if (auto* h = ctx.TryGet<SettingsHolder>()) return h->settings;
    return ctx.AddSubsystem<SettingsHolder>().settings;
}

const std::array<Color, 5>& PlayerSettings::CrosshairColors() {
    static const std::array<Color, 5> colors = {Color{1, 1, 1, 0.9f}, Color{0.30f, 1.0f, 0.35f, 0.9f},
                                                Color{1.0f, 0.90f, 0.20f, 0.9f}, Color{0.25f, 0.95f, 1.0f, 0.9f},
                                                Color{1.0f, 0.30f, 0.85f, 0.9f}};
    return colors;
}

std::string PlayerSettings::CrosshairColorKey(int index) { return "crosshair.color." + std::to_string(index); }

std::string PlayerSettings::CrosshairStyleKey(CrosshairStyle style) {
    static const char* names[] = {"Cross", "Dot", "CrossDot", "Circle"};
    // The names follow the order of the enum. The remainder keeps the index inside the array, so
    // Count itself gives "Cross".
    return std::string("crosshair.style.") + names[size_t(style) % size_t(CrosshairStyle::Count)];
}

void PlayerSettings::Load(const Preferences& prefs) {
    // Fallbacks come from a fresh record, so loading again over changed settings returns unusable
    // values to the defaults, not to what was set before.
    const PlayerSettings defaults;
    fieldOfView = LoadFloat(prefs, kFov, kMinFov, kMaxFov, defaults.fieldOfView);
    sensitivity = StoredSensitivity(const_cast<Preferences&>(prefs));
    invertY = LoadInt(prefs, kInvertY, 0, 1, defaults.invertY) != 0;
    crosshairStyle = CrosshairStyle(
        LoadInt(prefs, kCrosshairStyle, 0, int(CrosshairStyle::Count) - 1, int(defaults.crosshairStyle)));
    // crosshairColour() indexes the array without a check and relies on this range, 0 to 4.
    crosshairColor = LoadInt(prefs, kCrosshairColor, 0, int(CrosshairColors().size()) - 1, defaults.crosshairColor);
    showFps = LoadInt(prefs, kShowFps, 0, 1, defaults.showFps) != 0;
    killCam = LoadInt(prefs, kKillCam, 0, 1, defaults.killCam) != 0;
    keys.Load(prefs);
}

void PlayerSettings::Store(Preferences& prefs) const {
    prefs.SetFloat(kFov, fieldOfView);
    prefs.SetFloat(kSensitivity, sensitivity);
    // The value in memory is already in the new units; the marker keeps StoredSensitivity from
    // converting it again.
    prefs.SetInt(kSensitivityUnits, 2);
    prefs.SetInt(kInvertY, invertY ? 1 : 0);
    prefs.SetInt(kCrosshairStyle, int(crosshairStyle));
    prefs.SetInt(kCrosshairColor, crosshairColor);
    prefs.SetInt(kShowFps, showFps ? 1 : 0);
    prefs.SetInt(kKillCam, killCam ? 1 : 0);
    keys.Store(prefs);
}

bool PlayerSettings::Save() const {
    Preferences& prefs = Preferences::Current();
    Store(prefs);
    if (prefs.Save()) return true;
    Log::Error("Settings could not be written to {}", prefs.path());
    return false;
}

// The binding is looked up on each call, so a caller that keeps the string will not see a later
// rebinding.
std::string BoundKeyName(InputAction action) { return KeyDisplayName(PlayerSettings::Current().keys.Key(action)); }

}  // namespace ft

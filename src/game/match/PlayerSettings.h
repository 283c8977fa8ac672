// PlayerSettings.h -- the player's own settings beyond the menu's: view, look, keys, crosshair.
//
// One record per context, read from the preferences on first use. Every value is checked on load:
// an unusable stored value (out of range, wrong type, not finite) falls back to its default with a
// log line. `Save` writes them all through the preferences store, which replaces its file
// atomically.
#pragma once

#include <array>
#include <string>

#include "engine/core/Math.h"
#include "game/match/KeyBindings.h"

namespace ft {

class Preferences;

enum class CrosshairStyle : uint8_t { Cross, Dot, CrossDot, Circle, Count };

struct PlayerSettings {
    static constexpr float kMinFov = 60, kMaxFov = 110, kDefaultFov = 65;
    // The look turns kLookDegreesPerPixel x sensitivity per pixel of mouse motion or touch drag; the
    // setting runs from a tenth of the default to ten times it.
    static constexpr float kLookDegreesPerPixel = 0.07f;
    static constexpr float kMinSensitivity = 0.1f, kMaxSensitivity = 10.0f;
    // Reads the stored sensitivity, first converting (once) a value stored when 1 meant a degree
    // per pixel: the untouched old default becomes the new default, any other choice keeps its
    // turning speed as far as the new range allows.
    static float StoredSensitivity(Preferences& prefs);
    // Sliders run over the setting's logarithm (-1 .. 1), so the default sits in the middle and a
    // step means the same change anywhere along them.
    static float SensitivityAtSlider(float position);
    static float SliderAtSensitivity(float sensitivity);

    float fieldOfView = kDefaultFov;  // degrees, vertical; the view while not aiming
    float sensitivity = 1.0f;         // look factor; the stored key is the one the pause slider uses
    bool invertY = false;
    CrosshairStyle crosshairStyle = CrosshairStyle::Cross;
    int crosshairColor = 0;  // index into CrosshairColors()
    bool showFps = false;
    bool killCam = true;  // after a death, the last seconds before it seen from the killer's view
    KeyBindings keys;

    // The current context's settings (loaded on first use).
    static PlayerSettings& Current();
    void Load(const Preferences& prefs);
    void Store(Preferences& prefs) const;
    // Stores into the current preferences and writes the file; false when it could not be written.
    bool Save() const;

    static const std::array<Color, 5>& CrosshairColors();
    // Text keys of the colours and styles ("crosshair.color.0", "crosshair.style.Cross").
    static std::string CrosshairColorKey(int index);
    static std::string CrosshairStyleKey(CrosshairStyle style);
    Color crosshairColour() const { return CrosshairColors()[size_t(crosshairColor)]; }
};

// The shown name of the key bound to `action` now, for prompts ("Press F to ...").
std::string BoundKeyName(InputAction action);

}  // namespace ft

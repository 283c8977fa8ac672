// ChangeMouseSensivety.cpp -- stored look sensitivity.
#include "game/player/ChangeMouseSensivety.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/platform/Preferences.h"
#include "engine/ui/Slider.h"
#include "game/match/PlayerSettings.h"
#include "game/player/PlayerInputManager.h"

namespace ft {

// Restores the stored look sensitivity at start and passes later slider changes to the input
// manager, the player settings and the preferences.
ChangeMouseSensivety::ChangeMouseSensivety() {
    Expose("ChangeSensivaty", &ChangeMouseSensivety::ChangeSensivaty);
}

void ChangeMouseSensivety::Start() {
    Preferences& prefs = Preferences::Current();
    float value = prefs.HasKey(kPreferenceKey) ? prefs.GetFloat(kPreferenceKey, 1.0f) : 1.0f;
    // NaN is false in any "less than" test, so it needs the separate finite check. A stored 0 is
    // accepted.
    if (!std::isfinite(value) || value < 0.0f) {
        Log::Warning("Stored look sensitivity {} is unusable; using 1", value);
        value = 1.0f;
    }
    ChangeSensivaty(value);
    // The value has just been applied and saved, so the slider is set silently and the listener is
    // attached only afterwards; otherwise this would trigger a second save.
    if (Slider* s = slider.get()) s->SetValueWithoutNotify(value);
    if (Slider* s = slider.get())
        s->onValueChanged.AddListener(this, [this](float) { ChangeSensivatyFromSlider(); });
}

void ChangeMouseSensivety::ChangeSensivaty(float value) {
    if (PlayerInputManager* m = PlayerInputManager::instance()) m->Sensevity = value;
    PlayerSettings::Current().sensitivity = value;  // a later settings save must not undo the slider
    Preferences& prefs = Preferences::Current();
    prefs.SetFloat(kPreferenceKey, value);
    prefs.Save();
}

void ChangeMouseSensivety::ChangeSensivatyFromSlider() {
    if (Slider* s = slider.get()) ChangeSensivaty(s->value());
}

}  // namespace ft

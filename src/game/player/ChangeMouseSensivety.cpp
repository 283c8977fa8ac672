// ChangeMouseSensivety.cpp -- stored look sensitivity.
#include "game/player/ChangeMouseSensivety.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/platform/Preferences.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/match/PlayerSettings.h"
#include "game/player/PlayerInputManager.h"

namespace ft {

// Keeps one look sensitivity in step across the input manager, the current settings, the stored
// preferences and the number label. Start sends the stored value through ChangeSensivaty, the same
// path a slider move takes, so a loaded value is clamped and written back too.
ChangeMouseSensivety::ChangeMouseSensivety() {
    Expose("ChangeSensivaty", &ChangeMouseSensivety::ChangeSensivaty);
}

void ChangeMouseSensivety::Start() {
    Preferences& prefs = Preferences::Current();
    const float value = PlayerSettings::StoredSensitivity(prefs);
    ChangeSensivaty(value);
    // Placed without notifying and before the listener is added, so positioning the handle does
    // not convert the value back and store it again.
    if (Slider* s = slider.get()) s->SetValueWithoutNotify(PlayerSettings::SliderAtSensitivity(value));
    if (Slider* s = slider.get())
        s->onValueChanged.AddListener(this, [this](float) { ChangeSensivatyFromSlider(); });
}

void ChangeMouseSensivety::ChangeSensivaty(float value) {
    // NaN would pass through std::clamp unchanged, so non-finite values are dropped before
    // anything is applied or stored.
    if (!std::isfinite(value)) return;
    value = std::clamp(value, PlayerSettings::kMinSensitivity, PlayerSettings::kMaxSensitivity);
    if (PlayerInputManager* m = PlayerInputManager::instance()) m->Sensevity = value;
    PlayerSettings::Current().sensitivity = value;  // a later settings save must not undo the slider
    Preferences& prefs = Preferences::Current();
    prefs.SetFloat(kPreferenceKey, value);
    prefs.SetInt("sensevityUnits", 2);
    if (Text* t = valueText.get()) t->SetText(fmt::format("{:.2f}", value));
    prefs.Save();
}

void ChangeMouseSensivety::ChangeSensivatyFromSlider() {
    if (Slider* s = slider.get()) ChangeSensivaty(PlayerSettings::SensitivityAtSlider(s->value()));
}

}  // namespace ft

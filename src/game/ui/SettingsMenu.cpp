// SettingsMenu.cpp -- applying and storing each setting, and capturing a key for a rebind.
#include "game/ui/SettingsMenu.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/Context.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/match/MatchFrontEnd.h"
#include "game/match/PlayerSettings.h"
#include "game/match/TextTable.h"

namespace ft {

namespace {

// Turns the settings screen's widgets into changes of PlayerSettings::Current() and shows the
// result. A setter clamps, wraps or flips its value and then calls Save, which stores the settings
// and redraws the labels through Refresh; the language goes through SetLanguage instead and does
// not pass through Save. Rebinding hangs on waiting_: BeginRebind sets it, Update passes the first
// key pressed to OfferKey, and a bound key, a cancel or a reset puts it back to
// InputAction::Count.
std::string ActionName(InputAction a) { return Tr(std::string("action.") + KeyBindings::Info(a).name); }
std::string OnOff(bool on) { return Tr(on ? "common.on" : "common.off"); }

std::string KeyName(KeyCode k) { return KeyDisplayName(k); }

// In C++ the remainder keeps the sign of the dividend, so count is added once more: Wrap(-1, 5) is
// (-1 + 5) % 5 = 4. The count must not be zero.
int Wrap(int value, int count) { return ((value % count) + count) % count; }

}  // namespace

void SettingsMenu::Awake() { context().SetInstance(this); }

// The frame number covers the case where Update has already cleared waiting_ this frame, so the
// answer is the same whether the asker runs before or after it.
bool SettingsMenu::escapeTaken() const { return rebinding() || cancelFrame_ == int(Time::frameCount()); }

void SettingsMenu::Start() {
    const PlayerSettings& s = PlayerSettings::Current();
    if (Slider* f = fovSlider.get()) {
        // The value is set without notifying and before the listener is added, so filling in the
        // slider does not store anything.
        f->SetValueWithoutNotify(s.fieldOfView);
        f->onValueChanged.AddListener(this, [this](float v) { SetFieldOfView(v); });
    }
    if (Slider* m = sensitivitySlider.get()) {
        m->SetValueWithoutNotify(PlayerSettings::SliderAtSensitivity(s.sensitivity));
        m->onValueChanged.AddListener(this, [this](float v) { SetSensitivity(PlayerSettings::SensitivityAtSlider(v)); });
    }
    Refresh();
}

void SettingsMenu::Refresh() {
    const PlayerSettings& s = PlayerSettings::Current();
    frontend::SetText(languageText, LanguageName(CurrentLanguage()));
    frontend::SetText(fovText, fmt::format("{}°", int(std::lround(s.fieldOfView))));
    frontend::SetText(sensitivityText, fmt::format("{:.2f}", s.sensitivity));
    frontend::SetText(invertYText, OnOff(s.invertY));
    frontend::SetText(crosshairText, Tr(PlayerSettings::CrosshairStyleKey(s.crosshairStyle)));
    frontend::SetText(crosshairColorText, Tr(PlayerSettings::CrosshairColorKey(s.crosshairColor)));
    if (Image* sw = crosshairSwatch.get()) sw->color = s.crosshairColour();
    frontend::SetText(showFpsText, OnOff(s.showFps));
    frontend::SetText(killCamText, OnOff(s.killCam));
    for (size_t i = 0; i < keyTexts.size() && i < kInputActionCount; ++i) {
        const KeyCode k = s.keys.Key(InputAction(i));
        const bool waiting = waiting_ == InputAction(i);
        frontend::SetText(keyTexts[i], waiting ? "…" : k == KeyCode::None ? "-" : KeyName(k));
    }
}

void SettingsMenu::Save() {
    // A failed write keeps the new value in memory; the message replaces whatever status the
    // caller set before calling Save.
    if (!PlayerSettings::Current().Save()) Status(Tr("settings.saveFailed"));
    Refresh();
}

void SettingsMenu::Status(const std::string& text) { frontend::SetText(statusText, text); }

void SettingsMenu::NextLanguage(int step) {
    const auto& langs = InterfaceLanguages();
    const auto at = std::find(langs.begin(), langs.end(), CurrentLanguage());
    // A current language that is not in the list counts as index 0, so a step of 1 then goes to
    // index 1.
    const int i = at == langs.end() ? 0 : int(at - langs.begin());
    SetLanguage(langs[size_t(Wrap(i + step, int(langs.size())))]);
    Status("");
    Refresh();
    if (onLanguageChanged) onLanguageChanged();
}

void SettingsMenu::SetFieldOfView(float degrees) {
    PlayerSettings::Current().fieldOfView =
        std::clamp(std::round(degrees), PlayerSettings::kMinFov, PlayerSettings::kMaxFov);
    Save();
}

void SettingsMenu::SetSensitivity(float value) {
    PlayerSettings::Current().sensitivity =
        std::clamp(value, PlayerSettings::kMinSensitivity, PlayerSettings::kMaxSensitivity);
    Save();
}

void SettingsMenu::ToggleInvertY() {
    PlayerSettings::Current().invertY = !PlayerSettings::Current().invertY;
    Save();
}

void SettingsMenu::NextCrosshairStyle(int step) {
    PlayerSettings& s = PlayerSettings::Current();
    s.crosshairStyle = CrosshairStyle(Wrap(int(s.crosshairStyle) + step, int(CrosshairStyle::Count)));
    Save();
}

void SettingsMenu::NextCrosshairColor(int step) {
    PlayerSettings& s = PlayerSettings::Current();
    s.crosshairColor = Wrap(s.crosshairColor + step, int(PlayerSettings::CrosshairColors().size()));
    Save();
}

void SettingsMenu::ToggleShowFps() {
    PlayerSettings::Current().showFps = !PlayerSettings::Current().showFps;
    Save();
}

void SettingsMenu::ToggleKillCam() {
    PlayerSettings::Current().killCam = !PlayerSettings::Current().killCam;
    Save();
}

void SettingsMenu::ResetKeys() {
    // A rebind in progress ends first, so the redraw in Save shows no row still waiting.
    waiting_ = InputAction::Count;
    PlayerSettings::Current().keys.ResetToDefaults();
    Status("");
    Save();
}

void SettingsMenu::BeginRebind(InputAction action) {
    if (action == InputAction::Count) return;
    waiting_ = action;
    startFrame_ = int(Time::frameCount());
    Status(TrFormat("settings.pressKey", {ActionName(action)}));
    Refresh();
}

void SettingsMenu::CancelRebind() {
    waiting_ = InputAction::Count;
    Status("");
    Refresh();
}

KeyBindings::Result SettingsMenu::OfferKey(KeyCode key) {
    if (!rebinding()) return KeyBindings::Result::Invalid;
    // Kept because waiting_ is cleared before the final message names the action.
    const InputAction action = waiting_;
    InputAction holder = InputAction::Count;
    const KeyBindings::Result r = PlayerSettings::Current().keys.Bind(action, key, &holder);
    if (r == KeyBindings::Result::Conflict) {
        Status(TrFormat("settings.conflict", {KeyName(key), ActionName(holder)}));
        return r;  // still waiting: the player may press another key
    }
    // An invalid key gives no message and leaves the rebind waiting.
    if (r == KeyBindings::Result::Invalid) return r;
    waiting_ = InputAction::Count;
    Status(TrFormat("settings.bound", {ActionName(action), KeyName(key)}));
    Save();
    return r;
}

void SettingsMenu::Update() {
    if (!rebinding() || int(Time::frameCount()) == startFrame_) return;
    if (Input::GetKeyDown(KeyCode::Escape)) {
        // Recorded before CancelRebind clears waiting_; escapeTaken needs it for the rest of the
        // frame.
        cancelFrame_ = int(Time::frameCount());
        CancelRebind();
        return;
    }
    // The scan starts above value 0 and takes the lowest key code when several go down in one
    // frame. Escape was handled above, so a player cannot bind it here.
    for (int k = 1; k < kKeyCodeCount; ++k)
        if (Input::GetKeyDown(KeyCode(k))) {
            OfferKey(KeyCode(k));
            return;
        }
}

}  // namespace ft

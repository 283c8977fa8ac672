// SettingsMenu.h -- the settings screen's controller: language, field of view, look, crosshair,
// frames-per-second text and key rebinding. Every change is stored at once (atomically, through
// the preferences store); a key another action holds is refused with a message naming it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "game/match/KeyBindings.h"
#include "game/ui/WidgetTypes.h"

namespace ft {

class SettingsMenu : public Component {
public:
    Ref<Text> languageText;
    Ref<Text> fovText;
    Ref<Slider> fovSlider;
    Ref<Text> sensitivityText;
    Ref<Slider> sensitivitySlider;
    Ref<Text> invertYText;
    Ref<Text> crosshairText;
    Ref<Text> crosshairColorText;
    Ref<Image> crosshairSwatch;
    Ref<Text> showFpsText;
    Ref<Text> killCamText;
    Ref<Text> statusText;
    std::vector<Ref<Text>> keyTexts;  // indexed by InputAction: the key bound to it
    std::function<void()> onLanguageChanged;

    void Awake() override;
    void Start() override;
    void Update() override;
    // Escape belongs to the rebind this frame (it cancels it), not to the menu.
    bool escapeTaken() const;

    void Refresh();
    void NextLanguage(int step);
    void SetFieldOfView(float degrees);
    void SetSensitivity(float value);
    void ToggleInvertY();
    void NextCrosshairStyle(int step);
    void NextCrosshairColor(int step);
    void ToggleShowFps();
    void ToggleKillCam();
    void ResetKeys();

    // Waits for the next key for `action`; Escape cancels.
    void BeginRebind(InputAction action);
    void CancelRebind();
    bool rebinding() const { return waiting_ != InputAction::Count; }
    // Gives `key` to the waiting action; Conflict leaves both actions as they were.
    KeyBindings::Result OfferKey(KeyCode key);

private:
    void Save();
    void Status(const std::string& text);
    InputAction waiting_ = InputAction::Count;
    int startFrame_ = 0;  // the click that began a rebind is not the key
    int cancelFrame_ = -1;
};

}  // namespace ft

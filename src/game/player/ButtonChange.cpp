// ButtonChange.cpp -- the alternative touch layout.
#include "game/player/ButtonChange.h"

namespace ft {

// Exposes Fingers3 by name; it puts the buttons at their anchors' screen positions, and a button
// stays put if it or its anchor is not set.
ButtonChange::ButtonChange() { Expose("Fingers3", &ButtonChange::Fingers3); }

void ButtonChange::Fingers3() {
    auto move = [](const Ref<RectTransform>& button, const Ref<RectTransform>& anchor) {
        if (button && anchor) button->SetScreenPosition(anchor->screenPosition());
    };
    move(Firef, FireChange);
    move(Reloadf, ReloadChange);
    move(Upf, UpChange);
    move(Downf, DownChange);
    move(Weaponf, WeaponChange);
}

}  // namespace ft

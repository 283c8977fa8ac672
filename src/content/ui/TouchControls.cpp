// TouchControls.cpp -- the on-screen control set of the HUD: stick, look area and action buttons.
#include "content/ui/HudWidgets.h"
#include "content/ui/InGameHud.h"
#include "engine/core/Context.h"
#include "game/match/TextTable.h"
#include "game/player/FixedButton.h"
#include "game/player/FixedTouchField.h"
#include "game/player/InputMobile.h"

namespace ft::hud {
namespace {

constexpr Vector2 kBottomRight{1, 0};
constexpr Vector2 kBottomLeft{0, 0};
constexpr Vector2 kMid{0.5f, 0.5f};

Ref<FixedButton> TouchButton(Transform* parent, const char* name, const char* label, Vector2 anchor, Vector2 pos,
                             float size, Color color) {
    // The table's label for the button, when it has one (the pause bars are no word).
    const std::string key = std::string("touch.") + name;
    Button* b = ui::CreateButton(parent, name, Texts().Has("en", key) ? Tr(key) : std::string(label), {size, size}, 20);
    Place(b, anchor, kMid, pos, {size, size});
    if (Image* bg = b->gameObject()->GetComponent<Image>()) bg->color = color;
    if (Text* t = b->gameObject()->GetComponentInChildren<Text>(true)) t->color = {1, 1, 1, 0.95f};
    return b->gameObject()->AddComponent<FixedButton>();
}

}  // namespace

InputMobile* BuildTouchControls(Transform* root) {
    GameObject* set = ui::CreateRect(root, "InputMobile", {0, 0})->gameObject();
    ui::RectOf(set)->Stretch();
    InputMobile* m = set->AddComponent<InputMobile>();
    Transform* t = set->transform();

    // The look area: the right half of the screen, under the buttons.
    Image* lookArea = ui::CreateImage(t, "LookArea", {0, 0}, Color::clear());
    ui::RectOf(lookArea)->SetAnchors({0.5f, 0}, {1, 1});
    ui::RectOf(lookArea)->SetSizeDelta({0, 0});
    m->rotate = lookArea->gameObject()->AddComponent<FixedTouchField>();

    Joystick* stick = ui::CreateJoystick(t, "Joystick", 200);
    Place(stick, {0, 0}, kMid, {170, 210}, {200, 200});
    m->joystick = stick;

    const Color action{0.15f, 0.17f, 0.2f, 0.55f};
    m->fire = TouchButton(t, "Fire", "FIRE", kBottomRight, {-120, 215}, 130, {0.75f, 0.18f, 0.15f, 0.6f});
    m->fire->FixedTouchField = true;  // dragging on fire also turns the view
    // The right column holds what the thumb on the look side fires and reloads with, above the
    // weapon box and below the kill feed; moving, jumping and using sit right of the stick, clear
    // of the gun the view shows in the lower right.
    m->aim = TouchButton(t, "Aim", "AIM", kBottomRight, {-230, 323}, 80, action);
    m->reload = TouchButton(t, "Reload", "RELOAD", kBottomRight, {-110, 323}, 80, action);
    m->jump = TouchButton(t, "Jump", "JUMP", kBottomLeft, {460, 215}, 90, action);
    m->down = TouchButton(t, "Crouch", "CROUCH", kBottomLeft, {400, 90}, 90, action);
    m->changeWeapon = TouchButton(t, "ChangeWeapon", "SWAP", kBottomLeft, {520, 90}, 90, action);
    m->pause = TouchButton(t, "Pause", "II", {1, 1}, {-50, -44}, 56, action);
    m->use = TouchButton(t, "Use", "USE", kBottomLeft, {580, 215}, 90, action);
    m->aim->OnlyUp = true;  // aiming on a phone is a toggle

    // Every on-screen control: a desktop plays with keys (R reloads, F uses, Escape pauses).
    m->touchOnlyParts = {lookArea->gameObject(),    stick->gameObject(),    m->fire->gameObject(),
                         m->aim->gameObject(),      m->jump->gameObject(),  m->down->gameObject(),
                         m->changeWeapon->gameObject(), m->reload->gameObject(), m->pause->gameObject(),
                         m->use->gameObject()};
    return m;
}

}  // namespace ft::hud

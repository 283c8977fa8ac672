// WatcherView.cpp -- the watching peer's camera, its choice of player and the replay keys.
#include "game/ui/WatcherView.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/match/GameManager.h"
#include "game/match/KeyBindings.h"
#include "game/match/MatchRules.h"
#include "game/match/MatchNet.h"
#include "game/match/PlayerSettings.h"
#include "game/match/ReplayControls.h"
#include "game/match/TextTable.h"
#include "game/match/Weapon.h"
#include "game/player/PlayerMovementController.h"
#include "game/player/PlayerThirdPersonController.h"
#include "game/player/PlayerStats.h"
#include "game/ui/InGameUI.h"
#include "net/NetPlayer.h"
#include "net/NetView.h"

namespace ft {
namespace {

// Drives the scene camera and the HUD lines of a client that watches instead of playing. Each
// Update reads the keys first, since they give the step to another player and may change camera_,
// then lists the room's players and the living ones, and lets ChooseFollowed settle whom to
// follow. The camera, the text lines and the replay timeline are then set from that choice. The
// replay parts act only while a ReplayControls instance exists. Stop takes the HUD text, the bar
// and the hidden body back when watching ends.
constexpr float kEyeHeight = 1.6f;      // when the avatar has no first-person camera of its own
constexpr float kChaseBack = 3.5f;
constexpr float kChaseUp = 1.8f;
constexpr float kFreeSpeed = 10.0f;     // metres per second; ×3 with sprint
constexpr float kFreeLook = 3.0f;       // degrees per unit of mouse axis
constexpr double kSeekStep = 10.0;      // seconds per seek key

// The living avatar of `p` as this client holds it (a remote player's tag object is not set here).
PlayerStats* Stats(NetPlayer* p) {
    if (!p) return nullptr;
    // This walks all PlayerStats in the context, and Update comes here once per player in the room
    // and again for the camera and the lines. An avatar must be flagged alive and also have health
    // above zero to count.
    for (PlayerStats* s : Context::current().FindObjectsOfType<PlayerStats>())
        if (NetView* v = s->PlayerVarnetView.get(); v && v->ownerActor() == p->actorNumber() && s->isAlive &&
                                                     s->PlayerHealth > 0)
            return s;
    return nullptr;
}

bool Living(NetPlayer* p) { return Stats(p) != nullptr; }

}  // namespace

// The weapon comes from the avatar's third-person controller, as an index into the hub's weapon
// list. A missing part, an index out of range or an empty slot gives an empty string, which
// ShowLines leaves out.
std::string WeaponShown(PlayerStats* stats) {
    auto* third = stats ? stats->gameObject()->GetComponent<PlayerThirdPersonController>() : nullptr;
    GameManager* hub = GameManager::instance();
    if (!third || !hub || third->CurrentWeaponID < 0 || size_t(third->CurrentWeaponID) >= hub->AllGameWeapons.size())
        return {};
    const auto& weapon = hub->AllGameWeapons[size_t(third->CurrentWeaponID)];
    return weapon ? weapon->WeaponName : std::string();
}

namespace {

}  // namespace

PlayerRef ChooseFollowed(const std::vector<PlayerRef>& order, const std::vector<PlayerRef>& living,
                         PlayerRef current, int step) {
    if (living.empty()) return {};
    auto inLiving = std::find(living.begin(), living.end(), current);
    if (inLiving != living.end()) {
        const long n = long(living.size());
        // Adding n keeps the index from going negative: with three living players, index 0 and
        // step -1 give (0 - 1 + 3) % 3 = 2, the last one.
        const long i = (long(inLiving - living.begin()) + step % n + n) % n;
        return living[size_t(i)];
    }
    // Actor number 0 stands for nobody followed.
    if (current.actorNumber == 0) return step < 0 ? living.back() : living.front();
    // He died (or left): on from his place in the room's order.
    auto at = std::find(order.begin(), order.end(), current);
    // Someone who has left the room has no place in its order to go on from.
    if (at == order.end()) return living.front();
    // A step of 0 searches forward, so a death moves the view on without a key press.
    const long dir = step < 0 ? -1 : 1;
    const long n = long(order.size());
    // With order A, B, C, D, only A and D living and B just dead, the forward search passes C and
    // returns D; backward it returns A.
    for (long k = 1; k <= n; ++k) {
        const long i = ((long(at - order.begin()) + dir * k) % n + n) % n;
        if (std::find(living.begin(), living.end(), order[size_t(i)]) != living.end()) return order[size_t(i)];
    }
    return living.front();
}

void WatcherView::ReadKeys(InGameUI& ui, int& step) {
    const KeyBindings& keys = PlayerSettings::Current().keys;
    // Escape is read ahead of the pause test below, so the same key also closes the menu.
    if (Input::GetKeyDown(KeyCode::Escape)) {
        if (ui.Paused) ui.ResumeGame();
        else ui.PauseGame();
    }
    // While the menu is open or the player is typing, keys such as P or the digits must not reach
    // the camera or the replay.
    if (ui.Paused || ui.WasTyping) return;
    // A click on the timeline (or another button) is not a shot.
    UiSystem* widgets = UiSystem::Current();
    const bool overUi = widgets && widgets->IsPointerOverUi();
    if (keys.WentDown(InputAction::Fire) && !overUi) step = 1;
    else if (keys.WentDown(InputAction::Aim)) step = -1;
    if (keys.WentDown(InputAction::ChangeCamera))
        camera_ = camera_ == WatcherCamera::Eyes ? WatcherCamera::Chase
                  : camera_ == WatcherCamera::Chase ? WatcherCamera::Free
                                                      : WatcherCamera::Eyes;
    // Stepping to another player means wanting to see him, so free flight gives way to the eye
    // view. This comes after the camera key, and so wins when both are pressed in one frame.
    if (step != 0 && camera_ == WatcherCamera::Free) camera_ = WatcherCamera::Eyes;

    ReplayControls* replay = ReplayControls::instance();
    if (!replay) return;
    ReplayClock& clock = replay->clock();
    if (Input::GetKeyDown(KeyCode::P) || Input::GetKeyDown(KeyCode::Space)) clock.paused = !clock.paused;
    // Indexed by speed in the loop below, so it needs an entry for each of the kReplaySpeedCount
    // speeds, in the order of ReplaySpeed.
    const KeyCode digits[] = {KeyCode::Alpha1, KeyCode::Alpha2, KeyCode::Alpha3, KeyCode::Alpha4};
    for (int i = 0; i < kReplaySpeedCount; ++i)
        if (Input::GetKeyDown(digits[i])) clock.speed = ReplaySpeed(i);
    if (Input::GetKeyDown(KeyCode::Equals) || Input::GetKeyDown(KeyCode::KeypadPlus))
        clock.speed = StepReplaySpeed(clock.speed, 1);
    if (Input::GetKeyDown(KeyCode::Minus) || Input::GetKeyDown(KeyCode::KeypadMinus))
        clock.speed = StepReplaySpeed(clock.speed, -1);
    // The arrows fly the free camera; the brackets seek in any camera.
    const bool arrows = camera_ != WatcherCamera::Free;
    if (Input::GetKeyDown(KeyCode::LeftBracket) || (arrows && Input::GetKeyDown(KeyCode::LeftArrow)))
        clock.Seek(clock.position() - kSeekStep);
    if (Input::GetKeyDown(KeyCode::RightBracket) || (arrows && Input::GetKeyDown(KeyCode::RightArrow)))
        clock.Seek(clock.position() + kSeekStep);
    if (Input::GetKeyDown(KeyCode::Home)) clock.Seek(0);
}

void WatcherView::ShowTimeline(InGameUI& ui) {
    GameObject* bar = ui.ReplayBar.get();
    if (!bar) return;
    ReplayControls* replay = ReplayControls::instance();
    // A live room has no replay clock and a recording may have no length; either way there is
    // nothing to seek in and the bar is hidden.
    if (!replay || replay->clock().length <= 0) {
        if (bar->activeSelf()) bar->SetActive(false);
        return;
    }
    if (!bar->activeSelf()) bar->SetActive(true);
    ReplayClock& clock = replay->clock();
    Slider* timeline = ui.ReplayTimeline.get();
    double shown = clock.position();
    if (timeline) {
        if (timeline->maxValue() != float(clock.length)) timeline->SetMaxValue(float(clock.length));
        // The player moved the handle: it follows his pointer, and the seek happens on release,
        // so a drag back through the match costs one re-run, not one a frame.
        if (shownTimeline_ >= 0 && std::fabs(timeline->value() - shownTimeline_) > 1e-3f) dragTo_ = timeline->value();
        // A dragTo_ of zero or more is a seek still to be made. A click pressed and released
        // between two frames is caught too: the value has moved and the button is already up, so
        // the seek happens at once.
        if (dragTo_ >= 0 && !Input::GetMouseButton(0)) {
            clock.Seek(dragTo_);
            dragTo_ = -1;
        }
        // During a drag the handle and the time text show the target, not the clock, which would
        // pull the handle back each frame.
        if (dragTo_ >= 0) shown = dragTo_;
        timeline->SetValueWithoutNotify(float(shown));
        // Read back from the slider instead of copied from shown, so that any adjustment the
        // slider makes is not taken for a player's move next frame.
        shownTimeline_ = timeline->value();
    }
    const std::string time = ReplayTimeLine(shown, clock.length);
    if (Text* t = ui.ReplayTimeText.get(); t && t->text != time) t->text = time;
}

// At most one body is hidden through hiddenBody_. The former one is shown again before the new one
// is hidden, and null only restores.
void WatcherView::HideBody(GameObject* avatar) {
    if (hiddenBody_.get() == avatar) return;
    if (GameObject* was = hiddenBody_.get())
        if (auto* third = was->GetComponent<PlayerThirdPersonController>()) third->ShowBody(true);
    hiddenBody_ = avatar;
    if (avatar)
        if (auto* third = avatar->GetComponent<PlayerThirdPersonController>()) third->ShowBody(false);
}

void WatcherView::PlaceCamera(GameManager& hub, NetPlayer* target, float dt) {
    GameObject* cameraObject = hub.SceneCamera.get();
    if (!cameraObject) return;
    if (!cameraObject->activeSelf()) cameraObject->SetActive(true);
    Transform* cam = cameraObject->transform();
    if (camera_ == WatcherCamera::Free || !target) {
        HideBody(nullptr);
        freeYaw_ += Input::GetAxis("Mouse X") * kFreeLook;
        // The pitch stops short of straight up and down, so the view cannot tip over.
        freePitch_ = std::clamp(freePitch_ - Input::GetAxis("Mouse Y") * kFreeLook, -85.0f, 85.0f);
        const Quaternion look = Quaternion::Euler(freePitch_, freeYaw_, 0);
        const float speed = kFreeSpeed * (PlayerSettings::Current().keys.Held(InputAction::Sprint) ? 3.0f : 1.0f);
        // The axes are turned by the look, so flying forward while looking down also descends. The
        // vector is not normalized: both axes at 1 give about 1.41 times the speed.
        const Vector3 move = look * Vector3{Input::GetAxis("Horizontal"), 0, Input::GetAxis("Vertical")};
        cam->SetPositionAndRotation(cam->position() + move * (speed * dt), look);
        return;
    }
    PlayerStats* stats = Stats(target);
    // Without a living avatar the camera stays where it is.
    if (!stats) return HideBody(nullptr);
    GameObject* avatar = stats->gameObject();
    HideBody(camera_ == WatcherCamera::Eyes ? avatar : nullptr);
    Transform* body = avatar->transform();
    // A fallback for avatars without a head camera; the block below replaces it with the head's
    // own pose.
    Vector3 eye = body->position() + Vector3{0, kEyeHeight, 0};
    Quaternion view = body->rotation();
    if (auto* move = avatar->GetComponent<PlayerMovementController>())
        if (Transform* head = move->PlayerCamera.get()) {
            eye = head->position();
            view = head->rotation();
        }
    // Another client's copy is never pitched (its look runs on its owner's machine only): his
    // pitch is what his stream carries, about his body's heading.
    if (auto* third = avatar->GetComponent<PlayerThirdPersonController>(); third && !third->isMine()) {
        // The heading is taken from the forward vector: facing along +x gives atan2(1, 0), which
        // is 90 degrees. Only the rotation is replaced; the eye position found above stays.
        const Vector3 f = body->forward();
        view = Quaternion::Euler(third->AimPitchDegrees(), std::atan2(f.x, f.z) * Mathf::Rad2Deg, 0);
    }
    if (camera_ == WatcherCamera::Eyes) {
        cam->SetPositionAndRotation(eye, view);
    } else {
        // Flattened so that a tilted body does not raise or lower the chase camera.
        const Vector3 flat = Vector3{body->forward().x, 0, body->forward().z}.normalized();
        // For a body at the origin facing +z this is (0, 1.8, -3.5). With the eye at height 1.6
        // the camera then looks about 3 degrees down.
        const Vector3 at = body->position() - flat * kChaseBack + Vector3{0, kChaseUp, 0};
        cam->SetPositionAndRotation(at, Quaternion::LookRotation((eye - at).normalized()));
    }
    // Free flight starts from wherever the camera was.
    const Vector3 e = cam->eulerAngles();
    // Euler angles run from 0 to 360, while free flight clamps to -85 and 85. An angle of 350 has
    // to become -10, or the view would jump to 85 on entering free flight.
    freePitch_ = e.x > 180 ? e.x - 360 : e.x;
    freeYaw_ = e.y;
}

void WatcherView::ShowLines(MatchHud& ui, NetPlayer* target) {
    std::string line;
    if (!target) line = Tr("spectate.nobody");
    else {
        line = TrFormat("spectate.watching", {EscapeRichText(matchnet::NickName(target))});
        if (PlayerStats* stats = Stats(target)) {
            line += "   " + TrFormat("spectate.health", {std::to_string(std::max(0, stats->PlayerHealth))});
            const std::string weapon = WeaponShown(stats);
            if (!weapon.empty()) line += "   " + EscapeRichText(weapon);
        }
        if (camera_ == WatcherCamera::Free) line += "   " + Tr("spectate.free");
    }
    // The text is set only when it differs, as this runs every frame.
    if (ui.text(HudText::Watching) != line) ui.SetText(HudText::Watching, line);
    ReplayControls* replay = ReplayControls::instance();
    const std::string state = replay ? ReplayStateLine(replay->clock().speed, replay->clock().paused) : std::string();
    if (ui.text(HudText::ReplayState) != state) ui.SetText(HudText::ReplayState, state);
}

void WatcherView::Update(InGameUI& ui, GameManager& hub) {
    active_ = true;
    int step = 0;
    ReadKeys(ui, step);
    std::vector<PlayerRef> order, living;
    for (NetPlayer* p : matchnet::Players()) {
        order.push_back(matchnet::RefOf(p));
        if (Living(p)) living.push_back(matchnet::RefOf(p));
    }
    followed_ = ChooseFollowed(order, living, followed_, step);
    // Only the PlayerRef is kept between frames; the player object is looked up anew each time.
    NetPlayer* target = followed_.actorNumber ? matchnet::FindPlayer(followed_) : nullptr;
    PlaceCamera(hub, target, Time::deltaTime());
    ShowLines(ui, target);
    ShowTimeline(ui);
}

void WatcherView::Stop(InGameUI& ui) {
    // Once stopped, further calls return here and leave the HUD text to others. The chosen camera_
    // is kept for the next time.
    if (!active_) return;
    active_ = false;
    followed_ = {};
    ui.SetText(HudText::Watching, "");
    ui.SetText(HudText::ReplayState, "");
    if (GameObject* bar = ui.ReplayBar.get()) bar->SetActive(false);
    // An unfinished drag is dropped, so it cannot cause a seek when watching starts again.
    dragTo_ = -1;
    HideBody(nullptr);
}

}  // namespace ft

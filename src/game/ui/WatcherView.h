// WatcherView.h -- what a peer that only watches the room sees: a camera on one living player
// (his eyes, or behind him) or flying free, the line naming him, and the replay's keys.
//
// Owned by the match interface and run from its Update while the client is spectating (a live
// room watched, or a recording played). Fire follows the next living player, Aim the previous,
// the camera key cycles eyes / chase / free, Escape opens the pause menu (to leave). In a replay
// P or Space pauses, 1-4 pick ×0.5 ... ×4 and +/- step the speed, [ and ] (and the arrows, but
// in the free camera) seek 10 s back and forward, Home goes to the start, and the timeline at the
// bottom seeks where it is clicked or let go.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Value.h"

namespace ft {

class Context;
class GameObject;
class GameManager;
class MatchHud;
class NetPlayer;
class InGameUI;
class PlayerStats;

// The name of the weapon `stats`'s avatar holds, as every client knows it; empty when unknown.
std::string WeaponShown(PlayerStats* stats);

enum class WatcherCamera : uint8_t { Eyes, Chase, Free };

// The player to follow among `living` (in the room's order): `current` when `step` is 0, the
// next after him (wrapping) when 1, the previous when -1; the first (for -1 the last) when nobody
// is followed yet. A `current` who died or left is replaced by the living player after him in
// `order`, the room's whole order (before him for -1). Nobody when `living` is empty.
PlayerRef ChooseFollowed(const std::vector<PlayerRef>& order, const std::vector<PlayerRef>& living,
                         PlayerRef current, int step);

class WatcherView {
public:
    // One frame: reads the keys, places the scene camera, writes the HUD lines.
    void Update(InGameUI& ui, GameManager& hub);
    // Clears what it wrote when the client stops spectating.
    void Stop(InGameUI& ui);

    PlayerRef followed() const { return followed_; }
    WatcherCamera camera() const { return camera_; }
    bool active() const { return active_; }

private:
    void ReadKeys(InGameUI& ui, int& step);
    void PlaceCamera(GameManager& hub, NetPlayer* target, float dt);
    void ShowLines(MatchHud& ui, NetPlayer* target);
    void ShowTimeline(InGameUI& ui);

    PlayerRef followed_;
    WatcherCamera camera_ = WatcherCamera::Eyes;
    bool active_ = false;
    float freeYaw_ = 0, freePitch_ = 0;
    float shownTimeline_ = -1;  // the timeline's value as last set here
    float dragTo_ = -1;         // where the player is dragging it, until he lets go
    Ref<GameObject> hiddenBody_;  // the avatar whose body the eye view hides (it fills the view)
    void HideBody(GameObject* avatar);
};

}  // namespace ft

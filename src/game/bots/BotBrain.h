// BotBrain.h -- a computer player: spawns, walks the map, turns to visible enemies with a reaction
// delay and imperfect aim, fires, reloads and switches weapons, all by pressing keys and moving the
// mouse on a BotInput, so the player's input manager turns them into the same fields a person makes.
//
// For the executable:
//   fireteam --bot        call AttachBot(ctx) after the context's subsystems are added and before
//                         the first frame (the game session then connects and runs --create/--join
//                         as usual); the bot replaces the context's input source.
// A deathmatch of N bots in one process: RunBotMatch (host/BotMatch.h).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "game/bots/BotSkill.h"

namespace ft {

class BotInput;
class Context;
class GameObject;
class PlayerWeapon;

struct BotSettings {
    BotSkill skill = kDefaultBotSkill;  // reaction, aim, turning speed and range (BotSkill.h)
    float sightRange = 80.0f;
    uint64_t seed = 0;                 // 0: from the context's name
    bool preferHeights = false;        // every walk to a rooftop, catwalk or hilltop
    bool mayDrive = false;             // takes a free vehicle's driver's seat now and then and drives it
};

class BotBrain : public Component {
public:
    BotSettings settings;

    void Start() override;
    void Update() override;

    // What the brain is doing, for tests and logs.
    enum class Activity : uint8_t { Waiting, Spawning, Roaming, Engaging, Dead, Driving };
    Activity activity() const { return activity_; }
    GameObject* currentEnemy() const { return enemy_.get(); }
    int shotsPressed() const { return shotsPressed_; }
    const BotSkillProfile& profile() const { return ProfileOf(settings.skill); }

private:
    // The context's input source when it is a BotInput; null otherwise (the brain then idles).
    BotInput* Keys() const;
    void ReleaseAll();
    void TrySpawn();
    void Play(GameObject& avatar);
    // With mayDrive: walks to a free vehicle, drives it a while and gets out. True while it does.
    bool Drive(GameObject& avatar);
    void Steer(GameObject& vehicle);
    GameObject* FindEnemy(GameObject& avatar, const Vector3& eye);
    bool Visible(GameObject& avatar, GameObject& enemy, const Vector3& eye) const;
    // In a team match: whether `other` (an avatar) plays in the local player's team.
    bool IsTeamMate(GameObject& other) const;
    // Whether a team-mate's avatar is the first or any body along the shot within `range`.
    bool TeamMateInLine(GameObject& avatar, const Vector3& eye, const Vector3& dir, float range) const;
    void Look(GameObject& avatar, const Vector3& eye, const Vector3& point, float dt);
    void Roam(GameObject& avatar, float dt);
    void Engage(GameObject& avatar, const Vector3& eye, float dt);
    void ManageWeapon(PlayerWeapon* weapon, int slots, bool enemyInSight);
    void PickWaypoint(const Vector3& from);
    // A walk from `from` to `to` on the level's walking grid, avoiding hazards; false without one.
    bool PlanPath(const Vector3& from, const Vector3& to, const std::vector<Bounds>& hazards);
    float DegreesPerAxisUnit(GameObject& avatar) const;

    Random random_;
    Activity activity_ = Activity::Waiting;
    double spawnAt_ = -1;
    Ref<GameObject> enemy_;
    double enemySeenAt_ = 0;
    double reactionSeconds_ = 0.4;
    Vector2 aimError_;  // degrees, yaw and pitch
    double aimErrorUntil_ = 0;
    Vector3 enemyLastSeenAt_;
    double enemyLastSeenTime_ = 0;
    double burstUntil_ = 0;
    double pauseUntil_ = 0;
    Vector3 waypoint_;
    bool hasWaypoint_ = false;
    std::vector<Vector3> path_;  // the walk to the waypoint over the level's surfaces, when planned
    size_t pathIndex_ = 0;
    Vector3 stuckCheckFrom_;
    double stuckCheckAt_ = 0;
    double unstickUntil_ = 0;
    double walkUntil_ = 0;  // no running before then
    float strafe_ = 0;
    double strafeUntil_ = 0;
    bool firing_ = false;
    int shotsPressed_ = 0;
    double nextSwitchAt_ = 0;
    double nextTapAt_ = 0;
    double vehicleCheckAt_ = 0;
    double nextMarkAt_ = 0;
    // Driving.
    Ref<GameObject> vehicle_;
    double nextDriveAt_ = 5.0;
    double driveUntil_ = 0;
    double walkGiveUpAt_ = 0;
    Vector3 driveTarget_;
    double stuckSince_ = -1;
    double reverseUntil_ = 0;
    int stuckTimes_ = 0;
};

// Damage zones, mines and vehicles of the current scene, as a person sees them: their volumes' boxes.
std::vector<Bounds> BotHazards();
// Every vehicle's footprint and, for one that moves, the ground it covers in the next 3 s.
std::vector<Bounds> VehiclePaths();
// Whether walking straight from `from` to `to` passes within `margin` metres of a hazard (on the
// ground plane).
bool PathCrossesHazard(const Vector3& from, const Vector3& to, const std::vector<Bounds>& hazards,
                       float margin = 1.0f);

// Makes the context's input a BotInput (adding the Input subsystem when missing) and adds a
// persistent "Bot" object with the brain. Returns the brain.
BotBrain* AttachBot(Context& ctx, const BotSettings& settings = {});

}  // namespace ft

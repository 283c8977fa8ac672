// BotBrain.cpp -- the bot's senses and hands: what it sees, where it goes, when it shoots.
#include "game/bots/BotBrain.h"

#include <cmath>
#include <functional>

#include "engine/core/Context.h"
#include "engine/core/Log.h"
#include "engine/input/BotInput.h"
#include "engine/input/Input.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/bots/WalkGrid.h"
#include "game/economy/Inventory.h"
#include "game/match/GameManager.h"
#include "game/match/MatchHud.h"
#include "game/match/PlayerProperties.h"
#include "game/match/ZellTeams.h"
#include "game/player/PlayerInputManager.h"
#include "game/player/PlayerInteractables.h"
#include "game/player/PlayerMovementController.h"
#include "game/player/PlayerStats.h"
#include "game/weapons/PlayerWeapon.h"
#include "game/vehicles/VehicleBodySync.h"
#include "game/vehicles/VehicleStats.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "net/NetClient.h"
#include "net/NetView.h"

namespace ft {
namespace {

// Plays a match by writing keys and axes into BotInput, as a person at the keyboard and mouse
// would. Each frame Update settles on one course: wait for the match, try to spawn, let Drive
// handle a vehicle, or Play on foot. Play looks for an enemy, tends the weapon, then hands over to
// Engage or Roam, and both turn the view through Look. Walks come from PickWaypoint, which tests
// its draws against the boxes of BotHazards. Walking and driving share hasWaypoint_, so it is
// cleared when one gives way to the other.
constexpr float kVehicleLookAheadSeconds = 3.0f;  // how far ahead of a moving vehicle a bot keeps clear

// Where to aim: the middle of the avatar's hit boxes, wherever its animation has put them.
Vector3 ChestOf(GameObject& avatar) {
    Vector3 sum;
    int n = 0;
    for (Collider* c : avatar.GetComponentsInChildren<Collider>())
        if (c->gameObject()->CompareTag("PlayerHitbox")) sum += c->transform()->position(), ++n;
    // With no tagged collider n stays 0, and the avatar's own position stands in instead of a
    // division by zero.
    return n ? sum / float(n) : avatar.transform()->position();
}

// Yaw is 0 along +z and grows towards +x, so (1, 0, 0) gives 90. Pitch is positive upwards: (0, 1,
// 1) gives 45.
float YawOf(const Vector3& d) { return std::atan2(d.x, d.z) * Mathf::Rad2Deg; }
float PitchOf(const Vector3& d) {
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    return std::atan2(d.y, flat) * Mathf::Rad2Deg;
}

// Null outside a room, and also while the local player has no tag object yet; Update reads that as
// not spawned.
GameObject* LocalAvatar() {
    NetClient* c = NetClient::Current();
    if (!c || !c->inRoom()) return nullptr;
    NetPlayer* me = c->localPlayer();
    return me ? me->tagObject() : nullptr;
}

// The player camera when there is one, else the avatar's root, so callers always get a transform
// to aim from.
Transform* EyeOf(GameObject& avatar) {
    if (auto* move = avatar.GetComponent<PlayerMovementController>())
        if (Transform* cam = move->PlayerCamera.get()) return cam;
    return avatar.transform();
}

// A null avatar or one without PlayerStats counts as dead.
bool Alive(GameObject* avatar) {
    PlayerStats* s = avatar ? avatar->GetComponent<PlayerStats>() : nullptr;
    return s && s->isAlive;
}

}  // namespace

// Swaps the context's input source for BotInput, adding an Input subsystem if there is none, and
// puts the brain on an object that outlives scene loads. Start reads settings.seed, so the
// settings have to be in place before it runs.
BotBrain* AttachBot(Context& ctx, const BotSettings& settings) {
    ContextScope scope(ctx);
    Input* input = ctx.TryGet<Input>();
    if (!input) input = &ctx.AddSubsystem<Input>();
    input->UseSource<BotInput>();
    GameObject* g = ctx.CreateObject("Bot");
    ctx.DontDestroyOnLoad(g);
    auto* brain = g->AddComponent<BotBrain>();
    brain->settings = settings;
    return brain;
}

// Null when there is no Input or its source is not a BotInput. Update stops on null, and the
// methods it calls use the pointer without testing it again.
BotInput* BotBrain::Keys() const {
    Input* input = context().TryGet<Input>();
    return input ? dynamic_cast<BotInput*>(&input->source()) : nullptr;
}

void BotBrain::Start() {
    uint64_t seed = settings.seed;
    // A seed of 0 means none was given; hashing the context's name lets bots in differently named
    // contexts draw different sequences.
    if (!seed) seed = std::hash<std::string>{}(context().name()) ^ 0x9e3779b97f4a7c15ull;
    random_.Seed(seed);
}

void BotBrain::ReleaseAll() {
    if (BotInput* keys = Keys()) {
        keys->ReleaseAllKeys();
        for (const char* axis : {"Horizontal", "Vertical", "Mouse X", "Mouse Y"}) keys->ClearAxis(axis);
    }
    // Must be reset together with the keys: Engage presses the fire key only while firing_ is
    // false, so a stale true would keep an automatic weapon silent.
    firing_ = false;
}

void BotBrain::Update() {
    BotInput* keys = Keys();
    if (!keys) return;
    // A computer player earns and saves nothing, and says what it is.
    if (Inventory* inv = Inventory::instance(); inv && !inv->computerPlayer()) inv->SetComputerPlayer(true);
    if (NetClient* c = NetClient::Current(); c && c->inRoom() && c->localPlayer() &&
                                              !BotExtensions::IsBot(c->localPlayer()) && Time::timeDouble() >= nextMarkAt_) {
        BotExtensions::SetBot(c->localPlayer());
        nextMarkAt_ = Time::timeDouble() + 1.0;
    }
    GameManager* hub = GameManager::instance();
    GameObject* avatar = LocalAvatar();
    if (!hub || !hub->MatchActive) {
        if (activity_ != Activity::Waiting) ReleaseAll();
        activity_ = Activity::Waiting;
        return;
    }
    if (!avatar || !hub->IsAlive || !Alive(avatar)) {
        if (activity_ == Activity::Roaming || activity_ == Activity::Engaging) ReleaseAll();
        activity_ = avatar ? Activity::Dead : Activity::Spawning;
        hasWaypoint_ = false;
        enemy_ = nullptr;
        TrySpawn();
        return;
    }
    spawnAt_ = -1;
    if (settings.mayDrive && Drive(*avatar)) {
        activity_ = Activity::Driving;
        return;
    }
    Play(*avatar);
}

// Handles two cases: already seated, where it steers or gets out, and on foot, where it picks a
// vehicle, walks to its door and gets in. False leaves the frame to Play.
bool BotBrain::Drive(GameObject& avatar) {
    GameManager* hub = GameManager::instance();
    BotInput* keys = Keys();
    const double now = Time::timeDouble();
    if (hub->InVehicle) {
        GameObject* v = hub->CurrentVehicle.get();
        VehicleStats* stats = v ? v->GetComponent<VehicleStats>() : nullptr;
        if (!stats) return false;
        // The ride ends when the bot is not in seat 0, when its time is up, or at the third time
        // Steer had to back off.
        const bool done = stats->GetPlayerCurrentSeatIndex() != 0 || now >= driveUntil_ || stuckTimes_ > 2;
        if (!done) {
            Steer(*v);
            return true;
        }
        keys->SetAxis("Vertical", 0);
        keys->SetAxis("Horizontal", 0);
        // While CanEnter is false the bot sits with both axes at zero and asks again next frame.
        // After the tap it stays on foot for 30 to 60 seconds.
        if (stats->CanEnter) {
            keys->Tap("F");
            nextDriveAt_ = now + random_.Range(30.0f, 60.0f);
        }
        return true;
    }
    if (activity_ == Activity::Driving) {
        ReleaseAll();  // just got out, or gave up walking to a vehicle
        vehicle_ = nullptr;
        hasWaypoint_ = false;
    }
    // enemy_ is what Play saw on its last run, so a bot in a fight does not go looking for a
    // vehicle.
    if (now < nextDriveAt_ || enemy_.get()) return false;
    const Vector3 pos = avatar.transform()->position();
    VehicleStats* pick = vehicle_.get() ? vehicle_->GetComponent<VehicleStats>() : nullptr;
    if (!pick) {
        for (VehicleStats* v : context().FindObjectsOfType<VehicleStats>())
            if (v->IsVehicleEmptyCheck() && v->CanEnter && Vector3::Distance(v->transform()->position(), pos) < 40.0f)
                pick = v;
        // Nothing suitable within 40 m: the search over all vehicles rests for 5 seconds instead
        // of running each frame.
        if (!pick || pick->VehicleStatistics.Seats.empty()) {
            nextDriveAt_ = now + 5.0;
            return false;
        }
        vehicle_ = pick->gameObject();
        walkGiveUpAt_ = now + 15.0;
    }
    if (!pick->IsVehicleEmptyCheck() || now >= walkGiveUpAt_) {
        vehicle_ = nullptr;
        nextDriveAt_ = now + 30.0;
        return false;
    }
    // To the near side of the hull (inside its enter zone), then in.
    Transform* vt = pick->transform();
    // In the vehicle's own space negative x is one side and positive the other. A bot at x = -3
    // heads for the point (-2, 1, 1), so it need not walk round the hull.
    const float side = vt->InverseTransformPoint(pos).x < 0 ? -1.0f : 1.0f;
    const Vector3 door = vt->TransformPoint({side * 2.0f, 1.0f, 1.0f});
    // Measured on the plane, so the height of the door point does not matter.
    if (Vector3::Distance(Vector3{pos.x, 0, pos.z}, Vector3{door.x, 0, door.z}) > 0.8f) {
        // The target is set at eye height, which keeps the view level while walking.
        Look(avatar, EyeOf(avatar)->position(), {door.x, EyeOf(avatar)->position().y, door.z}, Time::deltaTime());
        keys->SetAxis("Vertical", 1.0f);
        return true;
    }
    keys->SetAxis("Vertical", 0.0f);
    keys->Tap("F");
    Log::Info("bot: gets into '{}' to drive", pick->name());
    // The ride's time counts from this tap. The stuck counters start afresh, and clearing
    // hasWaypoint_ makes Steer choose a drive target instead of taking the flag left by a walk.
    driveUntil_ = now + random_.Range(15.0f, 25.0f);
    stuckSince_ = -1;
    stuckTimes_ = 0;
    hasWaypoint_ = false;
    return true;
}

// Sets the two driving axes for one frame. It also counts the times the vehicle got stuck, which
// Drive reads to end the ride.
void BotBrain::Steer(GameObject& vehicle) {
    BotInput* keys = Keys();
    GameManager* hub = GameManager::instance();
    const double now = Time::timeDouble();
    const Vector3 at = vehicle.transform()->position();
    if (!hasWaypoint_ || Vector3::Distance(Vector3{at.x, 0, at.z}, Vector3{driveTarget_.x, 0, driveTarget_.z}) < 6.0f) {
        // Somewhere across the map: a spawn point at least 20 m away.
        std::vector<Vector3> far;
        for (auto& r : hub->DeathMatchSpawns)
            if (GameObject* g = r.get(); g && Vector3::Distance(g->transform()->position(), at) > 20.0f)
                far.push_back(g->transform()->position());
        // With no spawn point far enough away, the target is 30 m straight ahead.
        driveTarget_ = far.empty() ? at + vehicle.transform()->forward() * 30.0f : far[size_t(random_.Range(0, int(far.size())))];
        hasWaypoint_ = true;
    }
    Vector3 f = vehicle.transform()->forward();
    Vector3 d = driveTarget_ - at;
    // Heights are dropped so the angle below is a pure heading error. Facing +z with the target at
    // (10, 0, 10) from here, it comes to +45 degrees.
    f.y = d.y = 0;
    // Positive: the target lies to the right, where a positive steering angle turns.
    const float angle = std::atan2(f.z * d.x - f.x * d.z, f.x * d.x + f.z * d.z) * Mathf::Rad2Deg;
    auto* sync = vehicle.GetComponentInChildren<VehicleBodySync>();
    const float speed = sync ? sync->velocity().magnitude() : 0.0f;
    // Stuck against something: back off, turning the other way.
    if (speed < 0.5f && now >= reverseUntil_) {
        // A negative stuckSince_ means the clock is not running; it starts on the first slow
        // frame.
        if (stuckSince_ < 0) stuckSince_ = now;
        // More than 3 seconds below 0.5 m/s starts 1.5 seconds of reversing. The clock is cleared
        // so that the next stop is timed from its own start.
        if (now - stuckSince_ > 3.0) {
            reverseUntil_ = now + 1.5;
            stuckSince_ = -1;
            ++stuckTimes_;
        }
    } else if (speed >= 0.5f) {
        stuckSince_ = -1;
    }
    if (now < reverseUntil_) {
        keys->SetAxis("Vertical", -1.0f);
        keys->SetAxis("Horizontal", angle > 0 ? -1.0f : 1.0f);
        return;
    }
    // Full lock from 35 degrees on, in proportion below: 17.5 degrees off gives 0.5.
    keys->SetAxis("Horizontal", Mathf::Clamp(angle / 35.0f, -1.0f, 1.0f));
    // Slow in sharp turns and near the target.
    const float throttle = std::fabs(angle) > 60.0f ? 0.35f : (speed > 9.0f ? 0.0f : 0.8f);
    // The throttle depends on angle and speed: 70 degrees off gives 0.35 at any speed, while 20
    // degrees off gives 0.8 up to 9 m/s and 0 above it, so the vehicle coasts.
    keys->SetAxis("Vertical", throttle);
}

void BotBrain::TrySpawn() {
    GameManager* hub = GameManager::instance();
    MatchHud* hud = MatchHud::instance();
    if (!hub || !hub->CanSpawn || hub->IsAlive) return;
    // Only from the spawn menu: a mode that respawns by itself must not get a second avatar.
    if (hud && !hud->SpawnMenuOpen()) return;
    const double now = Time::timeDouble();
    if (spawnAt_ < 0) {
        spawnAt_ = now + random_.Range(0.5f, 1.5f);  // a person takes a moment to click
        return;
    }
    if (now < spawnAt_) return;
    spawnAt_ = -1;
    if (!hud) hub->SpawnPlayer("none");
    else hud->ChooseSpawn();
}

float BotBrain::DegreesPerAxisUnit(GameObject& avatar) const {
    // The input manager scales the mouse axes by its look factor, the sensitivity and the aim factor; the look
    // turns by its own sensitivity per unit.
    PlayerInputManager* im = PlayerInputManager::instance();
    float k = PlayerInputManager::kMouseLookFactor * (im ? im->Sensevity * im->AimSpeedModifier : 1.0f);
    if (auto* move = avatar.GetComponent<PlayerMovementController>()) k *= move->PlayerMouseLook.XSensitivity;
    return std::max(k, 0.01f);
}

void BotBrain::Look(GameObject& avatar, const Vector3& eye, const Vector3& point, float dt) {
    BotInput* keys = Keys();
    const Vector3 want = point - eye;
    if (want.sqrMagnitude() < 1e-6f) return;
    const Vector3 have = EyeOf(avatar)->forward();
    float dYaw = Mathf::DeltaAngle(YawOf(have), YawOf(want));
    float dPitch = PitchOf(want) - PitchOf(have);
    const float maxStep = profile().maxTurnDegreesPerSecond * std::max(dt, 1e-3f);
    dYaw = Mathf::Clamp(dYaw * 0.6f, -maxStep, maxStep);
    dPitch = Mathf::Clamp(dPitch * 0.6f, -maxStep, maxStep);
    // Moved as a person moves the mouse, by pixels (the axis gives 0.1 a pixel): at a low look
    // sensitivity a fast turn takes more than a full axis unit in a frame.
    const float unit = DegreesPerAxisUnit(avatar);
    keys->MoveMouse({dYaw / unit / 0.1f, dPitch / unit / 0.1f});
}

bool BotBrain::IsTeamMate(GameObject& other) const {
    GameManager* hub = GameManager::instance();
    // Without teams, or before the bot has one, nobody is a team-mate.
    if (!hub || !hub->Teambased || hub->CurrentTeam == Team::none) return false;
    PlayerStats* s = other.GetComponent<PlayerStats>();
    NetView* view = s ? s->PlayerVarnetView.get() : nullptr;
    NetPlayer* owner = view ? view->owner() : nullptr;
    // An object with no stats, view or owner is not a team-mate, which is also the answer for
    // walls and props that TeamMateInLine hits.
    return owner && TeamExtensions::GetTeam(owner) == hub->CurrentTeam;
}

// Expects a dir of length 1, since hit distances are taken off the range. Something solid in front
// of a team-mate ends the search with false.
bool BotBrain::TeamMateInLine(GameObject& avatar, const Vector3& eye, const Vector3& dir, float range) const {
    GameManager* hub = GameManager::instance();
    if (!hub || !hub->Teambased) return false;
    // The ray starts inside the bot's own hit boxes: step past them to the first other body.
    Vector3 from = eye;
    float left = range;
    // Six casts at most, so a bot with many overlapping hit boxes cannot hold up the frame.
    for (int i = 0; i < 6 && left > 0.0f; ++i) {
        RaycastHit hit;
        if (!Physics::Raycast(from, dir, hit, left, Physics::DefaultRaycastLayers, QueryTriggerInteraction::Ignore))
            return false;
        Transform* root = hit.transform ? hit.transform->root() : nullptr;
        // The comparison is with the root of the hit object, so an avatar has to be at the top of
        // its hierarchy to be recognised.
        if (root != avatar.transform()) return root && IsTeamMate(*root->gameObject());
        // Restarts 5 cm beyond the hit so the same surface is not found again. A hit at 0.3 m with
        // 20 m left leaves 19.65 m.
        from = hit.point + dir * 0.05f;
        left -= hit.distance + 0.05f;
    }
    return false;
}

bool BotBrain::Visible(GameObject& avatar, GameObject& enemy, const Vector3& eye) const {
    const Vector3 chest = ChestOf(enemy);
    const Vector3 d = chest - eye;
    const float dist = d.magnitude();
    // The lower bound protects the division by dist below.
    if (dist > settings.sightRange || dist < 1e-3f) return false;
    RaycastHit hit;
    // Cast half a metre past the chest. Hitting nothing at all means nothing blocks the view.
    if (!Physics::Raycast(eye, d / dist, hit, dist + 0.5f, Physics::DefaultRaycastLayers, QueryTriggerInteraction::Ignore))
        return true;
    Transform* root = hit.transform ? hit.transform->root() : nullptr;
    if (root == avatar.transform()) return true;  // own parts (ray starts inside them)
    return root == enemy.transform();
}

// Returns the nearest living, visible avatar that belongs to another player and is not a
// team-mate, or null. It searches afresh each time and remembers nothing; Play compares the result
// with the previous enemy.
GameObject* BotBrain::FindEnemy(GameObject& avatar, const Vector3& eye) {
    NetClient* c = NetClient::Current();
    if (!c) return nullptr;
    const int32_t me = c->localPlayer() ? c->localPlayer()->actorNumber() : 0;
    GameObject* best = nullptr;
    float bestDist = 1e9f;
    // Remote avatars are found by their health component: the players' tag objects are only set
    // for one's own avatar.
    for (PlayerStats* s : context().FindObjectsOfType<PlayerStats>()) {
        GameObject* other = s->gameObject();
        NetView* view = s->PlayerVarnetView.get();
        if (other == &avatar || !s->isAlive || !view || view->ownerActor() == me) continue;
        if (IsTeamMate(*other)) continue;
        const float d = Vector3::Distance(other->transform()->position(), eye);
        // The distance is tested first, so the ray is cast only for a candidate nearer than the
        // best so far.
        if (d < bestDist && Visible(avatar, *other, eye)) best = other, bestDist = d;
    }
    return best;
}

// Gives one box for where each vehicle stands and, if it moves at 1 m/s or more, a second one
// stretched over its next 3 seconds. Uses the current context, so the caller's context must be the
// current one.
std::vector<Bounds> VehiclePaths() {
    std::vector<Bounds> out;
    for (VehicleStats* v : Context::current().FindObjectsOfType<VehicleStats>()) {
        // Stand-by box around the vehicle's position, replaced by the bounds of its registered
        // "VehicleTrigger" trigger if it has one.
        Bounds footprint{v->transform()->position(), {4, 2, 4}};
        for (Collider* c : v->gameObject()->GetComponentsInChildren<Collider>())
            if (c->isTrigger() && c->CompareTag("VehicleTrigger") && c->isRegistered()) footprint = c->bounds();
        out.push_back(footprint);
        auto* sync = v->gameObject()->GetComponentInChildren<VehicleBodySync>();
        const Vector3 vel = sync ? sync->velocity() : Vector3{};
        if (vel.magnitude() < 1.0f) continue;
        const Vector3 travel = Vector3{vel.x, 0, vel.z} * kVehicleLookAheadSeconds;
        Bounds ahead = footprint;
        // Adding both shifted corners stretches the box along the travel: 10 m/s along x makes it
        // 30 m longer. The box stays aligned to the axes, so for diagonal travel it covers the
        // whole rectangle, more than the strip driven over.
        ahead.Encapsulate(footprint.min() + travel);
        ahead.Encapsulate(footprint.max() + travel);
        out.push_back(ahead);
    }
    return out;
}

// Collects the boxes a walk should keep out of: damaging zones, mines and vehicles. They are a
// snapshot of this moment, so callers gather them anew for each decision.
std::vector<Bounds> BotHazards() {
    std::vector<Bounds> out;
    Context& ctx = Context::current();
    auto add = [&](Component* zone) {
        // A zone without a registered collider adds no box.
        if (auto* c = zone->gameObject()->GetComponent<Collider>(); c && c->isRegistered()) out.push_back(c->bounds());
    };
    for (HurtTrigger* h : ctx.FindObjectsOfType<HurtTrigger>())
        if (h->DamagePerTick != 0) add(h);
    for (MineTrigger* m : ctx.FindObjectsOfType<MineTrigger>()) add(m);
    for (const Bounds& b : VehiclePaths()) out.push_back(b);
    return out;
}

// Samples the straight line about every half metre, both ends included: 10 m gives 20 steps and 21
// points. Only x and z count, so a walk above or below a zone crosses it too, and so does one that
// starts inside it.
bool PathCrossesHazard(const Vector3& from, const Vector3& to, const std::vector<Bounds>& hazards, float margin) {
    const Vector3 d{to.x - from.x, 0, to.z - from.z};
    // At least one step, which also keeps the division below from dividing by zero.
    const int steps = std::max(1, int(d.magnitude() / 0.5f));
    for (int i = 0; i <= steps; ++i) {
        const Vector3 p = from + d * (float(i) / float(steps));
        for (const Bounds& h : hazards) {
            const Vector3 lo = h.min(), hi = h.max();
            if (p.x > lo.x - margin && p.x < hi.x + margin && p.z > lo.z - margin && p.z < hi.z + margin) return true;
        }
    }
    return false;
}

// Chooses the next place to walk to: first a path planned on the walk grid, and if no draw gives
// one, a straight line. Afterwards hasWaypoint_ is true in either case.
void BotBrain::PickWaypoint(const Vector3& from) {
    GameManager* hub = GameManager::instance();
    std::vector<Vector3> points;
    if (hub)
        for (auto* list : {&hub->DeathMatchSpawns, &hub->RedTeamSpawns, &hub->BlueTeamSpawns})
            for (auto& r : *list)
                if (GameObject* g = r.get()) points.push_back(g->transform()->position());
    // A person walks around a fence or a mine; a few draws find a way that does not cross one
    // (after that the bot takes the last draw rather than stand still).
    const std::vector<Bounds> hazards = BotHazards();
    // An empty path_ is how Roam recognises a straight walk, so the old path must go before a new
    // choice is made.
    path_.clear();
    pathIndex_ = 0;
    if (MapNavigation* nav = MapNavigation::Find(context())) {
        // Rooftops and catwalks are places too: a third of the walks go up.
        const std::vector<Vector3>& high = nav->highPoints();
        for (int attempt = 0; attempt < 8; ++attempt) {
            // With no spawn points the bot goes up whenever there is a high point. With neither,
            // the next line leaves the loop for the straight-line draws.
            const bool up = !high.empty() && (settings.preferHeights || points.empty() || random_.value() < 0.35f);
            if (!up && points.empty()) break;
            Vector3 target = up ? high[size_t(random_.Range(0, int(high.size())))]
                                : points[size_t(random_.Range(0, int(points.size())))] +
                                      Vector3{random_.Range(-4.0f, 4.0f), 0, random_.Range(-4.0f, 4.0f)};
            if (PlanPath(from, target, hazards)) {
                // The end of the planned path, which can differ a little from the drawn target
                // because PlanPath snaps it to the grid.
                waypoint_ = path_.back();
                hasWaypoint_ = true;
                return;
            }
        }
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (points.empty()) {
            // No spawn points at all: somewhere within 15 m of here along each axis.
            waypoint_ = from + Vector3{random_.Range(-15.0f, 15.0f), 0, random_.Range(-15.0f, 15.0f)};
        } else {
            waypoint_ = points[size_t(random_.Range(0, int(points.size())))];
            // Somewhere between two spawn points, so the bots meet in the open and not only at spawns.
            waypoint_ += Vector3{random_.Range(-4.0f, 4.0f), 0, random_.Range(-4.0f, 4.0f)};
        }
        if (!PathCrossesHazard(from, waypoint_, hazards)) break;
    }
    hasWaypoint_ = true;
}

// Replaces path_ only on success; a failed try leaves it untouched, so PickWaypoint can simply
// draw again.
bool BotBrain::PlanPath(const Vector3& from, const Vector3& to, const std::vector<Bounds>& hazards) {
    MapNavigation* nav = MapNavigation::Find(context());
    if (!nav) return false;
    const WalkGrid& grid = nav->grid();
    const int a = grid.Nearest(from, 3.0f), b = grid.Nearest(to + Vector3{0, 0.5f, 0}, 3.0f);
    std::vector<Vector3> path;
    // A negative index means Nearest found no place on the grid for that end.
    if (a < 0 || b < 0 || !grid.FindPath(a, b, path) || path.empty()) return false;
    // One segment within 0.6 m of a hazard box rejects the whole path; it is not rerouted.
    for (size_t i = 1; i < path.size(); ++i)
        if (PathCrossesHazard(path[i - 1], path[i], hazards, 0.6f)) return false;
    path_ = std::move(path);
    pathIndex_ = 0;
    return true;
}

void BotBrain::Play(GameObject& avatar) {
    BotInput* keys = Keys();
    const float dt = Time::deltaTime();
    const double now = Time::timeDouble();
    const Vector3 eye = EyeOf(avatar)->position();
    auto* manager = avatar.GetComponent<PlayerWeaponManager>();
    GameObject* weaponObject = manager ? manager->CurrentWeaponObject() : nullptr;
    PlayerWeapon* weapon = weaponObject ? weaponObject->GetComponent<PlayerWeapon>() : nullptr;

    GameObject* seen = FindEnemy(avatar, eye);
    if (seen != enemy_.get()) {
        enemy_ = seen;
        enemySeenAt_ = now;
        reactionSeconds_ = random_.Range(profile().reactionMinSeconds, profile().reactionMaxSeconds);
        aimErrorUntil_ = 0;
    }
    ManageWeapon(weapon, manager ? int(manager->PlayerInventory.size()) : 0, seen != nullptr);
    if (seen) {
        activity_ = Activity::Engaging;
        Engage(avatar, eye, dt);
        // Far targets through the sights (tighter spread, less recoil); never with an empty
        // magazine, since aiming holds back the automatic reload.
        const float dist = Vector3::Distance(seen->transform()->position(), eye);
        keys->SetKey("Mouse1", weapon && weapon->Ammoleft > 0 && dist > 12.0f &&
                                   weapon->CurrentMode != PlayerWeapon::WeaponType::knife &&
                                   now - enemySeenAt_ >= reactionSeconds_ * 0.5);
    } else {
        activity_ = Activity::Roaming;
        if (firing_) keys->Release("Mouse0"), firing_ = false;
        keys->Release("Mouse1");
        Roam(avatar, dt);
    }
}

// Switches or reloads, at most one of them per call. nextSwitchAt_ then holds off the next
// decision, so the key is not tapped again while the last action is under way.
void BotBrain::ManageWeapon(PlayerWeapon* weapon, int slots, bool enemyInSight) {
    BotInput* keys = Keys();
    const double now = Time::timeDouble();
    if (!weapon || now < nextSwitchAt_) return;
    const bool knife = weapon->CurrentMode == PlayerWeapon::WeaponType::knife;
    const bool dry = weapon->Ammoleft == 0 && weapon->Clips == 0;
    // Where the mode picks the weapon (no loadout: the gun game) the bot plays what it was given,
    // the knife included, and changes only a dry gun. Elsewhere the mode hands the knife first; a
    // person takes out a gun, and the next one once it is dry.
    GameManager* hub = GameManager::instance();
    const bool modePicks = hub && !hub->AllowLoadout;
    const bool wantsSwitch = (knife && slots > 1 && !modePicks) || (dry && !knife && slots > 1);
    // Running keeps the hands busy: a person slows down to change weapons.
    if (!weapon->isFree()) {
        // Roam does not run until walkUntil_ has passed, which gives the weapon a chance to become
        // free.
        if (wantsSwitch) walkUntil_ = now + 0.4;
        return;
    }
    if (wantsSwitch) {
        keys->Tap("Alpha1");
        nextSwitchAt_ = now + 0.6;
        return;
    }
    // Tops up only out of a fight and below a third of the magazine: with a ClipSize of 30, at 9
    // rounds or fewer.
    if (!enemyInSight && !weapon->isReloading() && weapon->Clips > 0 && weapon->Ammoleft < weapon->ClipSize / 3 && !knife) {
        keys->Tap("R");
        nextSwitchAt_ = now + 0.5;
    }
}

// Walks towards the current waypoint for one frame, choosing a new one on arrival, when stuck or
// when a vehicle is in the way.
void BotBrain::Roam(GameObject& avatar, float dt) {
    BotInput* keys = Keys();
    const double now = Time::timeDouble();
    const Vector3 pos = avatar.transform()->position();
    // On a planned walk: the next grid point a little ahead, reached when near it on the plane and
    // on its level.
    if (!path_.empty()) {
        // A loop, so that several close points can be passed in one frame.
        while (pathIndex_ < path_.size()) {
            const Vector3& p = path_[pathIndex_];
            if (Vector3::Distance({pos.x, 0, pos.z}, {p.x, 0, p.z}) > 1.0f || std::fabs(pos.y - p.y) > 2.0f) break;
            ++pathIndex_;
        }
        if (pathIndex_ >= path_.size()) hasWaypoint_ = false;
    }
    // A straight walk ends within 2 m of the waypoint; a planned one ends when its last point is
    // passed.
    if (!hasWaypoint_ || (path_.empty() && Vector3::Distance({pos.x, 0, pos.z}, {waypoint_.x, 0, waypoint_.z}) < 2.0f))
        PickWaypoint(pos);
    // Aims one point beyond the next, which rounds off corners: at index 3 of 10 it heads for
    // point 4, at index 9 it stays on 9. The target is a copy, so the PickWaypoint calls below may
    // clear path_; the new walk is followed from the next frame.
    const Vector3 target = !path_.empty() && pathIndex_ < path_.size() ? path_[std::min(pathIndex_ + 1, path_.size() - 1)] : waypoint_;
    // Stuck against something: jump, sidestep and try elsewhere.
    if (now >= stuckCheckAt_) {
        // Less than 0.6 m covered between two samples, at least 1.5 seconds apart, counts as
        // stuck. The test of stuckCheckAt_ skips the first sample, when there is no earlier
        // position to compare with.
        if (Vector3::Distance(pos, stuckCheckFrom_) < 0.6f && stuckCheckAt_ > 0) {
            keys->Tap("Space");
            strafe_ = random_.value() < 0.5f ? -1.0f : 1.0f;
            unstickUntil_ = now + 0.8;
            PickWaypoint(pos);
        }
        stuckCheckFrom_ = pos;
        stuckCheckAt_ = now + 1.5;
    }
    // A vehicle on the move: out of its way.
    if (now >= vehicleCheckAt_) {
        vehicleCheckAt_ = now + 0.3;
        // The boxes of parked vehicles count as well, not just those on the move.
        if (PathCrossesHazard(pos, target, VehiclePaths(), 0.5f)) PickWaypoint(pos);
    }
    Look(avatar, EyeOf(avatar)->position(), {target.x, EyeOf(avatar)->position().y, target.z}, dt);
    keys->SetAxis("Vertical", 1.0f);
    keys->SetAxis("Horizontal", now < unstickUntil_ ? strafe_ : 0.0f);
    // Worth running when the target is over 8 m away or more than 12 path points remain; the
    // second test matters because grid points ahead are usually near.
    const bool far = Vector3::Distance(pos, target) > 8.0f || (!path_.empty() && path_.size() - pathIndex_ > 12);
    keys->SetKey("LeftShift", far && now >= unstickUntil_ && now >= walkUntil_);
}

void BotBrain::Engage(GameObject& avatar, const Vector3& eye, float dt) {
    BotInput* keys = Keys();
    const double now = Time::timeDouble();
    GameObject* enemy = enemy_.get();
    if (!enemy) return;
    keys->Release("LeftShift");  // running blocks firing
    const BotSkillProfile& skill = profile();
    const Vector3 chest = ChestOf(*enemy);
    const float dist = Vector3::Distance(chest, eye);
    const float tracked = float(now - enemySeenAt_);
    // The target's motion across the view, and the bot's own: both spoil the aim.
    const Vector3 enemyAt = enemy->transform()->position();
    float across = 0.0f;
    if (tracked > 0.05f && now > enemyLastSeenTime_) {
        const Vector3 v = (enemyAt - enemyLastSeenAt_) / float(now - enemyLastSeenTime_);
        const Vector3 toward = (chest - eye) / std::max(dist, 1e-3f);
        across = (v - toward * Vector3::Dot(v, toward)).magnitude();
    }
    enemyLastSeenAt_ = enemyAt;
    enemyLastSeenTime_ = now;
    float ownSpeed = 0.0f;
    if (auto* move = avatar.GetComponent<PlayerMovementController>())
        if (CharacterController* cc = move->controller.get()) ownSpeed = Vector3{cc->velocity().x, 0, cc->velocity().z}.magnitude();
    if (now >= aimErrorUntil_) {
        aimError_ = DrawAimError(skill, dist, std::min(across, 12.0f), ownSpeed, tracked, random_);
        aimErrorUntil_ = now + random_.Range(0.25f, 0.5f);
    }
    const Vector3 aimPoint = AimPointWithError(eye, chest, aimError_);
    Look(avatar, eye, aimPoint, dt);

    if (now >= strafeUntil_) {
        strafe_ = random_.Range(-1.0f, 1.0f);
        strafeUntil_ = now + random_.Range(0.4f, 1.2f);
    }
    auto* manager = avatar.GetComponent<PlayerWeaponManager>();
    GameObject* held = manager ? manager->CurrentWeaponObject() : nullptr;
    PlayerWeapon* weapon = held ? held->GetComponent<PlayerWeapon>() : nullptr;
    const bool knife = weapon && weapon->CurrentMode == PlayerWeapon::WeaponType::knife;
    const float reach = weapon ? weapon->WeaponRange : 300.0f;
    // How far a person would fire this weapon: its class's sensible range (never past its reach).
    float range = reach;
    if (GameManager* hub = GameManager::instance(); hub && weapon && !knife && weapon->WeaponID >= 0 &&
                                                     size_t(weapon->WeaponID) < hub->AllGameWeapons.size())
        if (const auto& w = hub->AllGameWeapons[size_t(weapon->WeaponID)])
            range = std::min(reach, SensibleRange(w->WeaponType) * skill.rangeFactor);
    if (knife) {
        // A knife only reaches arm's length: run in, weaving less.
        keys->SetAxis("Horizontal", strafe_ * 0.3f);
        keys->SetAxis("Vertical", dist > reach * 0.6f ? 1.0f : 0.0f);
    } else {
        keys->SetAxis("Horizontal", strafe_);
        // Out of range: close in; in range: hold a fighting distance.
        const bool closeIn = dist > std::min(20.0f, range * 0.8f);
        keys->SetAxis("Vertical", closeIn ? 1.0f : (dist < 4.0f ? -0.5f : 0.0f));
    }

    // Shoot once the reaction time has passed and the sights are on the chosen point, within the
    // weapon's sensible range, never with a team-mate in the way, and never at a player still under
    // spawn protection (its shell shows it).
    const Vector3 fwd = EyeOf(avatar)->forward();
    const float off = Vector3::Angle(fwd, aimPoint - eye);
    const float tolerance = std::max(1.0f, std::atan2(0.3f, dist) * Mathf::Rad2Deg);
    PlayerStats* target = enemy->GetComponent<PlayerStats>();
    const bool protectedTarget = target && target->spawnProtectionLeft() > 0.0f;
    const bool shoot = tracked >= reactionSeconds_ && off <= tolerance && dist <= (knife ? reach : range) &&
                       !protectedTarget && !TeamMateInLine(avatar, eye, fwd, std::min(dist, reach));
    PlayerInputManager* im = PlayerInputManager::instance();
    const bool automatic = im && im->IsAuto;
    // At range an automatic weapon climbs: short bursts, and a pause for it to settle.
    const bool bursts = automatic && dist > 12.0f;
    const bool pausing = bursts && now < pauseUntil_;
    if (shoot && automatic && !pausing) {
        if (!firing_) {
            keys->Press("Mouse0"), firing_ = true, ++shotsPressed_;
            burstUntil_ = now + skill.burstSeconds * random_.Range(0.7f, 1.3f);
        } else if (bursts && now >= burstUntil_) {
            keys->Release("Mouse0"), firing_ = false;
            pauseUntil_ = now + skill.burstPauseSeconds * random_.Range(0.7f, 1.3f);
        }
    } else {
        if (firing_) keys->Release("Mouse0"), firing_ = false;
        if (shoot && !automatic && now >= nextTapAt_) {
            keys->Tap("Mouse0");
            ++shotsPressed_;
            nextTapAt_ = now + random_.Range(0.12f, 0.25f) / std::max(0.5f, skill.rangeFactor);
        }
    }
}

}  // namespace ft

// AvatarFixture.h -- a room with two clients: the owner's avatar on real physics, and an observer
// whose copy of the avatar records the calls that reach it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/BotInput.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerInputManager.h"
#include "game/player/PlayerInteractables.h"
#include "game/player/PlayerMovementController.h"
#include "game/player/PlayerStats.h"
#include "net/NetClient.h"
#include "net/NetView.h"
#include "support/NetHarness.h"

namespace ft::test {

// Stands in for the avatar's health component: records the calls the avatar's view receives.
class CallProbe : public Component {
public:
    // One recorded call. The attacker is kept as a number, not as a pointer, so a record can still
    // be read after that player has left.
    struct Damage {
        int32_t dmg;
        std::string source;
        int32_t attacker;  // actor number, 0 when unknown
        float dmgmod;
        bool selfInflicted;
    };
    struct Effect {
        int32_t id;
        Vector3 position, direction;
    };
    // The strings are the names under which a call finds its method, so they must stay equal to
    // those the calling code uses.
    CallProbe() {
        Expose("ApplyPlayerDamage", &CallProbe::ApplyPlayerDamage);
        Expose("PlayFootstepSoundNetwork", &CallProbe::PlayFootstepSoundNetwork);
        Expose("PlayFXAtPosition", &CallProbe::PlayFXAtPosition);
    }
    void ApplyPlayerDamage(int32_t dmg, std::string source, NetPlayer* attacker, float dmgmod, bool self) {
        damage.push_back({dmg, std::move(source), attacker ? attacker->actorNumber() : 0, dmgmod, self});
    }
    void PlayFootstepSoundNetwork(std::string type) { footsteps.push_back(std::move(type)); }
    void PlayFXAtPosition(int32_t id, Vector3 p, Vector3 d) { effects.push_back({id, p, d}); }

    std::vector<Damage> damage;
    std::vector<std::string> footsteps;
    std::vector<Effect> effects;
};

// Counts the engine messages a vehicle's root receives and answers the hint questions.
class FakeVehicle : public Component, public EnterableVehicle {
public:
    // The request to enter arrives as a message by name and has to be exposed; the hint questions
    // come through the EnterableVehicle interface and need no entry here.
    FakeVehicle() { Expose("OnPlayerVehicleEnterRequest", &FakeVehicle::OnPlayerVehicleEnterRequest); }
    void OnPlayerVehicleEnterRequest() { ++requests; }
    bool IsVehicleFullCheck() override { return full; }
    bool canEnterNow() const override { return canEnter; }
    std::string VehicleEnterHint() const override { return "Press F to enter"; }
    // Set by the tests. The defaults describe a vehicle with a free seat that can be entered.
    bool full = false, canEnter = true;
    int requests = 0;
};

// Builds the smallest setup in which the movement and interaction code runs for real: two clients
// in one room, each with a hub, and the avatar on both. The owner has physics, input and the full
// set of components; the observer has only a view and a probe. SetUp connects both and waits until
// they see each other, and only then builds the objects. Tests add floors and volumes, write the
// input fields, step frames and read the owner's avatar or the calls recorded in `local` and
// `remote`.
class AvatarFixture : public ::testing::Test {
protected:
    static constexpr int32_t kHubView = 1;
    // Both clients give their copy of the avatar this id, which is how a call made on one finds
    // its counterpart on the other; the hub's id works the same way.
    static constexpr int32_t kAvatarView = 501;
    // 0.9 + 0.08 puts the centre 0.98 above the floor. The 0.9 is half of the height of 1.8 set in
    // BuildAvatar, so the two must change together.
    static constexpr float kRestAboveFloor = 0.9f + 0.08f;  // half the standing height plus skin

    template <class F>
    auto In(Context& c, F&& f) {
        // Makes `c` the current context for as long as `f` runs; code that asks for the current
        // context would otherwise act on another client.
        ContextScope s(c);
        return f();
    }

    void SetUp() override {
        h.frameMs = 20;  // one physics step per frame
        owner = &h.AddClient("owner");
        observer = &h.AddClient("observer");
        // Only the owner simulates physics; nothing moves the observer's copy, which is there to
        // receive calls.
        owner->AddSubsystem<PhysicsWorld>();
        bot = &owner->AddSubsystem<Input>().UseSource<BotInput>();
        ASSERT_TRUE(h.ConnectToLobby(*owner, "1.0", "Owner"));
        ASSERT_TRUE(h.ConnectToLobby(*observer, "1.0", "Observer"));
        In(*owner, [&] { return h.client(*owner).CreateRoom("room"); });
        ASSERT_TRUE(h.RunUntil([&] { return h.client(*owner).inRoom(); }));
        In(*observer, [&] { return h.client(*observer).JoinRoom("room"); });
        // Both sides are checked: the observer is in, and the owner's list holds two players, so
        // the owner already knows of a receiver when the first call is sent.
        ASSERT_TRUE(h.RunUntil([&] { return h.client(*observer).inRoom() && h.client(*owner).playerList().size() == 2; }));

        In(*owner, [&] {
            GameObject* im = owner->CreateObject("Input");
            // Samples nothing while the hub's match is not active: the tests write its fields.
            input = im->AddComponent<PlayerInputManager>();
            hub = MakeHub(*owner);
            BuildAvatar();
            return 0;
        });
        In(*observer, [&] {
            observerHub = MakeHub(*observer);
            GameObject* g = Inactive(*observer, "Player");
            g->AddComponent<NetView>()->viewId = kAvatarView;
            remote = g->AddComponent<CallProbe>();
            g->SetActive(true);
            return 0;
        });
    }

    // Hands out the object switched off, so the caller can add components and fill in their
    // fields, such as the view id, before they start to work. The caller has to activate it.
    static GameObject* Inactive(Context& c, const std::string& name, Transform* parent = nullptr) {
        GameObject* g = c.CreateObject(name, parent);
        g->SetActive(false);
        return g;
    }

    // The hub is marked alive by hand, as no player is spawned through it here.
    static GameManager* MakeHub(Context& c) {
        GameObject* g = Inactive(c, "GameManager");
        g->AddComponent<NetView>()->viewId = kHubView;
        GameManager* gm = g->AddComponent<GameManager>();
        gm->IsAlive = true;
        g->SetActive(true);
        return gm;
    }

    // Parameters without any states: enough for the movement code to write its values and for a
    // test to read them back.
    static AnimatorControllerPtr MovementParameters() {
        auto c = std::make_shared<AnimatorController>();
        for (const char* b : {"Grounded", "Jump", "Crouched", "Sprinting"}) c->AddBool(b);
        c->AddFloat("Vertical");
        c->AddFloat("Horizontal");
        return c;
    }

    // Puts the avatar together while it is inactive and activates it in the last line, so the
    // movement and interaction components find every reference already set. A new component or
    // reference belongs before that line.
    void BuildAvatar() {
        GameObject* g = Inactive(*owner, "Player");
        g->SetTag("Player");
        g->transform()->SetPosition(spawnAt);
        cc = g->AddComponent<CharacterController>();
        cc->height = 1.8f;
        cc->radius = 0.4f;
        g->AddComponent<NetView>()->viewId = kAvatarView;
        local = g->AddComponent<CallProbe>();

        // The pivot holds the weapon holder, which holds the camera, so leaning the pivot carries
        // both along.
        Transform* lean = owner->CreateObject("LeanPivot", g->transform())->transform();
        Transform* holder = owner->CreateObject("WeaponHolder", lean)->transform();
        Transform* camera = owner->CreateObject("Camera", holder)->transform();
        GameObject* legs = owner->CreateObject("Legs", g->transform());
        legs->SetActive(false);
        legsAnimator = owner->CreateObject("LegsRig", g->transform())->AddComponent<Animator>();
        legsAnimator->SetController(MovementParameters());
        cameraAnimation = camera->gameObject()->AddComponent<Animation>();
        // With automatic play off, a clip that is playing was started by the code under test. The
        // two audio sources below are treated the same way.
        cameraAnimation->playAutomatically = false;
        cameraAnimation->AddClip(MakeClip("CameraLand", 0.5f));
        cameraAnimation->AddClip(MakeClip("CameraRun", 0.5f));

        // The sound settings live on the health component; kept on an inactive object so only its
        // fields are used here (the probe stands in for its calls).
        GameObject* statsObject = Inactive(*owner, "Stats");
        stats = statsObject->AddComponent<PlayerStats>();
        footSource = owner->CreateObject("Feet", g->transform())->AddComponent<AudioSource>();
        gearSource = owner->CreateObject("Gear", g->transform())->AddComponent<AudioSource>();
        footSource->playOnAwake = gearSource->playOnAwake = false;
        stats->FootstepAudiosource = footSource;
        stats->PlayerGearAudioSource = gearSource;
        stats->FootstepSounds = {Tone("step", 0.05f)};
        stats->PlayerWaterWadeSound = Tone("wade", 0.05f);
        stats->GearPlayerLandSound = Tone("land", 1.0f);
        stats->PlayerSprintBreathSounds = {Tone("breath", 0.05f)};

        move = g->AddComponent<PlayerMovementController>();
        move->controller = cc;
        move->PlayerWeaponHolder = holder;
        move->PlayerCamera = camera;
        move->LeaningPivotTransform = lean;
        move->PlayerLegs = legs;
        move->PlayerLegsAnimator = legsAnimator;
        move->PlayerStatistics = stats;
        move->PlayerVarnetView = g->GetComponent<NetView>();
        move->PlayerCameraAnimationComponent = cameraAnimation;
        // Must equal the names of the clips added to the camera's animation above, or they would
        // not be found.
        move->PlayerCameraLand = "CameraLand";
        move->PlayerCameraRun = "CameraRun";

        interact = g->AddComponent<PlayerInteractables>();
        interact->PlayerVarnetView = g->GetComponent<NetView>();
        avatar = g;
        g->SetActive(true);
    }

    // A mono clip of one constant level at 8000 samples a second: 0.05 s gives 400 samples, 1 s
    // gives 8000.
    static AudioClipPtr Tone(const std::string& name, float seconds, float level = 0.25f) {
        return AudioClip::Create(name, 1, 8000, std::vector<float>(size_t(8000 * seconds), level));
    }

    // A floor whose top face is y = top.
    BoxCollider* Floor(float top = 0.0f, const Vector3& size = {200, 1, 200}, const Vector3& at = {}) {
        // The box is placed by its centre, so it goes down by half its thickness: with top 0 and a
        // height of 1 the centre is at -0.5. `at` moves the whole floor, and its y is added to
        // `top`.
        return In(*owner, [&] {
            GameObject* g = owner->CreateObject("Floor");
            g->transform()->SetPosition(at + Vector3{0, top - size.y * 0.5f, 0});
            return g->AddComponent<BoxCollider>(size);
        });
    }
    // A trigger volume with `T` on it; tag as given.
    template <class T>
    T* Volume(const std::string& name, const Vector3& center, const Vector3& size, const std::string& tag = "Untagged") {
        // Here `center` is the middle of the box, unlike the floor's top. The component under test
        // is added last, when the trigger is already set up.
        return In(*owner, [&] {
            GameObject* g = owner->CreateObject(name);
            g->SetTag(tag);
            g->transform()->SetPosition(center);
            g->AddComponent<BoxCollider>(size)->SetTrigger(true);
            return g->AddComponent<T>();
        });
    }

    void Step(int frames = 1) { h.Step(frames); }
    bool RunUntil(const std::function<bool()>& done, int maxFrames = 300) { return h.RunUntil(done, maxFrames); }
    Vector3 Position() const { return avatar->transform()->position(); }
    // Sets the position directly instead of moving the controller there, so nothing on the way can
    // stop the avatar.
    void Teleport(const Vector3& p) {
        In(*owner, [&] {
            avatar->transform()->SetPosition(p);
            return 0;
        });
    }
    // Time is read in the owner's context, so compare it only with other times taken from that
    // client.
    float Now() { return In(*owner, [] { return Time::time(); }); }
    int ownerActor() { return h.client(*owner).localPlayer()->actorNumber(); }

    Vector3 spawnAt{0, kRestAboveFloor, 0};  // where the avatar appears (set before SetUp)
    NetHarness h;
    Context* owner = nullptr;
    Context* observer = nullptr;
    BotInput* bot = nullptr;
    PlayerInputManager* input = nullptr;
    GameManager* hub = nullptr;
    GameManager* observerHub = nullptr;
    GameObject* avatar = nullptr;
    CharacterController* cc = nullptr;
    PlayerMovementController* move = nullptr;
    PlayerInteractables* interact = nullptr;
    PlayerStats* stats = nullptr;
    Animator* legsAnimator = nullptr;
    Animation* cameraAnimation = nullptr;
    AudioSource* footSource = nullptr;
    AudioSource* gearSource = nullptr;
    CallProbe* local = nullptr;   // the owner's copy of the avatar
    CallProbe* remote = nullptr;  // the observer's copy
};

}  // namespace ft::test

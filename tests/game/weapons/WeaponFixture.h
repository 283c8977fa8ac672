// WeaponFixture.h -- a shooter and an observer in one room: the shooter's avatar with a weapon
// manager and a first-person rig on real physics, a target avatar to shoot at, and probes that
// record the third-person and damage calls each side receives.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/input/BotInput.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/SphereCollider.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "game/economy/Inventory.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerInputManager.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/player/PlayerStats.h"
#include "game/ui/InGameUI.h"
#include "game/weapons/PlayerWeapon.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "game/match/Weapon.h"
#include "net/NetClient.h"
#include "net/NetView.h"
#include "support/NetHarness.h"

namespace ft::test {

// Records the calls an avatar's view receives.
class AvatarProbe : public Component {
public:
    // One SetThirdPersonWeapon call. The skin id is kept even when haveSkin is false, because the
    // sender still passes one.
    struct Equip {
        int32_t id;
        bool haveSkin;
        int32_t skin;
    };
    // One ApplyPlayerDamage call with its values as received, before any use of the factor.
    struct Damage {
        int32_t dmg;
        std::string source;
        int32_t attacker;
        float factor;
        bool self;
    };
    // Calls arrive by name, so these strings must stay the same as the names the weapon code
    // sends; a renamed one would leave its record empty.
    AvatarProbe() {
        Expose("SetThirdPersonWeapon", &AvatarProbe::SetThirdPersonWeapon);
        Expose("ThirdPersonFireWeapon", &AvatarProbe::ThirdPersonFireWeapon);
        Expose("ThirdPersonReload", &AvatarProbe::ThirdPersonReload);
        Expose("FinishReload", &AvatarProbe::FinishReload);
        Expose("ThirdPersonStopWeapon", &AvatarProbe::ThirdPersonStopWeapon);
        Expose("ApplyPlayerDamage", &AvatarProbe::ApplyPlayerDamage);
    }
    void SetThirdPersonWeapon(int32_t id, bool skin, int32_t skinId) { equips.push_back({id, skin, skinId}); }
    // Each call adds one count and one string, so fires and shots.size() stay equal, also for a
    // call with an empty string.
    void ThirdPersonFireWeapon(std::string landings) {
        ++fires;
        shots.push_back(std::move(landings));
    }
    void ThirdPersonReload() { ++reloads; }
    void FinishReload() { ++finishes; }
    void ThirdPersonStopWeapon() { ++stops; }
    // Stores the attacker's actor number instead of the pointer, so the record does not depend on
    // how long the player object lives. A null attacker is recorded as 0.
    void ApplyPlayerDamage(int32_t dmg, std::string source, NetPlayer* attacker, float factor, bool self) {
        damage.push_back({dmg, std::move(source), attacker ? attacker->actorNumber() : 0, factor, self});
    }
    // Kept in order of arrival and never cleared by the probe, so a test that expects one more
    // call compares against the earlier size.
    std::vector<Equip> equips;
    std::vector<Damage> damage;
    std::vector<std::string> shots;  // each fire call's landings as sent
    int fires = 0, reloads = 0, finishes = 0, stops = 0;
};

// Test weapon templates: a muzzle on the object, short clips, impact effects that are plain markers.
inline void RegisterTestTemplates() {
    // SetUp calls this for each test, but the registration outlives a test, so the flag lets the
    // body run once per process.
    static bool done = false;
    if (done) return;
    done = true;
    // The builders do nothing: an effect is a bare object, enough to find out which surface was
    // chosen.
    for (const char* name : {"T_Concrete", "T_Metal", "T_Flesh", "T_Wood", "T_Sand", "T_Water"})
        TemplateRegistry::Register(name, [](GameObject&) {});
    // The lambda runs for each instantiated weapon, so every copy has its own components and clips
    // and can be tuned without touching the others.
    TemplateRegistry::Register("T_Weapon", [](GameObject& root) {
        auto* w = root.AddComponent<PlayerWeapon>();
        w->WeaponName = "Tester";
        w->FirstModeFireRate = 0.1f;
        w->SecondModeFireRate = 0.3f;
        w->WeaponRange = 100.0f;
        w->WeaponImpactForce = 10.0f;
        w->RecoilRotation = {-2, 1, 0};
        w->RecoilKickback = {0.01f, 0.01f, -0.05f};
        w->ConcreteImpact = Template("T_Concrete");
        w->MetalImpact = Template("T_Metal");
        w->FleshImpact = Template("T_Flesh");
        w->WoodImpact = Template("T_Wood");
        w->SandImpact = Template("T_Sand");
        w->WaterImpact = Template("T_Water");
        // Both modes fire from the same transform at the weapon's origin, so switching mode does
        // not shift the start of a shot.
        GameObject* muzzle = GameObject::Create("Muzzle", root.transform());
        w->FirstModeBarrel = w->SecondModeBarrel = muzzle->transform();
        auto* anim = root.AddComponent<Animation>();
        // At 20 ms a frame the draw lasts 10 frames, the reload 50 and the switch 15. Waits in the
        // tests are counted from these lengths, so changing one means checking those waits.
        w->WeaponDrawAnimation = MakeClip("T_Draw", 0.2f);
        w->WeaponReloadAnimation = MakeClip("T_Reload", 1.0f);
        w->WeaponFireAnimation = MakeClip("T_Fire", 0.05f);
        w->WeaponFireSecondaryAnimation = MakeClip("T_Fire2", 0.05f);
        w->WeaponSwitchAnimation = MakeClip("T_Switch", 0.3f);
        w->WeaponPrimaryIdleAnimation = MakeClip("T_Idle", 1.0f, WrapMode::Loop);
        w->WeaponSecondaryIdleAnimation = MakeClip("T_Idle2", 1.0f, WrapMode::Loop);
        // Every clip has to be added to the component before it can be played by name.
        for (auto& c : {w->WeaponDrawAnimation, w->WeaponReloadAnimation, w->WeaponFireAnimation, w->WeaponFireSecondaryAnimation,
                        w->WeaponSwitchAnimation, w->WeaponPrimaryIdleAnimation, w->WeaponSecondaryIdleAnimation})
            anim->AddClip(c);
        anim->clip = w->WeaponDrawAnimation;
        w->WeaponAnimationComponent = anim;
        // 800 samples at 8000 per second last 0.1 s. The constant level of 0.5 makes the captured
        // peak depend on volume alone, not on which part of the sound was caught.
        w->WeaponDrawSound = AudioClip::Create("T_DrawSound", 1, 8000, std::vector<float>(800, 0.5f));
    });
}

// Two clients run in one process, each with its own context. SetUp joins them to one room and
// builds the objects; tests then change state inside Shooter, advance both sides with Frames or
// Until, and read the probes. Setting a field has no effect on the other client until frames have
// run.
class WeaponFixture : public ::testing::Test {
protected:
    // Objects in different contexts that stand for the same avatar share a view id; that is how a
    // call sent on the shooter's view finds the observer's probe.
    static constexpr int32_t kShooterView = 501;
    static constexpr int32_t kTargetView = 502;
    // Seconds per frame; must agree with the harness's frameMs of 20 set in SetUp.
    static constexpr float dt = 0.02f;

    // Makes the given context current only while f runs. The result is evaluated before the scope
    // ends, so work that needs the context belongs inside f, not on the returned value.
    template <class F>
    auto In(Context& c, F&& f) {
        ContextScope s(c);
        return f();
    }
    template <class F>
    auto Shooter(F&& f) { return In(*shooter, std::forward<F>(f)); }

    // The order matters: data path and templates first, then clients and subsystems, then the
    // room, and the avatars last, so that views are created with both clients already connected.
    void SetUp() override {
        // The directory carries the test's name, so tests with different names do not share files.
        // It is emptied first because an aborted run may have left something behind.
        root_ = std::filesystem::temp_directory_path() /
                ("ft-weapons-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(root_);
        Paths::SetRootOverride(root_.string());
        RegisterTestTemplates();
        h.frameMs = 20;
        shooter = &h.AddClient("shooter");
        observer = &h.AddClient("observer");
        shooter->AddSubsystem<PhysicsWorld>();
        observer->AddSubsystem<PhysicsWorld>();
        // The capture backend keeps the mixed samples in memory, which lets tests measure
        // loudness.
        audio = &shooter->AddSubsystem<AudioSystem>(AudioSettings(AudioBackendKind::Capture));
        bot = &shooter->AddSubsystem<Input>().UseSource<BotInput>();
        ASSERT_TRUE(h.ConnectToLobby(*shooter, "1.0", "Shooter"));
        ASSERT_TRUE(h.ConnectToLobby(*observer, "1.0", "Observer"));
        In(*shooter, [&] { return h.client(*shooter).CreateRoom("room"); });
        // Creating and joining a room take several frames of messages, so each is followed by a
        // wait before the next step relies on it.
        ASSERT_TRUE(h.RunUntil([&] { return h.client(*shooter).inRoom(); }));
        In(*observer, [&] { return h.client(*observer).JoinRoom("room"); });
        // Waits for both views of the room: the observer must be in, and the shooter must list two
        // players, before anything is sent between them.
        ASSERT_TRUE(h.RunUntil([&] { return h.client(*observer).inRoom() && h.client(*shooter).playerList().size() == 2; }));
        Shooter([&] {
            input = shooter->CreateObject("Input")->AddComponent<PlayerInputManager>();
            hub = MakeHub(*shooter);
            hub->IsAlive = true;
            // Ids 0 to 10 all use the same template. The list has to reach 10, the entry given as
            // the start weapon.
            for (int i = 0; i < 11; ++i) {
                auto w = std::make_shared<Weapon>();
                w->WeaponName = "W" + std::to_string(i);
                w->FirstPersonTemplate = Template("T_Weapon");
                hub->AllGameWeapons.push_back(w);
            }
            hub->AllGameWeapons[3] = nullptr;  // an empty entry
            // Entry 7 exists but is refused, so a refusal can be told apart from the empty entry
            // 3.
            hub->NotAllowedWeapons = {7};
            GameObject* invObject = shooter->CreateObject("Inventory");
            inventory = invObject->AddComponent<Inventory>();
            // In each skin the third value is the weapon and the last the skin id: skin 1 belongs
            // to weapon 2, and skin 0 to weapon 0.
            inventory->skins = {Skin{nullptr, "Default", 0, nullptr, 0}, Skin{nullptr, "Red", 2, nullptr, 1}};
            // The HUD parts the weapons write: hit marker, crosshair and the weapon texts.
            GameObject* hud = shooter->CreateObject("HUD");
            // Inactive until all parts are assigned, so InGameUI does not wake up with empty
            // references.
            hud->SetActive(false);
            ui = hud->AddComponent<InGameUI>();
            ui->Hitmarker = shooter->CreateObject("Hitmarker", hud->transform())->AddComponent<Image>();
            // Starts fully transparent, so a visible marker later can only come from a hit.
            ui->Hitmarker->color.a = 0.0f;
            ui->Crosshair = shooter->CreateObject("Crosshair", hud->transform());
            ui->WeaponNameText = shooter->CreateObject("Name", hud->transform())->AddComponent<Text>();
            ui->WeaponCurrentMagazineAmmoText = shooter->CreateObject("Ammo", hud->transform())->AddComponent<Text>();
            ui->WeaponReserveClipsText = shooter->CreateObject("Clips", hud->transform())->AddComponent<Text>();
            hud->SetActive(true);
            BuildShooter();
            BuildTarget();
            return 0;
        });
        // The observer's copy has only a view and a probe. It shows what was sent over the
        // network, without a weapon manager that could act on it.
        In(*observer, [&] {
            GameObject* g = observer->CreateObject("Shooter");
            g->SetActive(false);
            g->AddComponent<NetView>()->viewId = kShooterView;
            remote = g->AddComponent<AvatarProbe>();
            g->SetActive(true);
            return 0;
        });
        // Two frames let the new objects on both sides start before the test body touches them.
        h.Step(2);
    }
    // The harness and its contexts still exist at this point, since members are destroyed only
    // after TearDown.
    void TearDown() override {
        Paths::SetRootOverride("");
        std::filesystem::remove_all(root_);
    }

    // The view gets its id while the object is inactive, so the id is in place when the components
    // wake. The passed context should be the current one, as it is in SetUp.
    static GameManager* MakeHub(Context& c) {
        GameObject* g = c.CreateObject("GameManager");
        g->SetActive(false);
        g->AddComponent<NetView>()->viewId = 1;
        GameManager* gm = g->AddComponent<GameManager>();
        g->SetActive(true);
        return gm;
    }

    // The shooter at the origin facing +Z: root -> camera -> recoil holder -> weapon holder.
    void BuildShooter() {
        GameObject* g = shooter->CreateObject("Shooter");
        // Stays inactive to the end of the function; the manager must not wake before its holder,
        // audio source, animator and view are set.
        g->SetActive(false);
        g->AddComponent<NetView>()->viewId = kShooterView;
        local = g->AddComponent<AvatarProbe>();
        GameObject* cam = shooter->CreateObject("Camera", g->transform());
        camera = cam->AddComponent<Camera>();
        camera->fieldOfView = 65.0f;
        GameObject* recoil = shooter->CreateObject("Recoil", cam->transform());
        GameObject* holder = shooter->CreateObject("Holder", recoil->transform());
        drawSource = holder->AddComponent<AudioSource>();
        drawSource->playOnAwake = false;
        GameObject* animObject = shooter->CreateObject("Bob", g->transform());
        movementAnimator = animObject->AddComponent<Animator>();
        // A controller with the parameter and layers by name but no motion: enough for values to
        // be written and read back.
        auto controller = std::make_shared<AnimatorController>();
        controller->AddFloat("Movement");
        controller->AddLayer("Rifle");
        controller->AddLayer("Pistol");
        movementAnimator->SetController(controller);
        manager = g->AddComponent<PlayerWeaponManager>();
        manager->SetEnabled(false);  // as in the avatar template; tests drive it directly
        // One transform serves as both parent and offset, so a given weapon is a direct child of
        // the holder.
        manager->WeaponHolder = holder->transform();
        manager->WeaponOffsetTransform = holder->transform();
        manager->WeaponRecoilHolder = recoil->transform();
        manager->WeaponAudioSource = drawSource;
        manager->WeaponMovementAnimator = movementAnimator;
        manager->PlayerVarnetView = g->GetComponent<NetView>();
        shooterRoot = g;
        g->SetActive(true);
    }

    // Another avatar 10 m ahead: a hit box with a factor of 2 and a splash box.
    void BuildTarget() {
        GameObject* g = shooter->CreateObject("Target");
        // Inactive until the view id and the stats' reference to the view are set.
        g->SetActive(false);
        g->transform()->SetPosition({0, 0, 10});
        auto* view = g->AddComponent<NetView>();
        view->viewId = kTargetView;
        targetStats = g->AddComponent<PlayerStats>();
        targetStats->PlayerVarnetView = view;
        // Sits on the same object as the view, so damage calls sent to the target are recorded
        // here.
        target = g->AddComponent<AvatarProbe>();
        GameObject* box = shooter->CreateObject("Hitbox", g->transform());
        box->SetTag("PlayerHitbox");
        box->AddComponent<BoxCollider>(Vector3{1, 2, 0.5f});
        box->AddComponent<PlayerBodyPartMultiplier>()->DamageModifier = 2.0f;
        GameObject* splash = shooter->CreateObject("Splash", g->transform());
        splash->SetTag("PlayerSplashHitbox");
        // A trigger around the body, as on the avatars: reaching out past the hit box, and no obstacle to bullets.
        splash->AddComponent<SphereCollider>(0.5f)->SetTrigger(true);
        targetRoot = g;
        g->SetActive(true);
    }

    // Gives weapon `id`, lets `tune` change its template values, equips its slot and waits out the draw.
    PlayerWeapon* Arm(int id = 0, const std::function<void(PlayerWeapon&)>& tune = {}) {
        // The id must be one that GiveWeapon accepts. With a refused one, such as 3 or 7, nothing
        // is added and back() would not be the requested weapon.
        PlayerWeapon* w = Shooter([&] {
            manager->GiveWeapon(id);
            GameObject* obj = manager->PlayerInventory.back().get();
            PlayerWeapon* pw = obj->GetComponent<PlayerWeapon>();
            // Tuning comes between giving and equipping, while the weapon is still inactive, so
            // changed values are there when it first becomes active.
            if (tune) tune(*pw);
            // The new weapon is in the last slot: index 0 after the first call, 1 after the
            // second.
            manager->EquipWeapon(int(manager->PlayerInventory.size()) - 1);
            return pw;
        });
        // 15 frames are 0.3 s, which leaves a margin of five frames after the draw.
        h.Step(15);  // past the 0.2 s draw
        return w;
    }

    void Frames(int n) { h.Step(n); }
    // Runs frames until `done` or `max` frames; the shooter's context is current inside `done`.
    bool Until(const std::function<bool()>& done, int max = 300) {
        // The default limit of 300 frames is 6 s of game time. The result is false when the
        // condition was not met in time, so callers should check it.
        return h.RunUntil([&] { return Shooter(done); }, max);
    }

    NetHarness h;
    std::filesystem::path root_;
    // The pointers from here on do not own their objects. They are null until SetUp fills them,
    // and the fixture never deletes through them.
    Context* shooter = nullptr;
    Context* observer = nullptr;
    BotInput* bot = nullptr;
    AudioSystem* audio = nullptr;  // captures the shooter's mix
    PlayerInputManager* input = nullptr;
    GameManager* hub = nullptr;
    InGameUI* ui = nullptr;
    Inventory* inventory = nullptr;
    GameObject* shooterRoot = nullptr;
    GameObject* targetRoot = nullptr;
    PlayerWeaponManager* manager = nullptr;
    Camera* camera = nullptr;
    AudioSource* drawSource = nullptr;
    Animator* movementAnimator = nullptr;
    // Three recorders: local is on the shooter's own avatar, remote on the observer's copy of it,
    // and target on the avatar being shot at in the shooter's context.
    AvatarProbe* local = nullptr;
    AvatarProbe* remote = nullptr;
    AvatarProbe* target = nullptr;
    PlayerStats* targetStats = nullptr;
};

}  // namespace ft::test

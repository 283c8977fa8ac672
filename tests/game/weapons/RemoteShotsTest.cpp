// Across clients with the real avatars and weapons: what the others see of a shot. Their copy of the
// shooter draws its tracer to where the shot landed and the impact shows there, a blood mark on the
// spot of the body part hit; fire calls from anyone but the owner, malformed ones and floods are
// refused or bounded.
#include <gtest/gtest.h>

#include <string_view>

#include "content/weapons/WeaponContent.h"
#include "engine/core/Log.h"
#include "engine/input/BotInput.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/match/MatchFixture.h"
#include "OpenLane.h"
#include "game/player/PlayerStats.h"
#include "game/player/PlayerThirdPersonController.h"
#include "game/player/ShotLandings.h"
#include "game/weapons/HitParticleBehaviour.h"
#include "game/weapons/PlayerWeapon.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "net/NetView.h"

namespace ft::test {
namespace {

class RemoteShots : public MatchFixture {
protected:
    // Alice shoots, Bob is shot at, Carol watches; each sees the others' avatars and Alice's rifle.
    void SetUpMatch() {
        a = &AddPlayer("a", "Alice");
        b = &AddPlayer("b", "Bob");
        c = &AddPlayer("c", "Carol");
        for (Context* x : {a, b, c}) x->AddSubsystem<PhysicsWorld>();
        keys = In(*a, [&] { return &a->Get<Input>().UseSource<BotInput>(); });
        CreateDeathmatch(*a, "Shots", 5.0f);
        JoinByName(*b, "Shots");
        JoinByName(*c, "Shots");
        for (Context* x : {a, b, c}) In(*x, [&] { Hub(*x).SpawnPlayer("none"); return 0; });
        ASSERT_TRUE(h.RunUntil([&] {
            for (Context* on : {a, b, c})
                for (Context* who : {a, b, c})
                    if (!AvatarOf(*on, *who)) return false;
            return true;
        }));
        ASSERT_TRUE(WaitOutSpawnProtection());
        PlayerWeaponManager* manager = AvatarOf(*a, *a)->gameObject()->GetComponent<PlayerWeaponManager>();
        ASSERT_TRUE(h.RunUntil([&] { return manager->PlayerInventory.size() == 3 && manager->CurrentWeaponObject(); }, 60));
        rifle = manager->CurrentWeaponObject()->GetComponent<PlayerWeapon>();
        ASSERT_TRUE(h.RunUntil([&] {
            for (Context* on : {b, c})
                if (!AliceOn(*on)->ThirdPersonWorldWeapon.get()) return false;
            return true;
        }, 60));
        h.Step(30);  // past the draw
        // The muzzle on an object of its own that the test turns.
        In(*a, [&] {
            GameObject* aim = a->CreateObject("Aim", rifle->transform());
            aim->transform()->SetPosition(rifle->FirstModeBarrel->position());
            rifle->Weaponbarrel = aim->transform();
            return 0;
        });
    }

    PlayerStats* AvatarOf(Context& on, Context& owner) {
        int32_t actor = Net(owner).localPlayer()->actorNumber();
        for (PlayerStats* s : on.FindObjectsOfType<PlayerStats>())
            if (NetView* v = s->PlayerVarnetView.get(); v && v->ownerActor() == actor && s->isAlive) return s;
        return nullptr;
    }
    PlayerThirdPersonController* AliceOn(Context& on) { return AvatarOf(on, *a)->PlayerThirdPersonController.get(); }

    // One trigger pull of a frame.
    void Fire() {
        const int ammo = rifle->Ammoleft;
        keys->Press("Mouse0");
        h.RunUntil([&] { return rifle->Ammoleft < ammo; }, 10);
        keys->Release("Mouse0");
        EXPECT_EQ(rifle->Ammoleft, ammo - 1) << "one shot";
    }

    // Impact effects present on a client, newest last.
    static std::vector<GameObject*> Impacts(Context& on, std::string_view kind = "Impact_") {
        std::vector<GameObject*> out;
        for (HitParticleBehaviour* p : on.FindObjectsOfType<HitParticleBehaviour>())
            if (p->gameObject()->name().starts_with(kind)) out.push_back(p->gameObject());
        return out;
    }
    // Where each tracer on a client runs to.
    std::vector<Vector3> TracerEnds(Context& on) {
        return In(on, [&] {
            std::vector<Vector3> ends;
            for (GameObject* g : on.AllObjects())
                if (g->alive() && g->name() == "BulletTracer")
                    ends.push_back(g->transform()->position() + g->transform()->forward() * weaponcontent::TracerLength(*g));
            return ends;
        });
    }

    // Sends a fire call with `landings` on `from`'s copy of Alice's avatar.
    void SendFire(Context& from, const std::string& landings, int times = 1) {
        In(from, [&] {
            NetView* view = AliceOn(from)->ThirdPersonVarnetView.get();
            for (int i = 0; i < times; ++i) view->RPC("ThirdPersonFireWeapon", RpcTarget::Others, landings);
            return 0;
        });
    }

    Context* a = nullptr;
    Context* b = nullptr;
    Context* c = nullptr;
    BotInput* keys = nullptr;
    PlayerWeapon* rifle = nullptr;
};

TEST_F(RemoteShots, TheOthersSeeTheTracerAndImpactWhereTheShotLandedAndBloodOnThePartHit) {
    SetUpMatch();
    // Somewhere open for Alice with Bob 5 m ahead (Carol stays where she came in).
    const Vector3 spot = In(*a, [] { return OpenLaneStart(); });
    In(*a, [&] { PlaceFacing(*AvatarOf(*a, *a), spot); return 0; });  // facing Bob
    In(*b, [&] { AvatarOf(*b, *b)->transform()->SetPosition(spot + Vector3{0, 0, 5}); return 0; });
    h.Step(30);

    // A rifle bullet at a wall 20-120 m off to one side.
    const bool aimed = In(*a, [&] {
        Physics::SyncTransforms();
        Transform* barrel = rifle->Weaponbarrel.get();
        for (float yaw = 60; yaw <= 300; yaw += 10) {
            const Vector3 dir = Quaternion::Euler(0, yaw, 0) * Vector3::forward();
            RaycastHit hit;
            if (Physics::Raycast(barrel->position(), dir, 200.0f, rifle->WeaponLayerMask, hit, QueryTriggerInteraction::Ignore) &&
                hit.distance > 20 && hit.distance < 120) {
                const std::string& tag = hit.collider->gameObject()->tag();
                if (tag == "Untagged" || tag == "Concrete" || tag == "Metal" || tag == "Wood" || tag == "Sand") {
                    barrel->SetRotation(Quaternion::LookRotation(dir));
                    return true;
                }
            }
        }
        return false;
    });
    ASSERT_TRUE(aimed) << "no wall in sight on this map";
    const size_t before = Impacts(*a).size();
    Fire();
    std::vector<GameObject*> mine = Impacts(*a);
    ASSERT_EQ(mine.size(), before + 1) << "the shooter's own impact";
    const Vector3 landed = mine.back()->transform()->position();
    const std::string kind = mine.back()->name();
    for (Context* on : {b, c}) {
        SCOPED_TRACE(on->name());
        bool tracer = false, impact = false;
        h.RunUntil([&] {
            for (const Vector3& end : TracerEnds(*on)) tracer |= Vector3::Distance(end, landed) < 0.03f;
            for (GameObject* g : Impacts(*on, kind)) impact |= Vector3::Distance(g->transform()->position(), landed) < 0.02f;
            return tracer && impact;
        }, 20);
        EXPECT_TRUE(tracer) << "the remote tracer ends where the bullet landed";
        EXPECT_TRUE(impact) << "a " << kind << " where the bullet landed";
    }

    // A bullet in Bob's body: his copy on Carol's screen bleeds on the same spot of the same part.
    const size_t fleshBefore = Impacts(*a, "Impact_Flesh").size();
    In(*a, [&] {
        Vector3 sum;
        int n = 0;
        for (Collider* col : AvatarOf(*a, *b)->gameObject()->GetComponentsInChildren<Collider>())
            if (col->gameObject()->CompareTag("PlayerHitbox")) sum += col->transform()->position(), ++n;
        rifle->Weaponbarrel->LookAt(sum / float(n));
        return 0;
    });
    h.Step(12);  // the rifle's fire rate
    const int healthBefore = In(*b, [&] { return AvatarOf(*b, *b)->PlayerHealth; });
    Fire();
    std::vector<GameObject*> flesh = Impacts(*a, "Impact_Flesh");
    ASSERT_EQ(flesh.size(), fleshBefore + 1);
    Transform* partOnA = flesh.back()->transform()->parent();
    ASSERT_TRUE(partOnA);
    const auto& boxesOnA = AvatarOf(*a, *b)->PlayerThirdPersonController->PlayerThirdPersonColliders;
    size_t part = boxesOnA.size();
    for (size_t i = 0; i < boxesOnA.size(); ++i)
        if (boxesOnA[i].get() && boxesOnA[i]->transform() == partOnA) part = i;
    ASSERT_LT(part, boxesOnA.size()) << "the shooter's blood sits on one of Bob's hit boxes";
    const Vector3 onPart = partOnA->InverseTransformDirection(flesh.back()->transform()->position() - partOnA->position());

    ASSERT_TRUE(h.RunUntil([&] { return !Impacts(*c, "Impact_Flesh").empty(); }, 20)) << "Carol sees Bob bleed";
    GameObject* seen = Impacts(*c, "Impact_Flesh").back();
    Transform* partOnC = AvatarOf(*c, *b)->PlayerThirdPersonController->PlayerThirdPersonColliders[part]->transform();
    EXPECT_EQ(seen->transform()->parent(), partOnC) << "on the same part of Bob's copy";
    EXPECT_LE(Vector3::Distance(partOnC->InverseTransformDirection(seen->transform()->position() - partOnC->position()), onPart), 0.015f);
    h.Step(2);
    EXPECT_GE(In(*c, [&] { return weaponcontent::LiveBodyMarks(*c); }), 1u) << "a blood mark rides on it";
    EXPECT_TRUE(Impacts(*b, "Impact_Flesh").empty()) << "Bob's own body is not drawn, nor blood on it";
    EXPECT_LT(In(*b, [&] { return AvatarOf(*b, *b)->PlayerHealth; }), healthBefore) << "the damage still arrives";
}

TEST_F(RemoteShots, FireCallsFromOthersMalformedOrFloodingAreRefusedOrBounded) {
    SetUpMatch();
    const Vector3 near = In(*a, [&] { return AvatarOf(*a, *a)->transform()->position() + Vector3{0, 0, 3}; });
    const std::string dozen =
        shotlandings::Encode(std::vector<ShotLanding>(12, ShotLanding{ShotSurface::Concrete, near, Vector3{0, 1, 0}}));
    auto drawnOnCarol = [&] { return Impacts(*c).size(); };
    LogCapture log;

    // Bob fires Alice's weapon: only the owner may.
    SendFire(*b, dozen);
    h.Step(5);
    EXPECT_EQ(drawnOnCarol(), 0u);
    EXPECT_GE(log.Count(LogLevel::Warning, "not the avatar's owner"), 1);

    // Malformed landings and ones no shot of Alice's can have: nothing drawn, no crash.
    SendFire(*a, std::string(40, '\x7f'));
    SendFire(*a, shotlandings::Encode({{ShotSurface::Metal, {320, 0, 320}, Vector3{0, 1, 0}},  // hundreds of metres off
                                       {ShotSurface::Flesh, {0, 0, 0}, Vector3{0, 1, 0}, 1, 0},  // the hub: no avatar
                                       {ShotSurface::Flesh, {0, 0, 0}, Vector3{0, 1, 0},
                                        In(*a, [&] { return AvatarOf(*a, *b)->PlayerVarnetView->viewId; }), 15}}));  // no 16th box
    h.Step(5);
    EXPECT_EQ(drawnOnCarol(), 0u);
    EXPECT_GE(log.Count(LogLevel::Warning, "bad landings"), 1);

    // A flood from the owner: 1200 landings in one frame, then 1000 more over a second.
    SendFire(*a, dozen, 100);
    h.Step(3);
    const size_t burst = drawnOnCarol();
    EXPECT_GT(burst, 0u) << "the owner's landings do show";
    EXPECT_LE(burst, 24u);
    for (int i = 0; i < 10; ++i) {
        SendFire(*a, dozen, 8);
        h.Step(6);
    }
    // Impacts last longer than this second, so none of the burst's has gone yet.
    EXPECT_GT(drawnOnCarol(), burst) << "the budget refills";
    EXPECT_LE(drawnOnCarol(), burst + 24u) << "about 20 a second after the burst";
}

}  // namespace
}  // namespace ft::test

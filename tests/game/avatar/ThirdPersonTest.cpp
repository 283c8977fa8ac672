// The third-person avatar: the world weapon and its draw rule, buffered state for late joiners,
// remote aim easing.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/MeshRenderer.h"
#include "game/match/MatchFixture.h"
#include "game/player/PlayerStats.h"
#include "game/player/PlayerThirdPersonController.h"
#include "game/match/Weapon.h"
#include "net/NetStream.h"
#include "net/NetView.h"

namespace ft::test {
namespace {

// Checks what other players see of an avatar: the weapon it carries, its animator state and where
// it aims. Most tests run real clients, change the owner's copy by RPC or transform, and compare
// it with the copy on a second client, which may join late and then depends on buffered calls and
// the periodic full updates. The helper here swaps a hub's weapon list for two plain test weapons.
// As SetThirdPersonWeapon sends an index into that list, both clients need the same list before
// the call arrives. The last two tests call the aiming and the tag search directly, without a
// room.
void RegisterTestWeapons(GameManager& hub) {
    TemplateRegistry::Register("TestWorldRifle", [](GameObject& root) {
        root.AddComponent<ThirdPersonWeapon>()->WeaponHoldType = 1;
        root.SetTag("TestWorldRifle");
    });
    TemplateRegistry::Register("TestWorldPistol", [](GameObject& root) {
        root.AddComponent<ThirdPersonWeapon>()->WeaponHoldType = 2;
    });
    // The stock weapons go, so that index 0 is the rifle with hold type 1 and index 1 the pistol
    // with hold type 2. The tests tell them apart by the animator's WeaponType.
    hub.AllGameWeapons.clear();
    for (const char* t : {"TestWorldRifle", "TestWorldPistol"}) {
        auto w = std::make_shared<Weapon>();
        w->WeaponName = t;
        w->ThirdPersonTemplate = Template(t);
        hub.AllGameWeapons.push_back(w);
    }
}

class ThirdPerson : public MatchFixture {
protected:
    PlayerStats* AvatarOf(Context& on, Context& owner) {
        int32_t actor = Net(owner).localPlayer()->actorNumber();
        for (PlayerStats* s : on.FindObjectsOfType<PlayerStats>())
            if (NetView* v = s->PlayerVarnetView.get(); v && v->ownerActor() == actor) return s;
        return nullptr;
    }
};

TEST_F(ThirdPerson, FirstWeaponShowsWithoutDrawAndLateJoinerGetsTheLastOne) {
    Context& a = AddPlayer("a", "Alice");
    a.AddSubsystem<PhysicsWorld>();
    CreateDeathmatch(a, "ThirdPerson", 5.0f);
    RegisterTestWeapons(Hub(a));
    In(a, [&] { Hub(a).SpawnPlayer("none"); return 0; });
    ASSERT_TRUE(h.RunUntil([&] { return AvatarOf(a, a) != nullptr; }));
    PlayerThirdPersonController* tp = AvatarOf(a, a)->PlayerThirdPersonController.get();
    // AllBuffered runs the call on Alice's client at once, so the next lines can check it without
    // a step, and keeps it for players who join later.
    In(a, [&] { tp->ThirdPersonVarnetView->RPC("SetThirdPersonWeapon", RpcTarget::AllBuffered, int32_t(0), false, int32_t(0)); return 0; });
    // The flag is up once a first weapon has been shown, and from then on a change plays the draw.
    EXPECT_TRUE(tp->PlayDrawAnimation);
    EXPECT_FALSE(tp->PlayerThirdPersonAnimator->GetTrigger("DrawWeapon")) << "the first weapon is not drawn";
    h.Step(2);
    EXPECT_TRUE(tp->WeaponIK) << "the hand is on the first weapon at once";
    ASSERT_NE(tp->ThirdPersonWorldWeapon.get(), nullptr);
    EXPECT_FALSE(tp->ThirdPersonWorldWeapon->activeSelf()) << "the owner does not see his world weapon";
    EXPECT_EQ(tp->PlayerThirdPersonAnimator->GetInteger("WeaponType"), 1);

    In(a, [&] { tp->ThirdPersonVarnetView->RPC("SetThirdPersonWeapon", RpcTarget::AllBuffered, int32_t(1), false, int32_t(0)); return 0; });
    // The animator may already have used up the trigger and entered the draw state, so either one
    // proves that the second weapon is drawn.
    EXPECT_TRUE(tp->PlayerThirdPersonAnimator->GetTrigger("DrawWeapon") ||
                tp->PlayerThirdPersonAnimator->GetCurrentStateInfo(2).IsName("Draw"));
    h.Step(2);
    int models = 0;
    // Only living children count, as a destroyed model can still be listed under the holder.
    for (Transform* c : tp->ThirdPersonWeaponHolder->children()) models += c->alive();
    EXPECT_EQ(models, 1) << "each change replaces the model";

    // A late joiner replays the buffer and ends with the last weapon, visible.
    Context& b = AddPlayer("b", "Bob");
    b.AddSubsystem<PhysicsWorld>();
    // Must come before the join: the buffered calls are replayed on joining, and their index is
    // looked up in Bob's own list.
    RegisterTestWeapons(Hub(b));
    JoinByName(b, "ThirdPerson");
    ASSERT_TRUE(h.RunUntil([&] {
        PlayerStats* s = AvatarOf(b, a);
        return s && s->PlayerThirdPersonController->ThirdPersonWorldWeapon.get();
    }));
    // The wait above may end on the first replayed weapon; these steps leave time for the second.
    // WeaponType 2 then shows that the last call won.
    h.Step(5);
    PlayerThirdPersonController* remote = AvatarOf(b, a)->PlayerThirdPersonController.get();
    EXPECT_EQ(remote->PlayerThirdPersonAnimator->GetInteger("WeaponType"), 2);
    EXPECT_TRUE(remote->ThirdPersonWorldWeapon->activeSelf());
    // The hand goes back on the weapon once a draw state has ended somewhere.
    EXPECT_TRUE(h.RunUntil([&] { return remote->WeaponIK && tp->WeaponIK; }, 120));
}

// Updates leave out what did not change, so a joiner of a standing avatar has only the periodic
// full updates to go by: within a second his copy must match the owner's pose, animator and aim.
TEST_F(ThirdPerson, LateJoinerOfAStandingAvatarGetsItsWholeStateAndUpdatesStaySmall) {
    Context& a = AddPlayer("a", "Alice");
    a.AddSubsystem<PhysicsWorld>();
    CreateDeathmatch(a, "Standing", 5.0f);
    RegisterTestWeapons(Hub(a));
    In(a, [&] { Hub(a).SpawnPlayer("none"); return 0; });
    ASSERT_TRUE(h.RunUntil([&] { return AvatarOf(a, a) != nullptr; }));
    PlayerStats* mine = AvatarOf(a, a);
    PlayerThirdPersonController* tp = mine->PlayerThirdPersonController.get();
    In(a, [&] { tp->ThirdPersonVarnetView->RPC("SetThirdPersonWeapon", RpcTarget::AllBuffered, int32_t(1), false, int32_t(0)); return 0; });
    Transform* body = mine->transform();
    // Moved and turned away from the spawn pose, so that Bob's copy can match only if the new pose
    // was really sent to him.
    body->SetPositionAndRotation(body->position() + Vector3{3.0f, 0.0f, -2.0f}, Quaternion::Euler({0.0f, 37.0f, 0.0f}));
    h.Step(120);  // standing long enough that only flags and the periodic full updates go out
    NetView* view = tp->ThirdPersonVarnetView.get();
    size_t smallest = 1000, largest = 0;
    // Writes twenty updates in a row into local streams that go to nobody. The smallest must be
    // one with flags only, at most 3 bytes, while the upper bound of 24 holds for every update in
    // the run, full ones included.
    for (int i = 0; i < 20; ++i) {
        NetStream st;
        RpcInfo info;
        In(a, [&] { view->WriteStream(st, info); return 0; });
        smallest = std::min(smallest, st.bytes().size());
        largest = std::max(largest, st.bytes().size());
    }
    EXPECT_LE(smallest, 3u) << "a standing avatar sends flags only";
    EXPECT_LE(largest, 24u) << "even a full update is small";

    Context& b = AddPlayer("b", "Bob");
    b.AddSubsystem<PhysicsWorld>();
    RegisterTestWeapons(Hub(b));
    JoinByName(b, "Standing");
    ASSERT_TRUE(h.RunUntil([&] { return AvatarOf(b, a) != nullptr; }));
    // 90 steps are 1.5 s, longer than the one second within which a full update is due.
    h.Step(90);
    PlayerStats* copy = AvatarOf(b, a);
    EXPECT_LT(Vector3::Distance(copy->transform()->position(), body->position()), 0.02f);
    EXPECT_LT(Quaternion::Angle(copy->transform()->rotation(), body->rotation()), 1.0f);
    Animator* ours = tp->PlayerThirdPersonAnimator.get();
    Animator* theirs = copy->PlayerThirdPersonController->PlayerThirdPersonAnimator.get();
    EXPECT_EQ(theirs->GetInteger("WeaponType"), ours->GetInteger("WeaponType"));
    for (const char* flag : {"Grounded", "Crouched", "Sprinting", "Reloading"})
        EXPECT_EQ(theirs->GetBool(flag), ours->GetBool(flag)) << flag;
    EXPECT_NEAR(theirs->GetFloat("Vertical"), ours->GetFloat("Vertical"), 0.02f);
    // Compares the aim as received, not the copy's animator value, which only eases towards it and
    // might still be on its way.
    EXPECT_NEAR(copy->PlayerThirdPersonController->SyncedAimangle, ours->GetFloat("Aim"), 0.011f);
}

// Whatever pose the arm is in, the carried weapon points where its owner looks.
TEST_F(ThirdPerson, TheRemoteWeaponPointsAlongTheOwnersAim) {
    Context& a = AddPlayer("a", "Alice");
    Context& b = AddPlayer("b", "Bob");
    for (Context* c : {&a, &b}) c->AddSubsystem<PhysicsWorld>();
    CreateDeathmatch(a, "Aim", 5.0f);
    JoinByName(b, "Aim");
    In(a, [&] { Hub(a).SpawnPlayer("none"); return 0; });
    // No weapon is set by hand before this: spawning alone gives the avatar its world weapon,
    // taken from the stock list.
    ASSERT_TRUE(h.RunUntil([&] { PlayerStats* s = AvatarOf(b, a); return s && s->PlayerThirdPersonController->ThirdPersonWorldWeapon.get(); }, 300));
    PlayerThirdPersonController* remote = AvatarOf(b, a)->PlayerThirdPersonController.get();
    // Alice's own first-person sleeves wear her shirt's colour (on the weapon in her hands; the
    // others take it when first taken out).
    In(a, [&] {
        GameObject* body = AvatarOf(a, a)->gameObject();
        Transform* shirt = body->transform()->Find("Body/Hips/Spine/Chest/Mesh");
        EXPECT_TRUE(shirt);
        int sleeves = 0;
        // Inactive children are included in the search and then filtered, which leaves the sleeves
        // on the weapon in hand. The test for shirt keeps a failed lookup from being dereferenced,
        // since EXPECT_TRUE does not stop the test.
        for (MeshRenderer* r : body->GetComponentsInChildren<MeshRenderer>(true))
            if (r->gameObject()->name() == "Forearm" && r->gameObject()->activeInHierarchy() && shirt) {
                ++sleeves;
                EXPECT_EQ(r->material().color, shirt->gameObject()->GetComponent<MeshRenderer>()->sharedMaterial()->color);
            }
        // Without this the loop would pass even if no sleeve were found.
        EXPECT_GT(sleeves, 0);
        return 0;
    });
    // A remote automatic shot shows its tracer on Bob's screen; a single shot does not.
    auto streaks = [&] {
        return In(b, [&] {
            int n = 0;
            for (MeshRenderer* r : b.FindObjectsOfType<MeshRenderer>()) n += r->gameObject()->name() == "Streak";
            return n;
        });
    };
    // Alice takes out the rifle (weapon 0) for Bob to see.
    In(a, [&] {
        AvatarOf(a, a)->PlayerThirdPersonController->ThirdPersonVarnetView->RPC("SetThirdPersonWeapon", RpcTarget::AllBuffered,
                                                                              int32_t(0), false, int32_t(0));
        return 0;
    });
    h.Step(10);
    // The single shot comes first, so that its count of 0 cannot be upset by a streak left over
    // from the automatic one.
    for (bool automatic : {false, true}) {
        In(b, [&] {
            // Set on Bob's copy only, because the tracer is decided by the weapon his client
            // shows.
            remote->ThirdPersonWorldWeapon->GetComponent<ThirdPersonWeapon>()->AutomaticFire = automatic;
            remote->ThirdPersonFireWeapon("");
            return 0;
        });
        h.Step(1);
        EXPECT_EQ(streaks(), automatic ? 1 : 0);
    }
    for (float pitch : {25.0f, -30.0f}) {
        SCOPED_TRACE(pitch);
        // The aim as Alice's stream delivers it (her camera's pitch), held while Bob's copy eases to it.
        for (int i = 0; i < 240; ++i) {
            // Written anew before each step, since an update from Alice would overwrite it with
            // her real aim. A pitch of 25 degrees gives -1.5 x sin(12.5°) = -0.325, and -30
            // degrees gives +0.388, so the sign is the reverse of the pitch.
            remote->SyncedAimangle = -1.5f * std::sin(pitch * Mathf::Deg2Rad * 0.5f);
            h.Step(1);
        }
        const Vector3 along = In(b, [&] { return remote->ThirdPersonWorldWeapon->transform()->forward(); });
        const Vector3 body = In(b, [&] { return remote->transform()->forward(); });
        // The pitch is applied first, about the body's own side axis, and the result is then
        // turned to the body's heading. The weapon is thus measured against the body and not
        // against the world.
        const Vector3 expected = Quaternion::LookRotation(body) * (Quaternion::Euler(pitch, 0, 0) * Vector3::forward());
        EXPECT_LT(Vector3::Angle(along, expected), 8.0f) << "weapon " << along.x << "," << along.y << "," << along.z;
    }
}

TEST(ThirdPersonAim, RemoteBodyCoversNinetyFivePercentIn59Frames) {
    Context ctx;
    // Holds just what this aiming test needs, the Aim value and the Sprinting flag, with one state
    // to stand in.
    auto controller = std::make_shared<AnimatorController>("AimOnly");
    controller->AddFloat("Aim");
    controller->AddBool("Sprinting");
    controller->AddLayer("Base");
    controller->AddState(0, "Idle");
    GameObject* g = ctx.CreateObject("remote");
    auto* anim = g->AddComponent<Animator>();
    anim->SetController(controller);
    auto* tp = g->AddComponent<PlayerThirdPersonController>();
    tp->PlayerThirdPersonAnimator = anim;
    tp->SyncedAimangle = 1.0f;
    // The context is never stepped, so one call is one frame. Closing a twentieth of the gap per
    // call fits both bounds: 1 - 0.95^58 is 0.949, and one call more gives 0.951.
    for (int i = 0; i < 58; ++i) tp->HandleThirdPersonAiming();
    EXPECT_LT(anim->GetFloat("Aim"), 0.95f);
    tp->HandleThirdPersonAiming();
    EXPECT_GE(anim->GetFloat("Aim"), 0.95f);
}

TEST(ThirdPersonTags, SearchIsDepthFirstAndSkipsInactive) {
    Context ctx;
    GameObject* root = ctx.CreateObject("root");
    GameObject* a = ctx.CreateObject("a", root->transform());
    GameObject* a1 = ctx.CreateObject("a1", a->transform());
    GameObject* b = ctx.CreateObject("b", root->transform());
    GameObject* hidden = ctx.CreateObject("hidden", root->transform());
    // The root has no tag and must not be in the result. The hidden object has the tag, so only
    // its inactive state can keep it out.
    for (GameObject* g : {a, a1, b, hidden}) g->SetTag("SkinMesh");
    hidden->SetActive(false);
    // The order is part of the check: a search level by level would give a, b, a1.
    EXPECT_EQ(FindTaggedDescendants(root->transform(), "SkinMesh"), (std::vector<GameObject*>{a, a1, b}));
}

}  // namespace
}  // namespace ft::test


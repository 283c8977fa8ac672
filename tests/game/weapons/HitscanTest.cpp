// Hitscan shots: range, surface effects parented to what was hit, pushes, damage messages and money.
#include "engine/physics/Rigidbody.h"
#include "game/weapons/WeaponFixture.h"

namespace ft::test {
namespace {

// Tests here call FireBullet directly, so trigger and fire rate play no part. Recoil is zeroed to
// keep each shot on its line, and the target's health is far above any damage dealt, so it stays
// alive unless a test says otherwise.
class HitscanTest : public WeaponFixture {
protected:
    PlayerWeapon* weapon = nullptr;
    void SetUp() override {
        WeaponFixture::SetUp();
        targetStats->PlayerHealth = 100000;
        weapon = Arm(0, [](PlayerWeapon& p) { p.RecoilRotation = p.RecoilKickback = {}; p.Damage = 30; });
    }
    void Fire() {
        // Shooter hands back whatever the lambda returns, which is how Wall gets its object out.
        // Lambdas with nothing to report return 0.
        Shooter([&] {
            // Tests place walls and fire without running a frame in between, so the colliders must
            // be brought up to their transforms before the ray is cast.
            Physics::SyncTransforms();
            weapon->FireBullet();
            return 0;
        });
    }
    GameObject* Wall(const std::string& tag, const Vector3& at) {
        return Shooter([&] {
            GameObject* g = shooter->CreateObject("Wall");
            g->SetTag(tag);
            g->transform()->SetPosition(at);
            g->AddComponent<BoxCollider>(Vector3{4, 4, 0.2f});
            return g;
        });
    }
    // Effects are parented to what was hit, so the child names of a wall or hit box tell which
    // effects a shot left there.
    static std::vector<std::string> ChildNames(GameObject* g) {
        std::vector<std::string> out;
        for (Transform* c : g->transform()->children()) out.push_back(c->gameObject()->name());
        return out;
    }
};

TEST_F(HitscanTest, ABulletOnALivePlayerSendsItsDamageWithTheBodyPartFactorAndEarnsMoney) {
    const int money = inventory->money();
    Fire();
    EXPECT_FLOAT_EQ(ui->Hitmarker->color.a, 1.0f) << "the hit marker shows";
    ASSERT_EQ(target->damage.size(), 1u);
    const auto& d = target->damage[0];
    // Damage and body part factor travel separately: the message carries the plain 30 next to a
    // factor of 2, not 60. The money earned below is likewise 30.
    EXPECT_EQ(d.dmg, 30);
    EXPECT_EQ(d.source, "Tester");
    EXPECT_FLOAT_EQ(d.factor, 2.0f);
    EXPECT_FALSE(d.self);
    EXPECT_EQ(d.attacker, h.client(*shooter).localPlayer()->actorNumber());
    EXPECT_EQ(inventory->money(), money + 30);
    EXPECT_EQ(ChildNames(targetRoot->transform()->Find("Hitbox")->gameObject()), std::vector<std::string>{"T_Flesh"});
}

TEST_F(HitscanTest, ADeadPlayerBleedsButTakesNoDamageAndEarnsNothing) {
    targetStats->isAlive = false;
    const int money = inventory->money();
    Fire();
    EXPECT_TRUE(target->damage.empty());
    EXPECT_FLOAT_EQ(ui->Hitmarker->color.a, 0.0f) << "no hit marker for the dead";
    EXPECT_EQ(inventory->money(), money);
    // One child on the hit box is the effect, which shows that the bullet did hit and that the
    // missing damage is not simply a miss.
    EXPECT_EQ(ChildNames(targetRoot->transform()->Find("Hitbox")->gameObject()).size(), 1u);
}

TEST_F(HitscanTest, SurfaceTagsChooseTheEffect) {
    // With the target inactive no player can take the bullet, and whatever effect appears comes
    // from the wall.
    Shooter([&] { targetRoot->SetActive(false); return 0; });
    struct Case {
        const char* tag;
        const char* effect;  // empty: none
    };
    // Two cases are less obvious: an untagged surface counts as concrete, and a vehicle shares the
    // metal effect. Glass gets none, so its expected list stays empty and a stray child fails the
    // comparison.
    for (Case c : {Case{"Untagged", "T_Concrete"}, Case{"Concrete", "T_Concrete"}, Case{"Metal", "T_Metal"}, Case{"Sand", "T_Sand"},
                   Case{"Wood", "T_Wood"}, Case{"Water", "T_Water"}, Case{"Vehicle", "T_Metal"}, Case{"Glass", ""}}) {
        GameObject* wall = Wall(c.tag, {0, 0, 5});
        Fire();
        std::vector<std::string> want;
        if (*c.effect) want.push_back(c.effect);
        EXPECT_EQ(ChildNames(wall), want) << c.tag;
        // The next wall goes to the same spot, so this one is destroyed and a frame run before the
        // loop continues.
        Shooter([&] { shooter->Destroy(wall); return 0; });
        Frames(1);
    }
}

// Water is a trigger: a bullet splashes on it and stops; other triggers let it through.
TEST_F(HitscanTest, ABulletSplashesOnWaterAndGoesNoFurther) {
    Shooter([&] { targetRoot->SetActive(false); return 0; });
    GameObject* bottom = Wall("Sand", {0, 0, 6});
    // The surface at z = 4 stands in front of the sand at z = 6. Water takes the effect and leaves
    // the sand bare, while the other trigger stays bare and the sand behind it gets the effect.
    for (const char* tag : {"Water", "UseTrigger"}) {
        GameObject* surface = Shooter([&] {
            GameObject* g = shooter->CreateObject("Surface");
            g->SetTag(tag);
            g->transform()->SetPosition({0, 0, 4});
            g->AddComponent<BoxCollider>(Vector3{4, 4, 0.1f})->SetTrigger(true);
            return g;
        });
        Fire();
        const bool water = std::string(tag) == "Water";
        EXPECT_EQ(ChildNames(surface), water ? std::vector<std::string>{"T_Water"} : std::vector<std::string>{}) << tag;
        EXPECT_EQ(ChildNames(bottom).size(), water ? 0u : 1u) << tag;
        // The sand wall serves both passes, so its effects are removed along with the surface and
        // each pass counts its own.
        Shooter([&] {
            shooter->Destroy(surface);
            for (Transform* c : bottom->transform()->children()) shooter->Destroy(c->gameObject());
            return 0;
        });
        Frames(1);
    }
}

// The target stands between the two ranges: 2 falls short of it and 11 reaches it. The list was
// empty after the first shot, so the single entry at the end belongs to the second.
TEST_F(HitscanTest, ARayEndsAtItsRange) {
    Shooter([&] { weapon->WeaponRange = 2.0f; return 0; });  // a knife's reach
    Fire();
    EXPECT_TRUE(target->damage.empty());
    Shooter([&] { weapon->WeaponRange = 11.0f; return 0; });
    Fire();
    EXPECT_EQ(target->damage.size(), 1u);
}

TEST_F(HitscanTest, ALooseMetalBodyIsPushedAndKeepsTheEffect) {
    Shooter([&] { targetRoot->SetActive(false); return 0; });
    GameObject* crate = Wall("Metal", {0, 0, 5});
    Rigidbody* body = Shooter([&] {
        auto* b = crate->AddComponent<Rigidbody>();
        // Without gravity the crate stays in the line of fire while the frames run, and its motion
        // along z comes from the push.
        b->SetUseGravity(false);
        return b;
    });
    Frames(1);
    Fire();
    Frames(2);
    EXPECT_GT(Shooter([&] { return body->velocity().z; }), 1.0f);
    EXPECT_EQ(ChildNames(crate), std::vector<std::string>{"T_Metal"});
}

// Receives "ApplyDamage" on a prop's view.
class PropProbe : public Component {
public:
    // The damage call finds its receiver by this name, so the string has to match the one the
    // weapon sends.
    PropProbe() { Expose("ApplyDamage", &PropProbe::ApplyDamage); }
    void ApplyDamage(int32_t d) { hits.push_back(d); }
    std::vector<int32_t> hits;
};

TEST_F(HitscanTest, ADestroyableObjectGetsTheDamageCallAndNoEffect) {
    Shooter([&] { targetRoot->SetActive(false); return 0; });
    GameObject* prop = Wall("DestroyableObject", {0, 0, 5});
    PropProbe* probe = Shooter([&] {
        // The prop is switched off while its view id and probe are added, so that both are in
        // place when it is enabled.
        prop->SetActive(false);
        prop->AddComponent<NetView>()->viewId = 700;
        auto* p = prop->AddComponent<PropProbe>();
        prop->SetActive(true);
        return p;
    });
    Fire();
    // A prop receives one call with the bare damage, without the factor, source or attacker that a
    // player's message carries.
    EXPECT_EQ(probe->hits, std::vector<int32_t>{30});
    EXPECT_TRUE(ChildNames(prop).empty());
}

}  // namespace
}  // namespace ft::test

namespace ft::test {
namespace {

// An avatar may carry all its hit boxes on one kinematic body: the hit box still counts as the part.
TEST_F(HitscanTest, AHitBoxOnAKinematicBodyIsHit) {
    // The body sits on the avatar's root while the collider sits on the hit box below it. The
    // avatar is inactive during the change, so the body is already kinematic when it becomes
    // active.
    Shooter([&] {
        targetRoot->SetActive(false);
        auto* body = targetRoot->AddComponent<Rigidbody>();
        body->SetIsKinematic(true);
        targetRoot->SetActive(true);
        return 0;
    });
    Frames(2);
    Fire();
    ASSERT_EQ(target->damage.size(), 1u);
    EXPECT_FLOAT_EQ(target->damage[0].factor, 2.0f) << "the part's factor, not the body's";
}

}  // namespace
}  // namespace ft::test

// Projectiles: area damage by distance, lifetime, contact, owner-only damage and removal.
#include "engine/physics/Rigidbody.h"
#include "game/weapons/ProjectileBehaviour.h"
#include "game/weapons/WeaponNet.h"
#include "game/weapons/WeaponFixture.h"

namespace ft::test {
namespace {

// Checks how blast damage fades with distance, then launches projectile templates from a shooter's
// client and looks at when they explode, who is hurt and what remains on the shooter's and the
// observer's side. A launch needs the fixture's SetUp and the template registration first; after
// it, a test steps frames until its Ref to the rocket goes empty and then reads the recorded
// damage messages. The amounts expected there follow the same line as the table: 150 at the
// centre, 0 from 4 units on.
TEST(ExplosionDamage, FallsOffLinearlyRoundsHalvesToEvenAndIsZeroBeyondTheRadius) {
    struct Case {
        float distance;
        // Follows 150 * (1 - distance / 4) with halves going to the even number: distance 1 gives
        // 112.5 and so 112, distance 3 gives 37.5 and so 38. Rounding halves up would make the
        // first 113.
        int damage;
    };
    // 4.8: a hit box whose collider still reaches into the sphere gets nothing, not 30.
    for (Case c : {Case{0, 150}, {0.5f, 131}, {1, 112}, {2, 75}, {3, 38}, {3.5f, 19}, {4, 0}, {4.8f, 0}, {40, 0}})
        EXPECT_EQ(ExplosionDamageAt(150, 4, c.distance), c.damage) << c.distance;
}

// SetUp calls this before each test, so the static flag keeps the templates from being registered
// twice in one process.
void RegisterProjectiles() {
    static bool done = false;
    if (done) return;
    done = true;
    TemplateRegistry::Register("T_Boom", [](GameObject&) {});
    auto build = [](bool showEffect, float speed) {
        // The returned builder outlives the call to build, so it must hold showEffect and speed by
        // value; references would dangle.
        return [showEffect, speed](GameObject& root) {
            auto* view = root.AddComponent<NetView>();
            auto* body = root.AddComponent<Rigidbody>();
            root.AddComponent<SphereCollider>(0.05f);
            auto* p = root.AddComponent<ProjectileBehaviour>();
            p->ProjectileName = "Launcher";
            p->ProjectileSpeed = speed;
            p->ProjectileRigidbody = body;
            p->ProjectileVarnetView = view;
            p->ProjectileExplosion = Template("T_Boom");
            p->ExplodeOnImpact = showEffect;
        };
    };
    // With speed 0 the rocket stays at its launch point, which therefore fixes its distance to the
    // hit boxes.
    TemplateRegistry::Register("T_Rocket", build(true, 0));
    TemplateRegistry::Register("T_RocketQuiet", build(false, 0));
    TemplateRegistry::Register("T_RocketFast", build(true, 1000));
}

class ProjectileTest : public WeaponFixture {
protected:
    void SetUp() override {
        WeaponFixture::SetUp();
        RegisterProjectiles();
        // The largest total dealt to the target here is 38 + 75 = 113, so it survives each test.
        targetStats->PlayerHealth = 100000;
    }
    // Instantiates as the shooter, who thereby owns the projectile. The Ref reads as null once the
    // object is destroyed, which is how the tests notice the removal.
    Ref<GameObject> Launch(const char* name, const Vector3& at, const Quaternion& rot = {}) {
        return Shooter([&] { return Ref<GameObject>(weaponnet::Instantiate(name, at, rot)); });
    }
    static int Count(Context& c, const char* name) {
        int n = 0;
        for (GameObject* g : c.AllObjects()) n += g->name() == name;
        return n;
    }
};

TEST_F(ProjectileTest, AProjectileThatTouchesNothingExplodesAfterItsLifetimeWithTheOwnersDamageOnly) {
    Ref<GameObject> rocket = Launch("T_Rocket", {0, 3, 10});
    ASSERT_TRUE(rocket.get());
    ASSERT_TRUE(h.RunUntil([&] { return Count(*observer, "T_Rocket") == 1; }, 20)) << "every client flies a copy";
    // At 200 frames for 4 s a frame lasts 0.02 s. The rocket must still be whole here; the wait
    // further down covers the rest of its lifetime.
    Frames(200);  // 4 s
    EXPECT_TRUE(target->damage.empty());
    EXPECT_EQ(Count(*shooter, "T_Boom"), 0);
    ASSERT_TRUE(h.RunUntil([&] { return !rocket.get(); }, 80));
    Frames(10);
    ASSERT_EQ(target->damage.size(), 1u) << "one hit box, one message, from the owner only";
    // The box is 3 units from the rocket: 150 * (1 - 3 / 4) = 37.5, which rounds to 38.
    EXPECT_EQ(target->damage[0].dmg, 38);
    EXPECT_EQ(target->damage[0].source, "Launcher");
    EXPECT_FLOAT_EQ(target->damage[0].factor, 1.0f);
    EXPECT_FALSE(target->damage[0].self);
    EXPECT_EQ(Count(*shooter, "T_Boom"), 1);
    EXPECT_EQ(Count(*observer, "T_Boom"), 1) << "each client shows its own explosion";
    EXPECT_EQ(Count(*observer, "T_Rocket"), 0) << "the owner's destroy removes the other copies";
}

TEST_F(ProjectileTest, WithoutTheEffectTheDamageAndRemovalStillHappen) {
    Ref<GameObject> rocket = Launch("T_RocketQuiet", {0, 2, 10});
    ASSERT_TRUE(h.RunUntil([&] { return !rocket.get(); }, 300));
    Frames(5);
    // Neither count can be negative, so a sum of 0 shows that both clients drew no explosion.
    EXPECT_EQ(Count(*shooter, "T_Boom") + Count(*observer, "T_Boom"), 0);
    ASSERT_EQ(target->damage.size(), 1u);
    // The launch is one unit lower than in the test before, 2 from the box: 150 * (1 - 2 / 4) =
    // 75.
    EXPECT_EQ(target->damage[0].dmg, 75);
}

TEST_F(ProjectileTest, EverySplashBoxInRangeGetsAMessageTheOwnersToo) {
    Shooter([&] {
        GameObject* second = shooter->CreateObject("Splash2", targetRoot->transform());
        second->SetTag("PlayerSplashHitbox");
        // One unit above the target's root, this box is 2 from the blast while the first one is 3
        // from it.
        second->transform()->SetLocalPosition({0, 1, 0});
        second->AddComponent<SphereCollider>(0.3f);
        // The shooter stands beside the blast with a splash box of his own.
        shooterRoot->SetActive(false);
        shooterRoot->AddComponent<PlayerStats>()->PlayerVarnetView = shooterRoot->GetComponent<NetView>();
        GameObject* own = shooter->CreateObject("OwnSplash", shooterRoot->transform());
        own->SetTag("PlayerSplashHitbox");
        own->AddComponent<SphereCollider>(0.3f);
        // Two units to the side of the blast, so the shooter's own box is due 75 as well.
        shooterRoot->transform()->SetPosition({2, 3, 10});
        shooterRoot->SetActive(true);
        return 0;
    });
    Ref<GameObject> rocket = Launch("T_Rocket", {0, 3, 10});
    ASSERT_TRUE(h.RunUntil([&] { return !rocket.get(); }, 300));
    std::vector<int> got;
    for (auto& d : target->damage) got.push_back(d.dmg);
    // The order in which the two boxes are hit is not part of the check, so the amounts are sorted
    // before comparing.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int>{38, 75})) << "two hit boxes at 3 and 2";
    ASSERT_EQ(local->damage.size(), 1u);
    EXPECT_EQ(local->damage[0].dmg, 75);
    EXPECT_FALSE(local->damage[0].self) << "no exclusion and no self flag for the owner";
}

TEST_F(ProjectileTest, OnContactItExplodesAtTheContactFacingTheNormalAndIsRemoved) {
    Shooter([&] {
        targetRoot->SetActive(false);
        GameObject* wall = shooter->CreateObject("Wall");
        wall->transform()->SetPosition({0, 0, 8});
        wall->AddComponent<BoxCollider>(Vector3{6, 6, 0.5f});
        return 0;
    });
    Ref<GameObject> rocket = Launch("T_RocketFast", {0, 0, 1});
    ASSERT_TRUE(h.RunUntil([&] { return !rocket.get(); }, 100)) << "well before the lifetime";
    GameObject* boom = Shooter([&] { return shooter->FindObject("T_Boom"); });
    ASSERT_TRUE(boom);
    // The wall is centred on z 8 and 0.5 thick, so the face towards the rocket lies at 8 - 0.25 =
    // 7.75.
    EXPECT_NEAR(boom->transform()->position().z, 7.75f, 0.3f);
    EXPECT_NEAR(boom->transform()->forward().z, -1.0f, 0.05f) << "forward along the wall's normal";
}

}  // namespace
}  // namespace ft::test

// Destructible props and impact effects.
#include <set>

#include "game/weapons/DestroyAbleObjectManager.h"
#include "game/weapons/DestroyableObject.h"
#include "game/weapons/HitParticleBehaviour.h"
#include "game/weapons/WeaponFixture.h"

namespace ft::test {
namespace {

// Exercises props that break under damage, the manager that places them and the short-lived
// effects of an impact. Most tests build their objects directly in one client's context, apply
// damage there and read back what the component recorded, before stepping the frames in which
// objects are removed. The role of the client matters: on the master a broken prop disappears,
// elsewhere it only shows its destruction. Templates have to be registered before a prop is built,
// since its effects are looked up by name.
void RegisterProps() {
    static bool done = false;
    if (done) return;
    done = true;
    for (const char* n : {"T_E0", "T_E1", "T_E2"}) TemplateRegistry::Register(n, [](GameObject&) {});
    TemplateRegistry::Register("T_Speaker", [](GameObject& root) { root.AddComponent<AudioSource>()->playOnAwake = false; });
    TemplateRegistry::Register("T_Prop", [](GameObject& root) {
        // The manager's prop has to appear on the observer too, so unlike the props built by Prop
        // it carries a network view.
        root.AddComponent<NetView>();
        root.AddComponent<DestroyableObject>();
    });
}

class PropsTest : public WeaponFixture {
protected:
    void SetUp() override {
        WeaponFixture::SetUp();
        RegisterProps();
    }
    // Builds the prop inside the given client's context, so the choice of context decides whether
    // the master or another client handles the damage.
    DestroyableObject* Prop(Context& c, float health) {
        return In(c, [&] {
            auto* d = c.CreateObject("Prop")->AddComponent<DestroyableObject>();
            d->health = health;
            d->DeathEffect = {Template("T_E0"), Template("T_E1"), Template("T_E2")};
            return d;
        });
    }
};

TEST_F(PropsTest, APropFallsOnlyBelowZero) {
    struct Case {
        int damage;
        // The last entry is the hit that must destroy the prop. For 50 the values are 50, 0, 0:
        // the second hit lands on exactly 0 and the prop stands, the third would reach -50, is
        // stored as 0 and destroys it.
        std::vector<float> healthAfter;  // after each hit until destroyed
    };
    for (Case c : {Case{35, {65, 30, 0}}, Case{50, {50, 0, 0}}}) {
        DestroyableObject* d = Prop(*shooter, 100);
        // Taken before the hits, because d must not be used once the prop is gone, while the Ref
        // can still be asked.
        Ref<GameObject> obj = d->gameObject();
        std::vector<int> destroyedAt;
        for (size_t i = 0; i < c.healthAfter.size(); ++i) {
            Shooter([&] { d->ApplyDamage(c.damage); return 0; });
            EXPECT_FLOAT_EQ(d->health, c.healthAfter[i]) << c.damage << " hit " << i;
            if (d->destructions()) destroyedAt.push_back(int(i));
            if (!destroyedAt.empty()) break;
        }
        // A single entry with the last index proves that the prop fell neither early nor not at
        // all.
        EXPECT_EQ(destroyedAt, std::vector<int>{int(c.healthAfter.size()) - 1}) << c.damage;
        EXPECT_EQ(d->lastEffects().size(), 3u) << "every effect, in order";
        Frames(1);
        EXPECT_FALSE(obj.get()) << "the master removes it";
    }
}

TEST_F(PropsTest, ARandomDeathEffectCanBeAnyOfThem) {
    // Starting from 0, the first hit of 1 already takes the health below zero.
    DestroyableObject* d = Prop(*shooter, 0);
    std::set<std::string> seen;
    Shooter([&] {
        d->playRandomDeathEffect = true;
        // Until the destroy lands, every further hit runs the destruction again.
        for (int i = 0; i < 60; ++i) {
            // The loop runs within one call with no frame stepped, so the prop is still there for
            // all 60 hits. If the pick is even, the chance of missing one of the three effects is
            // about 3 * (2/3)^60, less than one in ten billion.
            d->ApplyDamage(1);
            if (d->lastEffects().size() == 1) seen.insert(d->lastEffects()[0]->name());
        }
        return 0;
    });
    EXPECT_EQ(seen, (std::set<std::string>{"T_E0", "T_E1", "T_E2"}));
}

TEST_F(PropsTest, AClientThatIsNotMasterShowsTheDestructionButKeepsTheProp) {
    DestroyableObject* d = Prop(*observer, 10);
    In(*observer, [&] {
        d->playdeathAudio = true;
        d->AudioPlayer = Template("T_Speaker");
        d->deathClip = AudioClip::Create("crash", 1, 8000, std::vector<float>(8000, 0.3f));
        // 10 - 20 is below zero, so this one hit is enough. The audio fields have to be set before
        // it, as the destruction reads them.
        d->ApplyDamage(20);
        return 0;
    });
    EXPECT_EQ(d->destructions(), 1);
    EXPECT_EQ(d->lastEffects().size(), 3u);
    ASSERT_TRUE(d->mySourceForTests());
    EXPECT_FLOAT_EQ(d->mySourceForTests()->spatialBlend, 1.0f);
    EXPECT_FLOAT_EQ(d->mySourceForTests()->maxDistance, 100.0f);
    Ref<GameObject> obj = d->gameObject();
    // On the master one frame was enough for the prop to vanish, so surviving five shows that this
    // client does not remove it.
    Frames(5);
    EXPECT_TRUE(obj.get());
}

TEST_F(PropsTest, InitOnTheMasterCreatesPropZeroForEveryone) {
    DestroyAbleObjectManager* m = Shooter([&] {
        auto* mgr = shooter->CreateObject("DestroyAbleObjectManager")->AddComponent<DestroyAbleObjectManager>();
        mgr->AvailableProps = {Template("T_Prop")};
        mgr->Init();
        return mgr;
    });
    ASSERT_EQ(m->CurrentDestroyAbleObjects.size(), 1u);
    GameObject* prop = m->CurrentDestroyAbleObjects[0].get();
    ASSERT_TRUE(prop);
    EXPECT_EQ(prop->transform()->position(), (Vector3{-7, 1, 0}));
    EXPECT_EQ(prop->transform()->rotation(), Quaternion::identity());
    // The observer's copy arrives over the network, so it is waited for instead of being checked
    // at once.
    EXPECT_TRUE(h.RunUntil([&] { return observer->FindObject("T_Prop") != nullptr; }, 30));
}

TEST_F(PropsTest, AnImpactEffectPlaysOneOfItsSoundsAndGoesAfterItsTimer) {
    std::set<int> played;
    Ref<GameObject> last;
    Shooter([&] {
        for (int i = 0; i < 40; ++i) {
            GameObject* g = shooter->CreateObject("Impact");
            // The object stays inactive until its audio source, clips and timer are set, so that
            // it starts with all of them in place.
            g->SetActive(false);
            auto* hit = g->AddComponent<HitParticleBehaviour>();
            hit->SurfaceParticleAudioSource = g->AddComponent<AudioSource>();
            for (int k = 0; k < 3; ++k) hit->SurfaceParticleSoundEffects.push_back(AudioClip::Create("s", 1, 8000, std::vector<float>(80, 0.1f)));
            // At 0.02 s a frame this is 25 frames: after 1 + 20 the last effect must still exist,
            // after 10 more, at 0.62 s, it must be gone.
            hit->DestroyTimer = 0.5f;
            g->SetActive(true);
            last = g;
        }
        return 0;
    });
    Frames(1);
    for (auto* hit : shooter->FindObjectsOfType<HitParticleBehaviour>()) played.insert(hit->playedSound());
    // With 40 impacts and an even pick, a clip stays unplayed about once in four million runs. An
    // index outside 0 to 2 would add an entry and fail as well.
    EXPECT_EQ(played, (std::set<int>{0, 1, 2}));
    Frames(20);
    EXPECT_TRUE(last.get());
    Frames(10);
    EXPECT_FALSE(last.get());
}

}  // namespace
}  // namespace ft::test

// TriggerTest.cpp -- trigger enter/exit per pair: overlapping volumes, kinematic and dynamic
// visitors, disabling, and who receives the callbacks.
#include "PhysicsScene.h"

#include <algorithm>

namespace ft::test {

namespace {

struct TriggerScene : PhysicsScene {
    std::vector<std::string> journal;
    BoxCollider* Zone(const std::string& name, const Vector3& pos, const Vector3& size) {
        BoxCollider* b = Box(name, pos, size);
        b->SetTrigger(true);
        b->gameObject()->AddComponent<PhysicsProbe>(&journal, name);
        return b;
    }
};

TEST(PhysicsTrigger, ControllerThroughOverlappingVolumesGetsOneExitPerVolume) {
    TriggerScene s;
    s.Ground();
    s.Zone("A", {2, 1, 0}, {4, 2, 4});  // x 0..4
    s.Zone("B", {5, 1, 0}, {4, 2, 4});  // x 3..7
    CharacterController* cc = s.Controller({-2, 0, 0});
    cc->gameObject()->AddComponent<PhysicsProbe>(&s.journal, "player");
    for (int i = 0; i < 120; ++i) {  // 12 m in 0.1 m steps
        cc->Move({0.1f, -0.05f, 0});
        s.Steps(1);
    }
    const std::vector<std::string> expected = {"A:Enter:Player", "player:Enter:A", "B:Enter:Player", "player:Enter:B",
                                               "A:Exit:Player",  "player:Exit:A",  "B:Exit:Player",  "player:Exit:B"};
    EXPECT_EQ(s.journal, expected);
    EXPECT_EQ(s.world.triggerPairCount(), 0u);
}

TEST(PhysicsTrigger, EnterHappensWhenShapesTouchNotWhenBoundsDo) {
    TriggerScene s;
    // A sphere trigger; a kinematic cube passes its bounding box's corner region first.
    GameObject* zone = s.Object("Zone", {0, 0, 0});
    zone->AddComponent<SphereCollider>(1.0f)->SetTrigger(true);
    zone->AddComponent<PhysicsProbe>(&s.journal, "zone");
    GameObject* mover = s.Object("Mover", {2, 2, 0});
    mover->AddComponent<Rigidbody>()->SetIsKinematic(true);
    mover->AddComponent<BoxCollider>(Vector3{0.2f, 0.2f, 0.2f});
    // Diagonal approach: at (1.0, 1.0) the bounds overlap but the shapes are 0.27 apart.
    mover->transform()->SetPosition({1.0f, 1.0f, 0});
    s.Steps(2);
    EXPECT_TRUE(s.journal.empty());
    mover->transform()->SetPosition({0.6f, 0.6f, 0});
    s.Steps(1);
    EXPECT_EQ(s.journal, (std::vector<std::string>{"zone:Enter:Mover"}));
}

TEST(PhysicsTrigger, DynamicBodyFallingThroughReceivesEnterAndExit) {
    TriggerScene s;
    s.Zone("Water", {0, 5, 0}, {4, 1, 4});
    GameObject* rock = s.Object("Rock", {0, 8, 0});
    rock->AddComponent<SphereCollider>(0.25f);
    rock->AddComponent<Rigidbody>();
    rock->AddComponent<PhysicsProbe>(&s.journal, "rock");
    s.Steps(150);
    EXPECT_EQ(s.journal, (std::vector<std::string>{"Water:Enter:Rock", "rock:Enter:Water", "Water:Exit:Rock",
                                                   "rock:Exit:Water"}));
}

TEST(PhysicsTrigger, DisabledComponentsStillReceiveAndLeavingTheWorldEndsTheOverlap) {
    TriggerScene s;
    s.Ground();
    s.Zone("Zone", {0, 1, 0}, {4, 2, 4});
    CharacterController* cc = s.Controller({0, 0, 0});
    auto* probe = cc->gameObject()->AddComponent<PhysicsProbe>(&s.journal, "player");
    probe->SetEnabled(false);
    cc->Move({0, -0.1f, 0});
    s.Steps(1);
    EXPECT_EQ(s.journal, (std::vector<std::string>{"Zone:Enter:Player", "player:Enter:Zone"}));
    s.journal.clear();
    // Disabling the controller takes it out of every volume at once.
    cc->SetEnabled(false);
    EXPECT_EQ(s.journal, (std::vector<std::string>{"Zone:Exit:Player", "player:Exit:Zone"}));
    s.journal.clear();
    s.Steps(3);
    EXPECT_TRUE(s.journal.empty());
    cc->SetEnabled(true);
    s.Steps(1);
    EXPECT_EQ(s.journal, (std::vector<std::string>{"Zone:Enter:Player", "player:Enter:Zone"}));
}

TEST(PhysicsTrigger, DestroyingAVolumeTellsTheVisitorOnly) {
    TriggerScene s;
    s.Ground();
    BoxCollider* zone = s.Zone("Zone", {0, 1, 0}, {4, 2, 4});
    CharacterController* cc = s.Controller({0, 0, 0});
    cc->gameObject()->AddComponent<PhysicsProbe>(&s.journal, "player");
    s.Steps(1);
    s.journal.clear();
    Destroy(zone->gameObject());
    s.Steps(1);
    EXPECT_EQ(s.journal, (std::vector<std::string>{"player:Exit:Zone"}));
}

// A visitor that destroys itself on entry: later callbacks of the same step must not reach it.
class SelfDestroyer : public Component {
public:
    explicit SelfDestroyer(int* enters) : enters_(enters) {}
    void OnTriggerEnter(Collider*) override {
        ++*enters_;
        Destroy(gameObject());
    }

private:
    int* enters_;
};

TEST(PhysicsTrigger, DestroyingFromACallbackIsSafe) {
    TriggerScene s;
    s.Zone("Z1", {0, 0, 0}, {2, 2, 2});
    s.Zone("Z2", {0.5f, 0, 0}, {2, 2, 2});
    GameObject* mine = s.Object("Mine", {0, 0, 0});
    mine->AddComponent<Rigidbody>()->SetIsKinematic(true);
    mine->AddComponent<SphereCollider>(0.3f);
    int enters = 0;
    mine->AddComponent<SelfDestroyer>(&enters);
    s.Steps(1);
    EXPECT_EQ(enters, 1);
    s.Steps(2);
    EXPECT_EQ(s.world.triggerPairCount(), 0u);
}

// A volume that switches off whatever enters it (a teleporter, a kill zone).
class Disabler : public Component {
public:
    void OnTriggerEnter(Collider* other) override { other->SetEnabled(false); }
};

TEST(PhysicsTrigger, VisitorDisabledByAVolumeLeavesEveryVolumeItWasAnnouncedTo) {
    TriggerScene s;
    s.Ground();
    BoxCollider* first = s.Zone("First", {0, 1, 0}, {4, 2, 4});
    first->gameObject()->AddComponent<Disabler>();
    s.Zone("Second", {0.5f, 1, 0}, {4, 2, 4});
    CharacterController* cc = s.Controller({0, 0, 0});
    s.Steps(1);
    EXPECT_FALSE(cc->isRegistered());
    // Whichever volumes heard the enter before the switch-off hear exactly one exit; the rest
    // hear nothing (a pair dropped before its turn is never announced).
    auto count = [&](const std::string& line) { return std::count(s.journal.begin(), s.journal.end(), line); };
    EXPECT_EQ(count("First:Enter:Player"), 1);
    EXPECT_EQ(count("First:Exit:Player"), 1);
    EXPECT_EQ(count("Second:Enter:Player"), count("Second:Exit:Player"));
    EXPECT_LE(count("Second:Enter:Player"), 1);
    EXPECT_EQ(s.world.triggerPairCount(), 0u);
    s.Steps(2);
    EXPECT_EQ(count("Second:Enter:Player"), count("Second:Exit:Player"));
}

}  // namespace
}  // namespace ft::test

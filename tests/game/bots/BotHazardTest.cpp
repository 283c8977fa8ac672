// Bots see damage zones and mines and plan their walks around them.
#include <gtest/gtest.h>

#include "engine/core/Context.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/bots/BotBrain.h"
#include "game/player/PlayerInteractables.h"

namespace ft::test {
namespace {

TEST(BotHazards, PathsThroughAFenceOrAMineAreSeenOthersAreNot) {
    Context ctx("hazards");
    ctx.AddSubsystem<PhysicsWorld>();
    GameObject* fence = ctx.CreateObject("Fence");
    fence->AddComponent<BoxCollider>(Vector3{2, 2, 2})->SetTrigger(true);
    fence->AddComponent<HurtTrigger>();
    GameObject* mine = ctx.CreateObject("Mine");
    mine->transform()->SetPosition({10, 0, 10});
    mine->AddComponent<BoxCollider>(Vector3{0.8f, 0.3f, 0.8f})->SetTrigger(true);
    mine->AddComponent<MineTrigger>();
    GameObject* harmless = ctx.CreateObject("Harmless");  // a zone that deals nothing is no hazard
    harmless->transform()->SetPosition({-10, 0, -10});
    harmless->AddComponent<BoxCollider>(Vector3{2, 2, 2})->SetTrigger(true);
    harmless->AddComponent<HurtTrigger>()->DamagePerTick = 0;
    ctx.Step(0.02f);

    const std::vector<Bounds> hazards = BotHazards();
    ASSERT_EQ(hazards.size(), 2u);
    struct Row {
        Vector3 from, to;
        bool crosses;
    };
    const Row rows[] = {
        {{-5, 0, 0}, {5, 0, 0}, true},      // straight through the fence
        {{-5, 0, 5}, {5, 0, 5}, false},     // well beside it
        {{-5, 0, 1.8f}, {5, 0, 1.8f}, true},  // within the metre of margin
        {{0, 0, 10}, {20, 0, 10}, true},    // over the mine
        {{-15, 0, -10}, {-5, 0, -10}, false},  // through the zone that deals nothing
    };
    for (const Row& r : rows)
        EXPECT_EQ(PathCrossesHazard(r.from, r.to, hazards), r.crosses)
            << r.from.x << "," << r.from.z << " -> " << r.to.x << "," << r.to.z;
}

}  // namespace
}  // namespace ft::test

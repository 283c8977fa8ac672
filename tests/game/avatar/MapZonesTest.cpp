// The Outpost map carries one of each interactive volume.
#include <gtest/gtest.h>

#include "content/Content.h"
#include "engine/core/Context.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/player/PlayerInteractables.h"

namespace ft::test {
namespace {

// Loads the Outpost scene into a bare context, without players or network, and counts its
// interactive volumes, so that a map edit which drops or doubles one is noticed.
TEST(MapZones, OutpostHasUsePointHurtZoneMineAndWater) {
    RegisterAllContent();
    Context ctx("zones");
    ctx.AddSubsystem<PhysicsWorld>();
    ctx.LoadScene("Outpost");
    ctx.Step(0.02f);
    ASSERT_EQ(ctx.activeSceneName(), "Outpost");
    auto triggers = ctx.FindObjectsOfType<Trigger>();
    // The size check must be fatal, because the lines after it read triggers[0]. Exactly one is
    // wanted, so the element read is certain to be the use point.
    ASSERT_EQ(triggers.size(), 1u);
    EXPECT_EQ(triggers[0]->TriggerAction, "SyncAmbientSoundNetwork");
    EXPECT_TRUE(triggers[0]->CompareTag("UseTrigger"));
    EXPECT_EQ(ctx.FindObjectsOfType<HurtTrigger>().size(), 1u);
    EXPECT_EQ(ctx.FindObjectsOfType<MineTrigger>().size(), 1u);
    EXPECT_EQ(ctx.FindObjectsOfType<WaterTrigger>().size(), 1u);
    for (auto* t : ctx.FindObjectsOfType<WaterTrigger>()) EXPECT_TRUE(t->gameObject()->GetComponent<BoxCollider>()->isTrigger());
}

}  // namespace
}  // namespace ft::test

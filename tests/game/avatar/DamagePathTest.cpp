// The one damage path: hits from the network are judged on every client before any is applied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/match/DamageRules.h"
#include "game/match/MatchFixture.h"
#include "game/match/Weapon.h"
#include "game/player/PlayerDamage.h"
#include "game/player/PlayerStats.h"
#include "game/match/MatchHud.h"
#include "game/weapons/PlayerWeapon.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/input/BotInput.h"
#include "engine/input/Input.h"
#include "net/NetView.h"

namespace ft::test {
namespace {

// Checks how a hit is judged, first as plain functions and then between two networked clients. The
// `DamageCheck` tests feed `CheckPlayerDamage` and `DamageRules` directly, without a room. The
// fixtures below put Alice and Bob in a deathmatch, let Bob's client send RPCs to Alice's avatar,
// step both clients and then compare her health and refusal counters on each copy. Spawn
// protection refuses hits too, so `DamagePath` waits for it to end before a test starts, while
// `SpawnProtectionPath` skips that wait to test the protection itself.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(DamageCheck, EachFaultAndTheLimitEdge) {
    NetPlayer* someone = reinterpret_cast<NetPlayer*>(0x10);  // only compared, never read
    NetPlayer* other = reinterpret_cast<NetPlayer*>(0x20);
    // In order: the largest damage allowed, whether the source is known, whether the game is
    // online, who sent the hit, and whether the victim is spawn protected, which is left out here
    // and so off. The cases below change one of these at a time.
    DamageJudge room{DamageRules().Limit(), true, true, someone};
    const double limit = DamageRules().Limit();
    // The limit is the largest single amount times the head factor, so a lethal hazard to the head
    // is still allowed. The product is taken in double, as the check must also cope with the
    // largest int.
    ASSERT_EQ(limit, double(kLethalHazardDamage) * double(kHeadDamageFactor));
    struct Case {
        const char* what;
        PlayerDamage hit;
        DamageJudge judge;
        DamageFault want;
    } cases[] = {
        {"body hit", {30, 1.0f, someone, "Vanguard AR"}, room, DamageFault::None},
        {"zero", {0, 1.0f, someone, "Vanguard AR"}, room, DamageFault::None},
        {"exactly the limit", {kLethalHazardDamage, kHeadDamageFactor, someone, "x"}, room, DamageFault::None},
        {"one above the limit", {kLethalHazardDamage + 1, kHeadDamageFactor, someone, "x"}, room, DamageFault::TooLarge},
        {"largest int", {std::numeric_limits<int32_t>::max(), 1.0f, someone, "x"}, room, DamageFault::TooLarge},
        {"huge factor", {1, 1e30f, someone, "x"}, room, DamageFault::TooLarge},
        {"negative amount", {-50, 1.0f, someone, "x"}, room, DamageFault::Negative},
        {"negative factor", {50, -1.0f, someone, "x"}, room, DamageFault::Negative},
        {"NaN factor", {50, kNaN, someone, "x"}, room, DamageFault::NotFinite},
        {"infinite factor", {50, kInf, someone, "x"}, room, DamageFault::NotFinite},
        {"minus infinity", {50, -kInf, someone, "x"}, room, DamageFault::NotFinite},
        {"nobody attacked", {50, 1.0f, nullptr, "x"}, room, DamageFault::UnknownAttacker},
        {"attacker is not the sender", {50, 1.0f, other, "x"}, room, DamageFault::UnknownAttacker},
        {"sender gone", {50, 1.0f, nullptr, "x"}, {limit, true, true, nullptr}, DamageFault::UnknownAttacker},
        {"offline, no attacker", {50, 1.0f, nullptr, "x"}, {limit, true, false, nullptr}, DamageFault::None},
        {"unknown source", {50, 1.0f, someone, "x"}, {limit, false, true, someone}, DamageFault::UnknownSource},
        {"just spawned", {50, 1.0f, someone, "x"}, {limit, true, true, someone, true}, DamageFault::SpawnProtected},
        {"just spawned, own fall", {5, 1.0f, someone, hazard::Falling, true}, {limit, true, true, someone, true},
         DamageFault::SpawnProtected},
        {"just spawned, suicide key", {kLethalHazardDamage, 1.0f, someone, hazard::World, true},
         {limit, true, true, someone, true}, DamageFault::None},
        {"bad hit on a protected player: the fault itself", {-5, 1.0f, someone, "x"}, {limit, true, true, someone, true},
         DamageFault::Negative},
    };
    // Several cases also fix which fault wins when two apply: minus infinity counts as not finite
    // rather than negative, and a negative hit on a protected player is reported as negative. The
    // suicide key gets through the protection, while a fall does not.
    for (const Case& c : cases) EXPECT_EQ(CheckPlayerDamage(c.hit, c.judge), c.want) << c.what;
}

TEST(DamageCheck, RulesKnowHazardsAndAdmittedSourcesAndRaiseTheLimit) {
    DamageRules rules;
    EXPECT_TRUE(rules.Knows(hazard::Falling) && rules.Knows(hazard::Zone) && rules.Knows(hazard::Mine) &&
                rules.Knows(hazard::World));
    // The built-in hazards are known from the start but do not count as admitted; that needs a
    // call to `AdmitSource`.
    EXPECT_FALSE(rules.admitted());
    EXPECT_FALSE(rules.Knows("Shell"));
    rules.AdmitSource("Shell", 5000);
    EXPECT_TRUE(rules.admitted() && rules.Knows("Shell"));
    // The limit follows the largest amount admitted so far, again multiplied by the head factor.
    EXPECT_EQ(rules.Limit(), 5000.0 * double(kHeadDamageFactor));
    rules.AdmitSource("Pea", 1);
    EXPECT_EQ(rules.largestAmount(), 5000) << "a smaller source leaves the limit";
}

// Two players in one room; Bob's client sends hits on Alice's avatar the way a hostile peer could.
class DamagePath : public MatchFixture {
protected:
    // The order counts: physics and Alice's key source are in place before anyone spawns, and the
    // room must exist before Bob can join it by name. The wait then makes sure both clients have
    // their copy of Alice, which the helpers below rely on.
    void SetUp() override {
        MatchFixture::SetUp();
        a = &AddPlayer("a", "Alice");
        b = &AddPlayer("b", "Bob");
        for (Context* c : {a, b}) c->AddSubsystem<PhysicsWorld>();
        aliceKeys = &a->Get<Input>().UseSource<BotInput>();
        CreateDeathmatch(*a, "Hits", 5.0f);
        JoinByName(*b, "Hits");
        for (Context* c : {a, b}) In(*c, [&] { Hub(*c).SpawnPlayer("none"); return 0; });
        ASSERT_TRUE(h.RunUntil([&] { return AliceOn(*a) && AliceOn(*b); }));
        // Takes a name from the game's own weapon list, so that the source is one the rules know
        // and a refusal must come from something else.
        weapon = Hub(*b).AllGameWeapons.at(0)->WeaponName;
        if (waitOutProtection) {
            ASSERT_TRUE(h.RunUntil([&] { return Protected(*a) == 0 && Protected(*b) == 0; }))
                << "the spawn protection never ended";
        }
    }
    // Reads the time left on one client's copy. Alice's avatar must exist there, since the result
    // of `AliceOn` is used without a null test.
    float Protected(Context& on) { return In(on, [&] { return AliceOn(on)->spawnProtectionLeft(); }); }
    // Finds her avatar by the actor number of its owner, which is the same on both clients.
    // Returns null while the copy has not appeared, so it can be polled during setup.
    PlayerStats* AliceOn(Context& on) {
        int32_t actor = Net(*a).localPlayer()->actorNumber();
        for (PlayerStats* s : on.FindObjectsOfType<PlayerStats>())
            if (NetView* v = s->PlayerVarnetView.get(); v && v->ownerActor() == actor) return s;
        return nullptr;
    }
    // Bob sends one "ApplyPlayerDamage" with these arguments, then both clients run a while.
    void BobSends(int32_t dmg, const std::string& source, bool attackerIsBob, float factor, bool self = false) {
        In(*b, [&] {
            NetPlayer* attacker = attackerIsBob ? Net(*b).localPlayer() : nullptr;
            AliceOn(*b)->PlayerVarnetView->RPC("ApplyPlayerDamage", RpcTarget::All, dmg, source, attacker, factor, self);
            return 0;
        });
        h.Step(10);
    }
    Context* a = nullptr;
    Context* b = nullptr;
    BotInput* aliceKeys = nullptr;
    std::string weapon;
    bool waitOutProtection = true;
};

TEST_F(DamagePath, BadHitsFromTheNetworkAreRefusedAndCountedOnEveryClient) {
    struct Bad {
        int32_t dmg;
        const char* source;
        bool attackerIsBob;
        float factor;
        DamageFault fault;
    } bad[] = {
        {-100, nullptr, true, 1.0f, DamageFault::Negative},
        {30, nullptr, true, kNaN, DamageFault::NotFinite},
        {30, nullptr, true, kInf, DamageFault::NotFinite},
        {std::numeric_limits<int32_t>::max(), nullptr, true, 1.0f, DamageFault::TooLarge},
        {30, nullptr, false, 1.0f, DamageFault::UnknownAttacker},
        {30, "Railgun 9000", true, 1.0f, DamageFault::UnknownSource},
    };
    for (const Bad& c : bad) BobSends(c.dmg, c.source ? c.source : weapon, c.attackerIsBob, c.factor);
    for (Context* on : {a, b}) {
        PlayerStats* alice = AliceOn(*on);
        EXPECT_EQ(alice->PlayerHealth, 100) << (on == a ? "a" : "b") << ": nothing applied, and nothing healed";
        for (const Bad& c : bad) {
            // Faults may repeat in the table, so the expected count is worked out from it: NaN and
            // infinity both give NotFinite, which makes 2, and the other faults give 1 each.
            const auto expected = std::count_if(std::begin(bad), std::end(bad), [&](const Bad& o) { return o.fault == c.fault; });
            EXPECT_EQ(alice->refusedHits(c.fault), expected) << (on == a ? "a: " : "b: ") << DamageFaultName(c.fault);
        }
        // The total must be six as well, so no hit was also counted under a fault missing from the
        // table.
        EXPECT_EQ(alice->refusedHits(), int(std::size(bad))) << (on == a ? "a" : "b");
    }
    EXPECT_TRUE(Hub(*a).IsAlive);
}

TEST_F(DamagePath, ADeathAnnouncedByAnyoneButTheOwnerIsRefused) {
    In(*b, [&] {
        // Bob sends the death of an avatar he does not own, naming himself as the killer. If it
        // were accepted, he could score without dealing any damage.
        AliceOn(*b)->PlayerVarnetView->RPC("OnPlayerKilled", RpcTarget::All, weapon, Net(*b).localPlayer(), false);
        return 0;
    });
    h.Step(20);
    for (Context* on : {a, b}) {
        EXPECT_TRUE(AliceOn(*on)->isAlive) << (on == a ? "a" : "b");
        // Bob's own copy refuses it too, so the sender's client does not drift away from the
        // others.
        EXPECT_EQ(AliceOn(*on)->refusedDeaths(), 1) << (on == a ? "a" : "b");
        EXPECT_EQ(In(*on, [&] { return KillsDeathsExtensions::GetKills(Net(*on).FindPlayer(Net(*b).localPlayer()->actorNumber())); }), 0);
    }
    EXPECT_TRUE(Hub(*a).IsAlive);
}

TEST_F(DamagePath, FriendlyFireIsJudgedByTheVictimsTeamOnEveryCopy) {
    for (Context* c : {a, b}) In(*c, [&] { TeamExtensions::SetTeam(Net(*c).localPlayer(), Team::red); return 0; });
    // Each client sets its own player's team, and the other one learns of it over the network.
    // Hitting earlier could have the two copies judge by different teams.
    ASSERT_TRUE(h.RunUntil([&] {
        return In(*b, [&] { return TeamExtensions::GetTeam(Net(*b).FindPlayer(Net(*a).localPlayer()->actorNumber())); }) ==
                   Team::red &&
               In(*a, [&] { return TeamExtensions::GetTeam(Net(*a).FindPlayer(Net(*b).localPlayer()->actorNumber())); }) ==
                   Team::red;
    }));
    // The hubs and Bob's copy of the avatar hold a team of their own beside the player's, so the
    // test brings these in line by hand.
    Hub(*a).CurrentTeam = Team::red;
    Hub(*b).CurrentTeam = Team::red;
    AliceOn(*b)->PlayerTeam = Team::red;  // as her "SyncPlayerTeam" leaves it
    BobSends(30, weapon, true, 1.0f);
    for (Context* on : {a, b}) {
        EXPECT_EQ(AliceOn(*on)->PlayerHealth, 100) << (on == a ? "a" : "b") << ": a team mate's hit deals nothing";
        // Unchanged health alone would not tell a dropped team hit from a refused one; the counter
        // does.
        EXPECT_EQ(AliceOn(*on)->refusedHits(), 0) << "friendly fire is a rule, not a bad hit";
    }
    // Her own hazard still hurts her.
    In(*a, [&] {
        // Amount, factor, attacker, source and the self flag. The attacker is on the victim's team
        // here too, being the victim, yet the hit must count: 100 - 10 = 90.
        SendPlayerDamage(AliceOn(*a)->PlayerVarnetView.get(), {10, 1.0f, Net(*a).localPlayer(), hazard::Falling, true});
        return 0;
    });
    h.Step(10);
    for (Context* on : {a, b}) EXPECT_EQ(AliceOn(*on)->PlayerHealth, 90) << (on == a ? "a" : "b");
}

TEST_F(DamagePath, GoodHitsApplyExactlyOnceOnEveryCopy) {
    BobSends(30, weapon, true, 1.0f);
    BobSends(20, weapon, true, 0.75f);  // an arm: 15
    for (Context* on : {a, b}) {
        // 100 - 30 - 15 = 55. A hit applied twice on one copy, or missing there, would give that
        // copy another number.
        EXPECT_EQ(AliceOn(*on)->PlayerHealth, 55) << (on == a ? "a" : "b");
        EXPECT_EQ(AliceOn(*on)->refusedHits(), 0) << (on == a ? "a" : "b");
    }
    // Alice's own hazard, sent by her client with herself as the attacker.
    In(*a, [&] {
        SendPlayerDamage(AliceOn(*a)->PlayerVarnetView.get(), {10, 1.0f, Net(*a).localPlayer(), hazard::Falling, true});
        return 0;
    });
    h.Step(10);
    // 55 - 10 = 45, so hits from another player and her own hazards come off the same health on
    // both copies.
    for (Context* on : {a, b}) EXPECT_EQ(AliceOn(*on)->PlayerHealth, 45) << (on == a ? "a" : "b");
}

// Just after the spawn: Alice is protected on every client until she fires, or 2 s pass.
class SpawnProtectionPath : public DamagePath {
protected:
    void SetUp() override {
        // Must be cleared before the base setup runs, because that is where it is read; later the
        // protection would already have been waited out.
        waitOutProtection = false;
        DamagePath::SetUp();
    }
    // Null while she has no weapon manager, holds nothing, or holds an object without a
    // `PlayerWeapon`, so it can be polled until the weapon is in her hand.
    PlayerWeapon* AliceWeapon() {
        auto* manager = AliceOn(*a)->gameObject()->GetComponent<PlayerWeaponManager>();
        GameObject* held = manager ? manager->CurrentWeaponObject() : nullptr;
        return held ? held->GetComponent<PlayerWeapon>() : nullptr;
    }
    // `refusedProtected` is a running total for this avatar, not the number since the last call.
    // It must therefore stay the same once hits start to land.
    void ExpectHealth(int health, int refusedProtected, const char* when) {
        for (Context* on : {a, b}) {
            EXPECT_EQ(AliceOn(*on)->PlayerHealth, health) << (on == a ? "a: " : "b: ") << when;
            EXPECT_EQ(AliceOn(*on)->refusedHits(DamageFault::SpawnProtected), refusedProtected) << (on == a ? "a: " : "b: ") << when;
        }
    }
};

TEST_F(SpawnProtectionPath, HitsAreRefusedOnEveryClientUntilSheFires) {
    // More than a second must be left on both copies, or the steps that follow could outlast the
    // protection and test nothing.
    for (Context* on : {a, b}) EXPECT_GT(Protected(*on), 1.0f) << (on == a ? "a" : "b");
    // Shown on her HUD, and as the shell around her avatar on Bob's screen (never on her own).
    EXPECT_NE(In(*a, [&] { return MatchHud::instance()->text(HudText::SpawnProtection); }), "");
    EXPECT_TRUE(AliceOn(*b)->SpawnShield->activeSelf());
    EXPECT_FALSE(AliceOn(*a)->SpawnShield->activeSelf());
    BobSends(30, weapon, true, 1.0f);
    // This one would deal 75. A stronger hit is refused just like the plain one, which brings the
    // count to 2.
    BobSends(30, weapon, true, 2.5f);
    ExpectHealth(100, 2, "protected");

    // Her weapon in hand, one shot ends it for everybody.
    ASSERT_TRUE(h.RunUntil([&] { return AliceWeapon() != nullptr && AliceWeapon()->isFree(); }));
    // Guards the meaning of the test: had the time simply run out during the wait, the shot would
    // not be what ended the protection.
    ASSERT_GT(Protected(*a), 0.0f) << "the wait for the weapon outlasted the protection";
    aliceKeys->Press("Mouse0");
    // The key stays down for two steps so that her client sees the press before it is released.
    h.Step(2);
    aliceKeys->Release("Mouse0");
    ASSERT_TRUE(h.RunUntil([&] { return Protected(*a) == 0 && Protected(*b) == 0; }, 30))
        << "firing did not end the protection";
    EXPECT_FALSE(AliceOn(*b)->SpawnShield->activeSelf());
    EXPECT_EQ(In(*a, [&] { return MatchHud::instance()->text(HudText::SpawnProtection); }), "");
    BobSends(30, weapon, true, 1.0f);
    // The hit now lands, 100 - 30 = 70, and the refusals stay at the two from before the shot.
    ExpectHealth(70, 2, "after her shot");
}

TEST_F(SpawnProtectionPath, ItEndsByItselfAfterTwoSecondsAndOnlyTheOwnerEndsIt) {
    // Bob cannot lengthen it, nor end it for her.
    In(*b, [&] {
        // The RPC carries the server time at which the protection ends. If this one were obeyed,
        // far more than two seconds would be left on the copies.
        AliceOn(*b)->PlayerVarnetView->RPC("SpawnProtection", RpcTarget::All, Net(*b).ServerTimestamp() + 60000);
        return 0;
    });
    h.Step(5);
    for (Context* on : {a, b}) EXPECT_LE(Protected(*on), 2.0f) << (on == a ? "a" : "b");
    In(*b, [&] {
        // An end time of now would stop the protection at once if it were obeyed, yet both copies
        // must still have more than half a second left.
        AliceOn(*b)->PlayerVarnetView->RPC("SpawnProtection", RpcTarget::All, Net(*b).ServerTimestamp());
        return 0;
    });
    h.Step(5);
    for (Context* on : {a, b}) EXPECT_GT(Protected(*on), 0.5f) << (on == a ? "a" : "b");
    BobSends(30, weapon, true, 1.0f);
    // The hit is refused on both copies, so the protection is not just still counting down but
    // still at work.
    ExpectHealth(100, 1, "protected");
    ASSERT_TRUE(h.RunUntil([&] { return Protected(*a) == 0 && Protected(*b) == 0; }, 200));
    BobSends(30, weapon, true, 1.0f);
    // No shot was fired, so the protection ended on its own: the hit takes 30 and the count stays
    // at 1.
    ExpectHealth(70, 1, "two seconds on");
}

}  // namespace
}  // namespace ft::test

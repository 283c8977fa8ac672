// The bot's skill levels: how often simulated shots at a standing or strafing person land, by skill
// and distance, with the aim error model and a weapon's own spread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "engine/core/Random.h"
#include "game/bots/BotSkill.h"

namespace ft::test {
namespace {

// A person seen from the front: the chest the bot aims at, and the body around it.
constexpr float kHalfWidth = 0.25f, kHalfHeight = 0.8f;

// The share of `shots` that land on a person `distance` away moving `across` m/s sideways, fired
// by a bot moving `own` m/s after tracking him for 0..1.5 s, with the rifle's spread (through the
// sights beyond 12 m, as the bot aims there; from the hip closer).
float HitRate(BotSkill skill, float distance, float across = 0.0f, float own = 0.0f, int shots = 4000) {
    Random random;
    random.Seed(20270102);
    const BotSkillProfile& p = ProfileOf(skill);
    const float spread = distance > 12.0f ? 0.1f * 3.0f : 1.2f * 3.0f;  // the weapon's triggerTime
    const Vector3 eye{0, 0, 0}, chest{0, 0, distance};
    int hits = 0;
    for (int i = 0; i < shots; ++i) {
        const float tracked = random.Range(0.0f, 1.5f);
        const Vector2 error = DrawAimError(p, distance, across, own, tracked, random);
        const Vector3 aim = AimPointWithError(eye, chest, error);
        // The weapon's own spread, as a shot leaves the barrel.
        Vector3 dir = (aim - eye).normalized();
        dir = (dir + Vector3{random.Range(-0.01f, 0.01f) * spread, random.Range(-0.01f, 0.01f) * spread, 0}).normalized();
        const Vector3 at = dir * (distance / dir.z);
        if (std::fabs(at.x) <= kHalfWidth && std::fabs(at.y) <= kHalfHeight) ++hits;
    }
    return float(hits) / float(shots);
}

TEST(BotSkill, HitRateFallsWithDistanceRisesWithSkillAndNoLevelNeverMisses) {
    const float distances[] = {5, 10, 20, 35, 50, 70};
    const BotSkill skills[] = {BotSkill::Easy, BotSkill::Normal, BotSkill::Hard};
    float table[3][std::size(distances)];
    for (size_t s = 0; s < 3; ++s)
        for (size_t d = 0; d < std::size(distances); ++d) table[s][d] = HitRate(skills[s], distances[d], 2.0f);
    std::printf("hit rate against a person strafing at 2 m/s (fixed seed)\n%-8s", "skill");
    for (float d : distances) std::printf(" %5.0fm", d);
    std::printf("\n");
    for (size_t s = 0; s < 3; ++s) {
        std::printf("%-8s", BotSkillName(skills[s]));
        for (size_t d = 0; d < std::size(distances); ++d) std::printf(" %6.2f", table[s][d]);
        std::printf("\n");
    }
    for (size_t s = 0; s < 3; ++s) {
        SCOPED_TRACE(BotSkillName(skills[s]));
        for (size_t d = 1; d < std::size(distances); ++d)
            EXPECT_LE(table[s][d], table[s][d - 1] + 0.02f) << "farther hits more at " << distances[d] << " m";
        EXPECT_LT(table[s][1], 0.98f) << "some misses even at 10 m";
        EXPECT_LT(table[s][std::size(distances) - 1], 0.5f) << "most shots at 70 m miss";
        EXPECT_GT(table[s][0], 0.5f) << "at 5 m most shots land";
    }
    for (size_t d = 2; d < std::size(distances); ++d) {
        EXPECT_LT(table[0][d], table[1][d]) << "easy below normal at " << distances[d] << " m";
        EXPECT_LT(table[1][d], table[2][d]) << "normal below hard at " << distances[d] << " m";
    }
}

TEST(BotSkill, MovementOnEitherSideSpoilsTheAim) {
    for (BotSkill s : {BotSkill::Easy, BotSkill::Normal, BotSkill::Hard}) {
        SCOPED_TRACE(BotSkillName(s));
        const float still = HitRate(s, 15);
        EXPECT_LT(HitRate(s, 15, 5.0f), still * 0.8f) << "a target running across";
        EXPECT_LT(HitRate(s, 15, 0.0f, 5.0f), still * 0.8f) << "the bot running";
        const BotSkillProfile& p = ProfileOf(s);
        EXPECT_LT(AimErrorDegrees(p, 30, 0, 0, 2.0f), AimErrorDegrees(p, 30, 0, 0, 0.0f)) << "tracking settles the aim";
    }
}

TEST(BotSkill, ReactionTimesAndRangesByLevel) {
    struct Case {
        BotSkill skill;
        float reactionMin, reactionMax;
    } cases[] = {{BotSkill::Easy, 0.5f, 1.0f}, {BotSkill::Normal, 0.35f, 0.5f}, {BotSkill::Hard, 0.15f, 0.35f}};
    for (const Case& c : cases) {
        const BotSkillProfile& p = ProfileOf(c.skill);
        EXPECT_GE(p.reactionMinSeconds, c.reactionMin) << BotSkillName(c.skill);
        EXPECT_LE(p.reactionMaxSeconds, c.reactionMax) << BotSkillName(c.skill);
        EXPECT_LT(p.reactionMinSeconds, p.reactionMaxSeconds) << BotSkillName(c.skill);
    }
    // Pistols and sub-machine guns are close-quarters weapons; a rifle reaches farther, a shotgun less.
    EXPECT_LE(SensibleRange(WeaponClass::Pistol), 35.0f);
    EXPECT_LE(SensibleRange(WeaponClass::SubMachine), 40.0f);
    EXPECT_LT(SensibleRange(WeaponClass::Shotgun), SensibleRange(WeaponClass::Pistol));
    EXPECT_GT(SensibleRange(WeaponClass::Rifle), SensibleRange(WeaponClass::SubMachine));
    EXPECT_GT(SensibleRange(WeaponClass::Sniper), SensibleRange(WeaponClass::Rifle));

    EXPECT_EQ(kDefaultBotSkill, BotSkill::Normal);
    for (BotSkill s : {BotSkill::Easy, BotSkill::Normal, BotSkill::Hard}) EXPECT_EQ(ParseBotSkill(BotSkillName(s)), s);
    for (const char* bad : {"", "Normal", "expert", "hard "}) EXPECT_FALSE(ParseBotSkill(bad)) << bad;
}

}  // namespace
}  // namespace ft::test

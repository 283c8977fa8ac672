// BotSkill.h -- how well a computer player fights: its reaction, its aim and how far it will shoot.
//
// The aim error is an angle drawn afresh every few tenths of a second around the target's chest. It
// grows with the distance, with the target's speed across the view and with the bot's own speed,
// and shrinks while the bot keeps tracking one target; the weapon's own spread and recoil come on
// top, since the bot fires through the same input a person does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "game/match/Weapon.h"

namespace ft {

class Random;

enum class BotSkill : uint8_t { Easy, Normal, Hard };
inline constexpr BotSkill kDefaultBotSkill = BotSkill::Normal;

const char* BotSkillName(BotSkill skill);  // "easy", "normal", "hard"
std::optional<BotSkill> ParseBotSkill(std::string_view text);

struct BotSkillProfile {
    float reactionMinSeconds = 0.35f;  // from first sight of a target to the first shot
    float reactionMaxSeconds = 0.5f;
    float aimErrorDegrees = 1.0f;      // spread of the aim around the chest, at rest, close by
    float errorPerTenMetres = 0.18f;   // the error grows by this fraction per 10 m of distance
    float errorPerTargetSpeed = 0.25f; // degrees per m/s of the target's motion across the view
    float errorPerOwnSpeed = 0.35f;    // degrees per m/s of the bot's own motion
    float settleSeconds = 2.5f;        // tracking one target this long halves the error
    float maxTurnDegreesPerSecond = 420.0f;
    float rangeFactor = 1.0f;          // times the weapon class's sensible range
    float burstSeconds = 0.45f;        // an automatic weapon's trigger held this long at range...
    float burstPauseSeconds = 0.3f;    // ...then let go this long, for the recoil to settle
};
const BotSkillProfile& ProfileOf(BotSkill skill);

// The distance beyond which a person would not fire a weapon of this class (its spread and damage
// fall-off make it a waste of ammunition); the knife is handled by its reach.
float SensibleRange(WeaponClass weaponClass);

// The spread (standard deviation, degrees) of the aim error for one draw.
float AimErrorDegrees(const BotSkillProfile& profile, float distance, float targetSpeedAcross, float ownSpeed,
                      float trackedSeconds);

// One draw of the aim error: yaw and pitch offsets in degrees (pitch a little tighter: people sway
// more sideways than up and down).
Vector2 DrawAimError(const BotSkillProfile& profile, float distance, float targetSpeedAcross, float ownSpeed,
                     float trackedSeconds, Random& random);

// Where the bot puts its sights: `chest` seen from `eye`, moved by the angular error.
Vector3 AimPointWithError(const Vector3& eye, const Vector3& chest, const Vector2& errorDegrees);

}  // namespace ft

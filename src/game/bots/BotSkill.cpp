// BotSkill.cpp -- the three skill levels and the aim error model.
#include "game/bots/BotSkill.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Random.h"

namespace ft {

// Turns a skill level into numbers and those numbers into a point to aim at. ProfileOf supplies
// the tuning, AimErrorDegrees makes a spread from it, DrawAimError draws a random yaw and pitch
// with that spread, and AimPointWithError shifts the chest position by them. Nothing is kept
// between calls except the constant profiles and the caller's Random.
const char* BotSkillName(BotSkill skill) {
    switch (skill) {
        case BotSkill::Easy: return "easy";
        case BotSkill::Normal: return "normal";
        case BotSkill::Hard: return "hard";
    }
    return "normal";
}

// Matching is exact and case-sensitive against BotSkillName, so "Hard" or an empty text gives
// nullopt.
std::optional<BotSkill> ParseBotSkill(std::string_view text) {
    for (BotSkill s : {BotSkill::Easy, BotSkill::Normal, BotSkill::Hard})
        if (text == BotSkillName(s)) return s;
    return std::nullopt;
}

const BotSkillProfile& ProfileOf(BotSkill skill) {
    // Values follow the field order of BotSkillProfile, so reordering fields there silently
    // changes these levels; normal takes the header's defaults.
    static const BotSkillProfile easy{0.6f, 0.9f, 2.0f, 0.25f, 0.45f, 0.6f, 3.5f, 260.0f, 0.75f, 0.3f, 0.45f};
    static const BotSkillProfile normal{};
    static const BotSkillProfile hard{0.2f, 0.3f, 0.6f, 0.12f, 0.15f, 0.2f, 1.8f, 600.0f, 1.15f, 0.6f, 0.2f};
    switch (skill) {
        case BotSkill::Easy: return easy;
        case BotSkill::Hard: return hard;
        case BotSkill::Normal: break;
    }
    return normal;
}

float SensibleRange(WeaponClass weaponClass) {
    switch (weaponClass) {
        case WeaponClass::Pistol: return 30.0f;
        case WeaponClass::SubMachine: return 35.0f;
        case WeaponClass::Shotgun: return 15.0f;
        case WeaponClass::Rifle: return 60.0f;
        case WeaponClass::LightMachine: return 55.0f;
        case WeaponClass::Sniper: return 120.0f;
        case WeaponClass::Launcher: return 45.0f;
        case WeaponClass::Special: return 2.0f;
    }
    return 40.0f;
}

float AimErrorDegrees(const BotSkillProfile& p, float distance, float targetSpeedAcross, float ownSpeed,
                      float trackedSeconds) {
    // Falls from 1 towards 0 with tracking time; the 0.1 floor prevents division by zero.
    const float settle = 1.0f / (1.0f + std::max(0.0f, trackedSeconds) / std::max(0.1f, p.settleSeconds));
    const float still = p.aimErrorDegrees * (1.0f + p.errorPerTenMetres * std::max(0.0f, distance) / 10.0f);
    // Tracking shrinks only the resting part, and never below half; motion terms stay whole.
    // Normal at 20 m after 2.5 s, nobody moving: 1.36 * 0.75 = 1.02 degrees.
    return (still * (0.5f + 0.5f * settle)) + p.errorPerTargetSpeed * std::fabs(targetSpeedAcross) +
           p.errorPerOwnSpeed * std::fabs(ownSpeed);
}

Vector2 DrawAimError(const BotSkillProfile& p, float distance, float targetSpeedAcross, float ownSpeed,
                     float trackedSeconds, Random& random) {
    const float sigma = AimErrorDegrees(p, distance, targetSpeedAcross, ownSpeed, trackedSeconds);
    // A normal draw (Box-Muller): most shots near the middle, a few wide.
    auto gauss = [&] {
        // Keeps the logarithm finite when the draw is 0.
        const float u = std::max(1e-6f, random.value());
        const float v = random.value();
        return std::sqrt(-2.0f * std::log(u)) * std::cos(2.0f * Mathf::PI * v);
    };
    return {gauss() * sigma, gauss() * sigma * 0.6f};
}

Vector3 AimPointWithError(const Vector3& eye, const Vector3& chest, const Vector2& e) {
    const Vector3 d = chest - eye;
    const float dist = d.magnitude();
    // Too close for a direction; dividing would blow up.
    if (dist < 1e-3f) return chest;
    const Vector3 fwd = d / dist;
    Vector3 right = Vector3::Cross(Vector3::up(), fwd);
    // Looking straight up or down leaves no sideways axis, so a fixed one stands in.
    if (right.sqrMagnitude() < 1e-6f) right = Vector3::right();
    right = right.normalized();
    const Vector3 up = Vector3::Cross(fwd, right);
    // Scaling by distance keeps the angle true: 1 degree at 50 m moves the point about 0.87 m.
    return chest + right * (dist * std::tan(e.x * Mathf::Deg2Rad)) + up * (dist * std::tan(e.y * Mathf::Deg2Rad));
}

}  // namespace ft

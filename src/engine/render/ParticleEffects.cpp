// ParticleEffects.cpp -- effect settings.
#include "engine/render/ParticleEffects.h"

namespace ft::effects {

namespace {
// Clears the settings that only some of the effects assign, so a system that carried another
// effect before keeps nothing of it. Duration, shape, start ranges, start colour and blend are
// left to the caller, and living particles are untouched.
void Reset(ParticleSystem& ps) {
    ps.loop = false;
    ps.emissionRate = 0;
    ps.bursts.clear();
    ps.gravityModifier = 0;
    ps.drag = 0;
    ps.shapeRadius = 0;
    ps.sizeAtDeath = 1;
    ps.colorAtBirth = Color::white();
    ps.colorAtDeath = {1, 1, 1, 0};
    ps.worldSpace = true;
    ps.texture = nullptr;
}
}  // namespace

void MuzzleFlash(ParticleSystem& ps, Color color) {
    Reset(ps);
    ps.duration = 0.05f;
    ps.bursts = {{0.0f, 6}};
    ps.shape = ParticleShape::Cone;
    ps.shapeAngle = 12;
    ps.startLifetime = {0.04f, 0.07f};
    ps.startSpeed = {1.0f, 4.0f};
    ps.startSize = {0.12f, 0.25f};
    // Size grows linearly over the life: a quad 0.2 wide at birth is drawn 0.32 wide at death.
    ps.sizeAtDeath = 1.6f;
    ps.startColor = color;
    ps.blend = BlendMode::Additive;
    ps.worldSpace = false;  // stays on the barrel while the weapon moves
}

void ShellEject(ParticleSystem& ps, Color color) {
    Reset(ps);
    ps.duration = 0.1f;
    // Emit keeps at least one particle, so a detail of 0.35 still throws the casing.
    ps.bursts = {{0.0f, 1}};
    ps.shape = ParticleShape::Cone;
    ps.shapeAngle = 15;
    ps.startLifetime = 0.8f;
    ps.startSpeed = {1.5f, 2.5f};
    ps.startSize = 0.025f;
    ps.gravityModifier = 1.0f;
    ps.startColor = color;
    // Replaces the transparent death colour from Reset, so the casing keeps its alpha until it is
    // removed.
    ps.colorAtDeath = Color::white();
    ps.blend = BlendMode::Transparent;
}

void Impact(ParticleSystem& ps, Color color) {
    Reset(ps);
    ps.duration = 0.1f;
    ps.bursts = {{0.0f, 12}};
    ps.shape = ParticleShape::Cone;
    ps.shapeAngle = 35;
    ps.startLifetime = {0.2f, 0.5f};
    ps.startSpeed = {1.0f, 3.5f};
    ps.startSize = {0.03f, 0.08f};
    ps.gravityModifier = 0.6f;
    ps.drag = 1.5f;
    ps.startColor = color;
    ps.blend = BlendMode::Transparent;
}

void Smoke(ParticleSystem& ps, Color color) {
    Reset(ps);
    ps.duration = 2.0f;
    ps.loop = true;
    // With lifetimes averaging 2 s, about 40 particles are alive at full detail.
    ps.emissionRate = 20;
    ps.shape = ParticleShape::Cone;
    ps.shapeAngle = 10;
    ps.shapeRadius = 0.2f;
    ps.startLifetime = {1.5f, 2.5f};
    ps.startSpeed = {0.5f, 1.0f};
    ps.startSize = {0.4f, 0.7f};
    ps.sizeAtDeath = 2.5f;
    // Negative gravity accelerates the smoke upwards, by about 0.49 m/s².
    ps.gravityModifier = -0.05f;
    ps.startColor = color;
    ps.blend = BlendMode::Transparent;
}

void Explosion(ParticleSystem& ps, Color color) {
    Reset(ps);
    ps.duration = 0.3f;
    // The first burst leaves inside Play and the second in the Simulate step that reaches 0.05 s.
    // Each is scaled and rounded by itself: a detail of 0.35 gives 14 and 9.
    ps.bursts = {{0.0f, 40}, {0.05f, 25}};
    ps.shape = ParticleShape::Sphere;
    ps.shapeRadius = 0.5f;
    ps.startLifetime = {0.4f, 1.2f};
    ps.startSpeed = {2.0f, 8.0f};
    ps.startSize = {0.4f, 1.2f};
    ps.sizeAtDeath = 2.0f;
    ps.drag = 2.0f;
    ps.gravityModifier = 0.2f;
    ps.startColor = color;
    // Multiplies the start colour, so the default orange darkens to (0.3, 0.18, 0.06) while it
    // fades.
    ps.colorAtDeath = {0.3f, 0.3f, 0.3f, 0.0f};
    ps.blend = BlendMode::Additive;
    ps.maxParticles = 300;
}

}  // namespace ft::effects

// ParticleSystem.h -- short visual effects made of camera-facing quads: muzzle flashes, shells,
// impacts, smoke and explosions.
//
// Simulated on the CPU in Update (also headless, so `isPlaying` means the same everywhere); the
// renderer only draws what is alive. The quality level's particle detail scales how many
// particles are emitted, never the timing.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Material.h"
#include "engine/render/RenderRegistry.h"

namespace ft {

struct FloatRange {
    float min = 0, max = 0;
    FloatRange() = default;
    FloatRange(float v) : min(v), max(v) {}
    FloatRange(float lo, float hi) : min(lo), max(hi) {}
};

struct ParticleBurst {
    float time = 0.0f;  // seconds after Play
    int count = 10;
};

enum class ParticleShape : uint8_t { Point, Sphere, Cone };

struct Particle {
    Vector3 position;  // world space, or local to the transform when not `worldSpace`
    Vector3 velocity;
    float age = 0, lifetime = 1, size = 0.1f;
    Color color;
};

class ParticleSystem : public Component {
public:
    ParticleSystem();
    ~ParticleSystem() override;

    float duration = 1.0f;  // seconds of emission per cycle
    bool loop = false;
    bool playOnAwake = true;  // plays whenever the component becomes enabled
    FloatRange startLifetime{0.5f, 1.0f};
    FloatRange startSpeed{1.0f, 2.0f};
    FloatRange startSize{0.1f, 0.2f};
    Color startColor = Color::white();
    // Multipliers on the start colour at birth and death, blended linearly over the life.
    Color colorAtBirth = Color::white();
    Color colorAtDeath{1, 1, 1, 0};
    float sizeAtDeath = 1.0f;  // multiplier on the start size when a particle dies
    float gravityModifier = 0.0f;  // 1: falls at 9.81 m/s²
    float drag = 0.0f;             // fraction of speed lost per second
    float emissionRate = 0.0f;     // particles per second while emitting
    std::vector<ParticleBurst> bursts;
    ParticleShape shape = ParticleShape::Cone;  // cones open along the transform's forward
    float shapeAngle = 25.0f;   // cone half angle, degrees
    float shapeRadius = 0.0f;   // emission from a disc (cone) or ball (sphere) of this radius
    int maxParticles = 300;
    bool worldSpace = true;  // false: particles move with the transform
    BlendMode blend = BlendMode::Additive;
    std::shared_ptr<Texture> texture;  // null: a soft round dot

    void Play();
    // Stops emitting; living particles fade out unless `clear`.
    void Stop(bool clear = false);
    void Clear() { particles_.clear(); }
    // Emits `count` particles at once (scaled by the particle detail), playing or not.
    void Emit(int count);
    // From Play until Stop, or until a non-looping cycle has ended and its last particle died.
    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return emitting_; }
    int particleCount() const { return int(particles_.size()); }
    float time() const { return time_; }
    const std::vector<Particle>& particles() const { return particles_; }

    // Advances the simulation by `dt` seconds (Update does it with the frame time).
    void Simulate(float dt);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    friend class RenderRegistry<ParticleSystem>;
    RenderRegistry<ParticleSystem>::Slot renderSlot_;
    void Spawn(int count);
    float Detail() const;
    float RandomIn(const FloatRange& r);

    std::vector<Particle> particles_;
    std::minstd_rand rng_;
    float time_ = 0;
    float emitCarry_ = 0;
    size_t nextBurst_ = 0;
    bool playing_ = false;
    bool emitting_ = false;
};

}  // namespace ft

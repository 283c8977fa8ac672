// ParticleSystem.cpp -- particle emission and simulation.
#include "engine/render/ParticleSystem.h"

#include <algorithm>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/render/RenderRegistry.h"
#include "engine/render/Renderer.h"

namespace ft {

namespace {
// Effects are cosmetic: they draw from their own generator so that they never shift the game's
// random sequence.
uint32_t NextSeed() {
    static uint32_t seed = 12345;
    seed = seed * 1664525u + 1013904223u;
    // Forcing the low bit on keeps the seed from ever being zero.
    return seed | 1u;
}
}  // namespace

ParticleSystem::ParticleSystem() : rng_(NextSeed()) {}
ParticleSystem::~ParticleSystem() { RenderRegistry<ParticleSystem>::Disable(this); }

void ParticleSystem::OnEnable() {
    RenderRegistry<ParticleSystem>::Enable(this);
    if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() { RenderRegistry<ParticleSystem>::Disable(this); }

void ParticleSystem::Play() {
    // A call during emission changes nothing. Once emission has ended, the clock restarts even if
    // older particles are still alive, and those are kept.
    if (playing_ && emitting_) return;
    playing_ = emitting_ = true;
    time_ = 0;
    emitCarry_ = 0;
    nextBurst_ = 0;
    // nextBurst_ only walks forward, so an early burst listed behind a later one would have to
    // wait for it.
    std::sort(bursts.begin(), bursts.end(), [](const ParticleBurst& a, const ParticleBurst& b) { return a.time < b.time; });
    // Bursts at time zero leave with the Play call, so a flash shows on the frame it was fired.
    while (nextBurst_ < bursts.size() && bursts[nextBurst_].time <= 0.0f) Emit(bursts[nextBurst_++].count);
}

void ParticleSystem::Stop(bool clear) {
    // Without `clear`, living particles stay in the list and Simulate keeps moving them until
    // their lifetimes end.
    playing_ = emitting_ = false;
    if (clear) particles_.clear();
}

float ParticleSystem::Detail() const {
    const Renderer* r = gameObject() ? context().TryGet<Renderer>() : nullptr;
    return r ? r->quality().particleDetail : 1.0f;
}

float ParticleSystem::RandomIn(const FloatRange& r) {
    // An equal or reversed range gives its min, since the distribution requires min not to exceed
    // max.
    if (r.max <= r.min) return r.min;
    return std::uniform_real_distribution<float>(r.min, r.max)(rng_);
}

void ParticleSystem::Emit(int count) {
    if (count <= 0) return;
    // Never scale a requested burst to nothing: a single shell or flash still shows.
    Spawn(std::max(1, int(std::lround(float(count) * Detail()))));
}

void ParticleSystem::Spawn(int count) {
    // Particles over the cap are dropped, not queued: with 95 alive and maxParticles at 100, a
    // request for 20 spawns 5.
    count = std::min(count, maxParticles - int(particles_.size()));
    if (count <= 0) return;
    const Transform* t = transform();
    // The pose is read once per spawn, so world-space particles don't follow the transform
    // afterwards; the others are stored relative to the origin, unrotated.
    const Quaternion rot = worldSpace && t ? t->rotation() : Quaternion::identity();
    const Vector3 origin = worldSpace && t ? t->position() : Vector3::zero();
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < count; ++i) {
        Vector3 dir, offset;
        switch (shape) {
        case ParticleShape::Point:
            dir = Vector3{unit(rng_), unit(rng_), unit(rng_)}.normalized();
            break;
        case ParticleShape::Sphere:
            dir = Vector3{unit(rng_), unit(rng_), unit(rng_)}.normalized();
            offset = dir * (shapeRadius * std::fabs(unit(rng_)));
            break;
        case ParticleShape::Cone: {
            // shapeAngle is measured from the forward axis to the cone's edge, so 30 gives a cone
            // 60 degrees wide.
            const float a = std::fabs(unit(rng_)) * shapeAngle * Mathf::Deg2Rad;
            const float spin = unit(rng_) * Mathf::PI;
            dir = {std::sin(a) * std::cos(spin), std::sin(a) * std::sin(spin), std::cos(a)};
            // The square root spreads points evenly over the disc: a draw of 0.25 lands at half
            // the radius, which encloses a quarter of the area.
            const float r = shapeRadius * std::sqrt(std::fabs(unit(rng_)));
            offset = Vector3{std::cos(spin) * r, std::sin(spin) * r, 0};
            break;
        }
        }
        // A zero direction would leave the particle with no speed at all.
        if (dir == Vector3::zero()) dir = Vector3::forward();
        Particle p;
        p.position = origin + rot * offset;
        p.velocity = rot * dir * RandomIn(startSpeed);
        p.lifetime = std::max(1e-3f, RandomIn(startLifetime));
        p.size = RandomIn(startSize);
        p.color = startColor;
        particles_.push_back(p);
    }
}

void ParticleSystem::Simulate(float dt) {
    if (dt < 0) dt = 0;
    // Living particles move first, so the ones emitted below start this frame at age zero.
    const Vector3 gravity{0, -9.81f * gravityModifier, 0};
    // With drag 2 and a step of 0.1 s, 0.8 of the velocity is kept; the clamp stops a long step
    // from reversing it.
    const float keep = std::max(0.0f, 1.0f - drag * dt);
    for (auto& p : particles_) {
        p.age += dt;
        p.velocity = (p.velocity + gravity * dt) * keep;
        p.position += p.velocity * dt;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const Particle& p) { return p.age >= p.lifetime; }),
                     particles_.end());
    if (emitting_) {
        const float before = time_;
        time_ += dt;
        while (nextBurst_ < bursts.size() && bursts[nextBurst_].time <= time_) Emit(bursts[nextBurst_++].count);
        if (emissionRate > 0) {
            // A one-shot effect emits only up to its duration: stepping from 0.95 to 1.05 with
            // duration 1 counts 0.05 s.
            const float until = loop ? time_ : std::min(time_, duration);
            // Fractions carry over between frames: at full detail, 30 per second over 1/60 s adds
            // 0.5, so one particle leaves every second frame.
            emitCarry_ += std::max(0.0f, until - before) * emissionRate * Detail();
            const int n = int(emitCarry_);
            emitCarry_ -= float(n);
            // Spawn rather than Emit, because detail is already in the carry and a count of zero
            // must stay zero.
            Spawn(n);
        }
        if (time_ >= duration) {
            if (loop) {
                // The overshoot is kept, so 1.03 with duration 1 goes on from 0.03; the floor
                // prevents a division by zero.
                time_ = std::fmod(time_, std::max(1e-3f, duration));
                nextBurst_ = 0;
            } else {
                emitting_ = false;
            }
        }
    }
    // A one-shot effect counts as playing until its last particle is gone.
    if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
}

void ParticleSystem::Update() { Simulate(context().time().delta()); }

}  // namespace ft

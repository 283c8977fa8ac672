// ParticleEffects.h -- ready settings for the game's effects, applied to a ParticleSystem that an
// effect template carries: muzzle flash, ejected shell, bullet impact, smoke and explosion.
//
// Each sets every field it relies on (so the order of calls does not matter), leaves
// playOnAwake as the template wants it, and can be tuned afterwards.
#pragma once

#include "engine/render/ParticleSystem.h"

namespace ft::effects {

// A short bright flash at the muzzle, along the transform's forward. Plays once per Play.
void MuzzleFlash(ParticleSystem& ps, Color color = {1.0f, 0.8f, 0.4f, 1.0f});
// One brass casing thrown to the side (the transform's forward) that falls.
void ShellEject(ParticleSystem& ps, Color color = {0.85f, 0.65f, 0.25f, 1.0f});
// Sparks or dust at a hit point, out of the surface (forward = the surface normal).
void Impact(ParticleSystem& ps, Color color = {0.75f, 0.70f, 0.60f, 1.0f});
// A rising column that keeps going until stopped.
void Smoke(ParticleSystem& ps, Color color = {0.55f, 0.55f, 0.58f, 0.5f});
// A ball of fire with sparks in every direction.
void Explosion(ParticleSystem& ps, Color color = {1.0f, 0.6f, 0.2f, 1.0f});

}  // namespace ft::effects

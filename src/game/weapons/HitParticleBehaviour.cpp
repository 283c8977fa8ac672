// HitParticleBehaviour.cpp -- the impact effect's sound and lifetime.
#include "game/weapons/HitParticleBehaviour.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Context.h"
#include "engine/core/Random.h"

namespace ft {

// Picks one impact sound at random, records its index even when no audio source is there to play
// it, and leaves the object's removal to a timed routine.
void HitParticleBehaviour::Start() {
    if (!SurfaceParticleSoundEffects.empty()) {
        playedSound_ = Random::RangeI(0, int(SurfaceParticleSoundEffects.size()));
        if (AudioSource* s = SurfaceParticleAudioSource.get())
            s->PlayOneShot(SurfaceParticleSoundEffects[size_t(playedSound_)], 1.0f);
    }
    // Outside the sound check, so an effect without sounds is still removed.
    StartRoutine(DestroyAfter(DestroyTimer));
}

Routine HitParticleBehaviour::DestroyAfter(float seconds) {
    co_await Seconds(seconds);
    context().Destroy(gameObject());
}

}  // namespace ft

// HitParticleBehaviour.h -- an impact effect left by a shot: plays one of its surface sounds and
// removes itself after DestroyTimer seconds.
#pragma once

#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace ft {

class AudioSource;

class HitParticleBehaviour : public Component {
public:
    Ref<AudioSource> SurfaceParticleAudioSource;
    std::vector<AudioClipPtr> SurfaceParticleSoundEffects;  // at least one
    float DestroyTimer = 0.0f;

    void Start() override;

    // The sound played at start (-1 before), for tests.
    int playedSound() const { return playedSound_; }

private:
    Routine DestroyAfter(float seconds);
    int playedSound_ = -1;
};

}  // namespace ft

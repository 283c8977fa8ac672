// DestroyableObject.h -- a networked prop with health: bullets damage it by the remote call
// "ApplyDamage"(int damage) All; below zero every client shows its destruction and the master
// client removes it from the network.
#pragma once

#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Context.h"

namespace ft {

class AudioSource;

class DestroyableObject : public Component {
public:
    DestroyableObject();

    float health = 100.0f;
    bool playRandomDeathEffect = false;  // one random death effect instead of all
    float TimeToDestroyEffect = 5.0f;    // carried
    std::vector<Template> DeathEffect;
    Template AudioPlayer;                // an object with an audio source for the destruction sound
    bool playdeathAudio = false;
    AudioClipPtr deathClip;
    float maxDistanceToHearAudio = 100.0f;

    void ApplyDamage(int32_t damage);

    // Read-outs for tests: how often the destruction step ran, and the objects it created last.
    int destructions() const { return destructions_; }
    const std::vector<Ref<GameObject>>& lastEffects() const { return lastEffects_; }
    AudioSource* mySourceForTests() const { return mySource.get(); }

private:
    void DestructionStep();
    Ref<AudioSource> mySource;
    int destructions_ = 0;
    std::vector<Ref<GameObject>> lastEffects_;
};

}  // namespace ft

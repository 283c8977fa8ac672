// AudioSource.h -- a component that plays clips: one main clip (looping or not) and one-shots.
//
// Playback is timed in game time: a clip of length L started in the frame of time t plays
// (isPlaying) in every frame whose time is below t + L / pitch and in none after, with or
// without an AudioSystem and whatever its backend. The AudioSystem mixes the sound; without one
// nothing is heard but timing, gains and state stay right.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/anim/AnimationCurve.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Component.h"

namespace ft {

class AudioSystem;

enum class AudioRolloffMode : uint8_t {
    Logarithmic,  // minDistance / distance, held from maxDistance on
    Linear,       // 1 at minDistance down to 0 at maxDistance
    Custom,       // customRolloffCurve over distance / maxDistance (0..1)
};

class AudioSource final : public Component {
public:
    AudioSource() = default;
    ~AudioSource() override;

    // Template data and settings (read live by the mixer) --------------------------------------
    AudioClipPtr clip;                      // the main clip, for Play
    bool loop = false;
    float volume = 1.0f;                    // 0..1
    float pitch = 1.0f;                     // playback rate; 0 holds the clip where it is
    float spatialBlend = 0.0f;              // 0 = not positional, 1 = fully positional
    AudioRolloffMode rolloffMode = AudioRolloffMode::Logarithmic;
    float minDistance = 1.0f;               // metres
    float maxDistance = 500.0f;             // metres
    AnimationCurve customRolloffCurve;      // gain by distance / maxDistance; empty: linear
    AudioMixerGroupPtr outputAudioMixerGroup;  // null: the mixer's master
    bool playOnAwake = true;                // play `clip` whenever the source becomes enabled
    bool mute = false;

    // Starts `clip` from its beginning (a clip already playing starts over). Play and
    // PlayOneShot do nothing on a disabled source or an inactive object.
    void Play();
    // Stops the main clip and every one-shot.
    void Stop();
    // Plays `oneShot` once on top of whatever plays, at volume × volumeScale; it is not
    // affected by `loop` or `clip` and does not count for isPlaying.
    void PlayOneShot(AudioClipPtr oneShot, float volumeScale = 1.0f);

    // The main clip.
    [[nodiscard]] bool isPlaying() const;
    // Seconds into the main clip (wrapped when looping); 0 when stopped.
    [[nodiscard]] float time() const;
    [[nodiscard]] int oneShotsPlaying() const;

    // Loudness --------------------------------------------------------------------------------
    // Attenuation at `distance` metres by the roll-off settings (before the spatial blend).
    [[nodiscard]] float DistanceGain(float distance) const;
    // volume × volumeScale × mixer group gain × distance attenuation to the active listener
    // (blended by spatialBlend); 0 when muted.
    [[nodiscard]] float EffectiveGain(float volumeScale = 1.0f) const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class AudioSystem;
    struct OneShot {
        AudioClipPtr clip;
        int64_t startUs;
        float pitch;
        uint64_t voiceId;
    };
    // What the mixer has still to pick up.
    struct Start {
        uint64_t voiceId;
        AudioClipPtr clip;
        float volumeScale;
        bool main;
    };
    int64_t NowUs() const;
    double MainPositionAt(int64_t us) const;
    void Reanchor(int64_t us) const;
    AudioSystem* System() const;
    bool CanPlay(const char* what) const;

    bool mainActive_ = false;
    AudioClipPtr mainClip_;
    mutable int64_t anchorUs_ = 0;
    mutable double anchorPos_ = 0;  // seconds into the clip at anchorUs_
    mutable float anchorPitch_ = 1;
    mutable std::vector<OneShot> oneShots_;
    std::vector<Start> pending_;
    uint64_t nextVoiceId_ = 1;
    uint64_t mainVoiceId_ = 0;
    uint64_t stopBelow_ = 0;  // voices with a smaller id were stopped
    bool registered_ = false;
};

}  // namespace ft

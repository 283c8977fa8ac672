// AudioSource.cpp -- game-time playback state, roll-off and the hand-over of voices to the mixer.
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"

namespace ft {

// Tracks playback as arithmetic on game time and queues the matching voices for the AudioSystem.
// The main clip is described by an anchor (a time, a position and a pitch) from which isPlaying
// and time() work out the present state; one-shots keep only their start time and pitch. Play and
// PlayOneShot update this state first and add to pending_ only if a system exists, so timing does
// not depend on sound output. Pitches are limited to 0..8 before use, with 1 standing in for
// non-finite values.
static float UsablePitch(float p) { return std::isfinite(p) ? std::clamp(p, 0.0f, 8.0f) : 1.0f; }

AudioSource::~AudioSource() = default;

int64_t AudioSource::NowUs() const { return gameObject() ? context().time().timeUs() : 0; }

AudioSystem* AudioSource::System() const { return gameObject() ? context().TryGet<AudioSystem>() : nullptr; }

void AudioSource::Reanchor(int64_t us) const {
    // The position must be taken before the anchor's time and pitch are overwritten. After 2 s at
    // pitch 1, a change to pitch 2 anchors at position 2, and one second later the position is 4.
    anchorPos_ = MainPositionAt(us);
    anchorUs_ = us;
    anchorPitch_ = UsablePitch(pitch);
}

double AudioSource::MainPositionAt(int64_t us) const {
    return anchorPos_ + double(us - anchorUs_) * 1e-6 * anchorPitch_;
}

bool AudioSource::CanPlay(const char* what) const {
    if (gameObject() && isActiveAndEnabled()) return true;
    // Common and harmless (a hidden weapon model told to fire), so not a warning.
    Log::Debug("AudioSource on '{}': {} ignored: the source is disabled or its object inactive",
               gameObject() ? Component::name() : std::string("?"), what);
    return false;
}

void AudioSource::Play() {
    if (!CanPlay("Play")) return;
    if (!clip) {
        // Playing without a clip amounts to a full stop, one-shots included.
        Stop();
        return;
    }
    int64_t now = NowUs();
    mainActive_ = true;
    // A reference of its own keeps the timing tied to the clip that was started, even if `clip` is
    // reassigned meanwhile.
    mainClip_ = clip;
    anchorUs_ = now;
    anchorPos_ = 0;
    anchorPitch_ = UsablePitch(pitch);
    mainVoiceId_ = nextVoiceId_++;
    if (AudioSystem* sys = System()) {
        // Awake may have found no system to register with, so registration is tried again before a
        // voice is queued.
        if (!registered_) registered_ = sys->Register(this);
        pending_.push_back({mainVoiceId_, clip, 1.0f, true});
    }
}

void AudioSource::Stop() {
    mainActive_ = false;
    mainClip_.reset();
    oneShots_.clear();
    pending_.clear();
    // Covers every id handed out so far: after voices 1 to 3 this becomes 4, and the next voice
    // gets 4 and is not affected.
    stopBelow_ = nextVoiceId_;
    mainVoiceId_ = 0;
}

void AudioSource::PlayOneShot(AudioClipPtr oneShot, float volumeScale) {
    if (!oneShot || !CanPlay("PlayOneShot")) return;
    uint64_t id = nextVoiceId_++;
    // The pitch is copied, so later changes to `pitch` do not move this one-shot's end time.
    oneShots_.push_back({oneShot, NowUs(), UsablePitch(pitch), id});
    if (AudioSystem* sys = System()) {
        if (!registered_) registered_ = sys->Register(this);
        pending_.push_back({id, std::move(oneShot), std::max(0.0f, volumeScale), false});
    }
}

bool AudioSource::isPlaying() const {
    if (!mainActive_ || !mainClip_) return false;
    int64_t now = NowUs();
    // `pitch` is a plain field with no setter, so a change is noticed here and counts from this
    // moment on. The anchor fields are mutable for this reason.
    if (UsablePitch(pitch) != anchorPitch_) Reanchor(now);
    if (loop) return true;
    // Same arithmetic as the clip's end in microseconds, so a frame at exactly t + L is over.
    double remaining = mainClip_->lengthSeconds() - anchorPos_;
    // At pitch 0 the clip has no end time and the division below would fail; it counts as playing
    // while any of it remains.
    if (anchorPitch_ <= 0.0f) return remaining > 0;
    int64_t endUs = anchorUs_ + std::llround(remaining * 1e6 / anchorPitch_);
    return now < endUs;
}

float AudioSource::time() const {
    // isPlaying also brings the anchor up to date with the current pitch, so it has to run before
    // the position is read.
    if (!isPlaying()) return 0.0f;
    double pos = MainPositionAt(NowUs());
    double len = mainClip_->lengthSeconds();
    if (loop && len > 0) pos = std::fmod(pos, len);
    return float(pos);
}

int AudioSource::oneShotsPlaying() const {
    int64_t now = NowUs();
    // Finished one-shots are removed when counted. One started at pitch 0 never ends by itself and
    // stays until Stop.
    std::erase_if(oneShots_, [&](const OneShot& s) {
        if (s.pitch <= 0.0f) return false;
        return now >= s.startUs + std::llround(s.clip->lengthSeconds() * 1e6 / s.pitch);
    });
    return static_cast<int>(oneShots_.size());
}

// With distances 1 and 500, logarithmic roll-off gives 0.25 at 4 m and holds 0.002 from 500 m on;
// linear roll-off between 1 and 11 gives 0.5 at 6 m. The lower bounds on minD and maxD keep the
// divisions away from zero.
float AudioSource::DistanceGain(float distance) const {
    if (std::isnan(distance)) return 0.0f;
    float d = std::max(0.0f, distance);
    float minD = std::max(minDistance, 1e-4f);
    float maxD = std::max(maxDistance, minD);
    switch (rolloffMode) {
        case AudioRolloffMode::Logarithmic:
            return d <= minD ? 1.0f : minD / std::min(d, maxD);
        case AudioRolloffMode::Linear:
            if (d <= minD) return 1.0f;
            if (d >= maxD || maxD <= minD) return 0.0f;
            return 1.0f - (d - minD) / (maxD - minD);
        case AudioRolloffMode::Custom: {
            float x = std::clamp(d / maxD, 0.0f, 1.0f);
            if (customRolloffCurve.empty()) return 1.0f - x;
            return std::clamp(customRolloffCurve.Evaluate(x), 0.0f, 1.0f);
        }
    }
    return 1.0f;
}

float AudioSource::EffectiveGain(float volumeScale) const {
    if (AudioSystem* sys = System()) return sys->EffectiveGain(*this, volumeScale);
    // No mixer to ask: the group chain as set, and the first listener of the scene.
    Vector3 ear{};
    if (gameObject())
        if (auto* l = context().FindObjectOfType<AudioListener>()) ear = l->transform()->position();
    // Without a listener the ear stays at the origin, and a source without a group gets a group
    // gain of 1.
    return AudioSystem::GainFor(*this, volumeScale, outputAudioMixerGroup ? outputAudioMixerGroup->effectiveGain() : 1.0f, ear);
}

void AudioSource::Awake() {
    if (AudioSystem* sys = System()) registered_ = sys->Register(this);
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

// Stopping discards the position, so a source enabled again starts its clip from the beginning
// instead of resuming.
void AudioSource::OnDisable() { Stop(); }

}  // namespace ft

// AudioSystem.cpp -- backend choice, voice bookkeeping and the software mixer.
#include "engine/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"

namespace ft {

// Game time drives the sound here: each PostLateUpdate works out how many output frames have
// fallen due, CollectVoices turns the sources' pending starts into voices, and the chosen backend
// consumes frames through MixBlock. A device or loopback backend calls MixBlock itself, capture
// stores the result, and silence passes a null buffer so that voices still advance and end. The
// constructor settles the backend once, consulting the environment just for Auto. Voices must be
// collected before mixing, or new starts stay unheard; RenderOffline keeps the same order.
static AudioBackendKind FromEnvironment(AudioBackendKind asked) {
    if (asked != AudioBackendKind::Auto) return asked;
    const char* e = std::getenv("FIRETEAM_AUDIO");
    if (!e) return asked;
    if (std::strcmp(e, "silent") == 0) return AudioBackendKind::Silent;
    if (std::strcmp(e, "device") == 0) return AudioBackendKind::Device;
    if (std::strcmp(e, "capture") == 0) return AudioBackendKind::Capture;
    return asked;
}

AudioSystem::AudioSystem(AudioSettings settings) : settings_(settings), mixer_(AudioMixer::CreateDefault()) {
    settings_.sampleRate = std::clamp(settings_.sampleRate, 8000, 192000);
    settings_.latencySeconds = std::clamp(settings_.latencySeconds, 0.01f, 1.0f);
    AudioBackendKind asked = FromEnvironment(settings_.backend);
    kind_ = asked;
    if (asked == AudioBackendKind::Auto || asked == AudioBackendKind::Device || asked == AudioBackendKind::Loopback) {
        std::string error;
        bool loopback = asked == AudioBackendKind::Loopback;
        backend_ = OpenOpenALBackend(settings_.sampleRate, settings_.latencySeconds, loopback, settings_.deviceName, error);
        if (backend_) {
            // Auto ends here as Device, or below as Silent, so kind_ names what really runs.
            kind_ = loopback ? AudioBackendKind::Loopback : AudioBackendKind::Device;
            Log::Info("Audio: {} at {} Hz", backend_->name(), settings_.sampleRate);
        } else {
            kind_ = AudioBackendKind::Silent;
            if (asked == AudioBackendKind::Auto)
                Log::Info("Audio: no sound device ({}); playing silently", error);
            else
                Log::Error("Audio: the {} backend was asked for but failed ({}); playing silently",
                           loopback ? "loopback" : "device", error);
        }
    }
}

AudioSystem::~AudioSystem() = default;

const char* AudioSystem::backendName() const {
    switch (kind_) {
        case AudioBackendKind::Device:
        case AudioBackendKind::Loopback: return backend_ ? backend_->name() : "silent";
        case AudioBackendKind::Capture: return "capture";
        default: return "silent";
    }
}

void AudioSystem::SetMixer(AudioMixerPtr m) {
    if (m) mixer_ = std::move(m);
}

bool AudioSystem::Register(AudioSource* s) {
    for (auto& r : sources_)
        if (r.get() == s) return true;
    sources_.emplace_back(s);
    return true;
}

void AudioSystem::Register(AudioListener* l) {
    for (auto& r : listeners_)
        if (r.get() == l) return;
    listeners_.emplace_back(l);
}

AudioListener* AudioSystem::activeListener() const {
    AudioListener* best = nullptr;
    int active = 0;
    auto consider = [&](AudioListener* l) {
        if (!l || !l->isActiveAndEnabled()) return;
        ++active;
        if (!best || l->enableSerial() > best->enableSerial()) best = l;
    };
    for (auto& r : listeners_) consider(r.get());
    if (listeners_.empty())
        if (Context* ctx = Context::currentOrNull())
            for (AudioListener* l : ctx->FindObjectsOfType<AudioListener>()) consider(l);
    if (active > 1 && !warnedListeners_) {
        const_cast<AudioSystem*>(this)->warnedListeners_ = true;
        Log::Warning("Audio: {} audio listeners are active; only the last enabled one ('{}') is heard from", active,
                     best->name());
    }
    return best;
}

// Without a listener the ear stays at the origin, and right is the world's right.
void AudioSystem::ListenerPose(Vector3& position, Vector3& right) const {
    position = {};
    right = Vector3::right();
    if (AudioListener* l = activeListener()) {
        position = l->transform()->position();
        right = l->transform()->right();
    }
}

// The blend moves the distance effect between none at 0 and full at 1: attenuation 0.2 with blend
// 0.5 gives 1 + (0.2 - 1) × 0.5 = 0.6. A non-finite volume or scale counts as 0. volumeScale has
// no upper bound, unlike volume.
float AudioSystem::GainFor(const AudioSource& s, float volumeScale, float groupGain, const Vector3& ear) {
    if (s.mute) return 0.0f;
    float blend = Mathf::Clamp01(s.spatialBlend);
    float attenuation = 1.0f;
    if (blend > 0.0f && s.transform()) attenuation = s.DistanceGain(Vector3::Distance(s.transform()->position(), ear));
    float volume = std::isfinite(s.volume) ? Mathf::Clamp01(s.volume) : 0.0f;
    float scale = std::isfinite(volumeScale) ? std::max(0.0f, volumeScale) : 0.0f;
    return volume * scale * groupGain * (1.0f + (attenuation - 1.0f) * blend);
}

float AudioSystem::EffectiveGain(const AudioSource& source, float volumeScale) const {
    float group = source.outputAudioMixerGroup ? source.outputAudioMixerGroup->effectiveGain()
                                               : mixer_->master()->effectiveGain();
    Vector3 ear, right;
    ListenerPose(ear, right);
    return GainFor(source, volumeScale, group, ear);
}

// A voice ends when its source is gone, its id lies below the source's stopBelow_ (with 5, voice 4
// ends and 5 goes on), the source names another main voice, or its cursor reaches the clip's end.
// Only the main voice obeys loop.
bool AudioSystem::VoiceAlive(const Voice& v) const {
    AudioSource* s = v.source.get();
    if (!s || !v.clip) return false;
    if (v.id < s->stopBelow_) return false;
    if (v.main && v.id != s->mainVoiceId_) return false;
    bool looping = v.main && s->loop;
    return looping || v.cursor < double(v.clip->frames());
}

void AudioSystem::CollectVoices() {
    // Dead references go first, since the loop below dereferences each source unchecked.
    std::erase_if(sources_, [](const Ref<AudioSource>& r) { return !r; });
    std::erase_if(listeners_, [](const Ref<AudioListener>& r) { return !r; });
    for (auto& r : sources_) {
        AudioSource* s = r.get();
        for (auto& start : s->pending_) {
            Voice v;
            v.source = s;
            v.raw = s;
            v.id = start.voiceId;
            v.clip = start.clip;
            v.main = start.main;
            v.volumeScale = start.volumeScale;
            voices_.push_back(std::move(v));
        }
        s->pending_.clear();
    }
    // Also catches starts that were stopped again before they were ever mixed.
    std::erase_if(voices_, [&](const Voice& v) { return !VoiceAlive(v); });
}

void AudioSystem::MixBlock(float* out, int frames) {
    if (frames <= 0) return;
    Vector3 ear, right = Vector3::right();
    if (out) {
        std::fill(out, out + size_t(frames) * 2, 0.0f);
        ListenerPose(ear, right);  // only what is heard needs it
    }
    const float outRate = float(settings_.sampleRate);
    bool positionalWithoutListener = false;
    for (Voice& v : voices_) {
        if (!VoiceAlive(v)) continue;
        AudioSource& s = *v.raw;
        const AudioClip& clip = *v.clip;
        const double len = double(clip.frames());
        const bool looping = v.main && s.loop;
        float pitch = std::isfinite(s.pitch) ? std::clamp(s.pitch, 0.0f, 8.0f) : 1.0f;
        // Clip frames per output frame: a 44100 Hz clip at pitch 1 into 48000 Hz steps 0.91875.
        // Pitch 0 freezes the cursor, so the voice waits instead of ending.
        double step = double(pitch) * clip.sampleRate() / outRate;
        // With nothing to hear, the cursor jumps the whole block at once. A looping empty clip
        // also comes here, and fmod by its zero length would give NaN, hence the length test.
        if (!out || len <= 0) {
            v.cursor += step * frames;
            if (looping && len > 0) v.cursor = std::fmod(v.cursor, len);
            continue;
        }
        float group = s.outputAudioMixerGroup ? s.outputAudioMixerGroup->effectiveGain() : mixer_->master()->effectiveGain();
        float g = GainFor(s, v.volumeScale, group, ear);
        float pan = 0.0f;
        if (s.spatialBlend > 0.0f && s.transform()) {
            Vector3 to = s.transform()->position() - ear;
            if (to.sqrMagnitude() > 1e-8f) pan = Vector3::Dot(to.normalized(), right) * Mathf::Clamp01(s.spatialBlend);
            positionalWithoutListener = positionalWithoutListener || listeners_.empty();
        }
        // The far side gets quieter and the near side is never boosted: g 0.8 and pan 0.5 give
        // left 0.4, right 0.8.
        float gl = g * std::min(1.0f, 1.0f - pan), gr = g * std::min(1.0f, 1.0f + pan);
        // A new voice starts at its target gains; ramping up from zero would dull its attack.
        if (v.gainL < 0) v.gainL = gl, v.gainR = gr;
        // Ramp from last block's gains so that volume changes do not click.
        float dl = (gl - v.gainL) / float(frames), dr = (gr - v.gainR) / float(frames);
        float cl = v.gainL, cr = v.gainR;
        const float* data = clip.samples().data();
        const int ch = clip.channels();
        const int64_t n = clip.frames();
        for (int i = 0; i < frames; ++i) {
            if (v.cursor >= len) {
                if (!looping) break;
                // fmod rather than one subtraction, because a step may be longer than a very short
                // clip.
                v.cursor = std::fmod(v.cursor, len);
            }
            int64_t k = int64_t(v.cursor);
            float f = float(v.cursor - double(k));
            // The frame to blend toward: the next one, the first again when looping, or silence
            // after a one-shot's last. Cursor 10.25 takes 0.75 of frame 10 and 0.25 of frame 11.
            int64_t k1 = k + 1 < n ? k + 1 : (looping ? 0 : -1);
            float l0 = data[k * ch], r0 = data[k * ch + ch - 1];
            float l1 = k1 >= 0 ? data[k1 * ch] : 0.0f, r1 = k1 >= 0 ? data[k1 * ch + ch - 1] : 0.0f;
            // Stepping before use lets the block's last frame reach the target gain.
            cl += dl;
            cr += dr;
            out[2 * i] += (l0 + (l1 - l0) * f) * cl;
            out[2 * i + 1] += (r0 + (r1 - r0) * f) * cr;
            v.cursor += step;
        }
        v.gainL = gl;
        v.gainR = gr;
    }
    if (positionalWithoutListener && !warnedNoListener_) {
        warnedNoListener_ = true;
        Log::Warning("Audio: positional sounds play but no AudioListener is active; they are heard from the origin");
    }
    std::erase_if(voices_, [&](const Voice& v) { return !VoiceAlive(v); });
    framesMixed_ += frames;
}

void AudioSystem::AppendCapture(const float* data, size_t samples) {
    captured_.insert(captured_.end(), data, data + samples);
    // Two samples per frame: 120 s at 48000 Hz allows 11,520,000. Both sizes are even, so trimming
    // from the front keeps left and right in place.
    size_t limit = size_t(settings_.captureLimitSeconds * settings_.sampleRate) * 2;
    if (captured_.size() > limit) captured_.erase(captured_.begin(), captured_.begin() + long(captured_.size() - limit));
}

// These frames are extra: the voices advance, but dueSoFar_ does not, so the next update still
// mixes its full share. A negative count yields an empty buffer.
void AudioSystem::RenderOffline(int frames, std::vector<float>& outStereo) {
    CollectVoices();
    outStereo.assign(size_t(std::max(0, frames)) * 2, 0.0f);
    MixBlock(outStereo.data(), frames);
}

void AudioSystem::PostLateUpdate() {
    Context* ctx = Context::currentOrNull();
    if (!ctx) return;
    const int64_t now = ctx->time().timeUs();
    // The first update takes its own start as time zero, so it mixes just its own length: at
    // 1,000,000 µs with a 0.016 s delta the base is 984,000, and 768 frames fall due at 48000 Hz.
    if (baseUs_ < 0) baseUs_ = std::max<int64_t>(0, now - std::llround(double(ctx->time().delta()) * 1e6));
    // Integer arithmetic: frames due never drift from game time.
    const int64_t due = (now - baseUs_) * settings_.sampleRate / 1000000;
    // Taking the difference of running totals carries fractions over: updates 10,010 µs apart at
    // 48000 Hz yield 480, 480, then 481 frames. Time running backwards yields 0.
    int64_t framesDue = std::max<int64_t>(0, due - dueSoFar_);
    dueSoFar_ = std::max(dueSoFar_, due);
    // Comes after the count is updated, so suspended time is forgotten rather than owed. Pending
    // starts wait in their sources until mixing resumes.
    if (suspended_) return;
    CollectVoices();
    switch (kind_) {
        case AudioBackendKind::Device:
        case AudioBackendKind::Loopback:
            if (backend_) {
                backend_->Pump(*this, framesDue);
                std::vector<float> rendered;
                backend_->TakeRendered(rendered);
                if (!rendered.empty()) AppendCapture(rendered.data(), rendered.size());
            }
            break;
        case AudioBackendKind::Capture:
            while (framesDue > 0) {
                int chunk = int(std::min<int64_t>(framesDue, 4096));
                scratch_.resize(size_t(chunk) * 2);
                MixBlock(scratch_.data(), chunk);
                AppendCapture(scratch_.data(), scratch_.size());
                framesDue -= chunk;
            }
            break;
        default:
            while (framesDue > 0) {
                // Nothing is stored, so chunks only have to fit MixBlock's int.
                int chunk = int(std::min<int64_t>(framesDue, 1 << 20));
                MixBlock(nullptr, chunk);
                framesDue -= chunk;
            }
            break;
    }
}

}  // namespace ft

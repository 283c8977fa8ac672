// OpenALBackend.cpp -- streams the software mix through one OpenAL source, to the default device
// or to a loopback device that renders on demand (which lets tests hear the device path).
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"

namespace ft {

namespace {

// Sound leaves as a chain of equal blocks: each is mixed by AudioSystem::MixBlock, copied into an
// OpenAL buffer, queued on the one source and reclaimed once played. Open has to succeed first;
// after that Pump runs once per update. On a real device Pump tops the queue up to a fixed depth,
// at the pace the hardware plays. In loopback it renders exactly the frames asked for into
// rendered_, where TakeRendered collects them. The backend object owns the device, context, source
// and buffers, and Close releases them.
constexpr int kBlockFrames = 1024;

void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

// On a machine without a sound card OpenAL's probing makes ALSA and OpenAL print a dozen lines
// to stderr; our one log line says what happened. Users who set ALSOFT_LOGLEVEL keep theirs.
void QuietProbing() {
    static bool done = false;
    if (done) return;
    done = true;
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    if (void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_GLOBAL)) {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&SilentAlsaError);
        // Stays loaded: OpenAL opens the same library and the handler must outlive it.
    }
}

class OpenALBackend final : public AudioBackend {
public:
    ~OpenALBackend() override { Close(); }

    bool Open(int rate, float latencySeconds, bool loopback, const std::string& deviceName, std::string& error) {
        loopback_ = loopback;
        rate_ = rate;
        QuietProbing();
        if (loopback) {
            // The loopback calls belong to an extension, so they are fetched at run time; render_
            // is kept for PumpLoopback.
            if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return Fail(error, "ALC_SOFT_loopback is missing");
            auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
            render_ = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
            if (!open || !render_) return Fail(error, "loopback entry points not found");
            device_ = open(nullptr);
            if (!device_) return Fail(error, "cannot open a loopback device");
            const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                    ALC_FREQUENCY, rate, 0};
            context_ = alcCreateContext(device_, attrs);
        } else {
            device_ = alcOpenDevice(deviceName.empty() ? nullptr : deviceName.c_str());
            if (!device_) return Fail(error, deviceName.empty() ? "the default device cannot be opened" : "that device cannot be opened");
            const ALCint attrs[] = {ALC_FREQUENCY, rate, 0};
            context_ = alcCreateContext(device_, attrs);
        }
        if (!context_ || !alcMakeContextCurrent(context_)) return Fail(error, "cannot create an OpenAL context");
        // Drops any stale error so that the next check judges alGenSources alone.
        alGetError();
        alGenSources(1, &source_);
        if (alGetError() != AL_NO_ERROR) return Fail(error, "cannot create an OpenAL source");
        // The mix already holds panning and distance, so the source sits on the listener and
        // OpenAL adds none.
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source_, AL_POSITION, 0, 0, 0);
        alSourcef(source_, AL_GAIN, 1.0f);
        if (alIsExtensionPresent("AL_SOFT_direct_channels")) alSourcei(source_, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
        float_ = alIsExtensionPresent("AL_EXT_FLOAT32") == AL_TRUE;
        // Latency in whole blocks: 0.08 s × 48000 / 1024 = 3.75, so 4 blocks or about 85 ms. Two
        // is the least, so one can play while the other is refilled.
        buffersAhead_ = std::max(2, int(std::ceil(latencySeconds * rate / kBlockFrames)));
        if (!loopback) {
            // Start with silence queued; Pump refills what the device has played.
            for (int i = 0; i < buffersAhead_; ++i) QueueBlock(nullptr);
            alSourcePlay(source_);
        }
        if (alGetError() != AL_NO_ERROR) return Fail(error, "OpenAL refused the stream setup");
        return true;
    }

    const char* name() const override { return loopback_ ? "openal-loopback" : "openal"; }

    void Pump(AudioSystem& system, int64_t framesDue) override {
        if (!context_) return;
        // The current context is process-wide, so another backend may have changed it.
        alcMakeContextCurrent(context_);
        // Must precede refilling: queuedBuffers_ counts played buffers until they are unqueued.
        Reclaim();
        if (loopback_) {
            PumpLoopback(system, framesDue);
            return;
        }
        while (queuedBuffers_ < buffersAhead_) QueueBlock(&system);
        ALint state = 0;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) alSourcePlay(source_);  // it ran dry during a long frame
    }

    // The swap leaves the caller's old contents in rendered_; clearing keeps them from being
    // handed out next time.
    void TakeRendered(std::vector<float>& out) override { out.swap(rendered_); rendered_.clear(); }

private:
    bool Fail(std::string& error, const char* why) {
        error = why;
        Close();
        return false;
    }

    // Order matters: OpenAL will not delete a buffer still attached to a source, the context
    // should not be current when destroyed, and the device closes last, after its context.
    // Resetting the handles lets the destructor run this again after Fail.
    void Close() {
        if (context_) {
            alcMakeContextCurrent(context_);
            if (source_) {
                alSourceStop(source_);
                alSourcei(source_, AL_BUFFER, 0);
                alDeleteSources(1, &source_);
            }
            if (!buffers_.empty()) alDeleteBuffers(ALsizei(buffers_.size()), buffers_.data());
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context_);
        }
        if (device_) alcCloseDevice(device_);
        context_ = nullptr;
        device_ = nullptr;
        source_ = 0;
        buffers_.clear();
        free_.clear();
    }

    // Unqueues played buffers into the free list.
    void Reclaim() {
        ALint processed = 0;
        alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0) {
            ALuint b = 0;
            alSourceUnqueueBuffers(source_, 1, &b);
            // The name stays in buffers_ too, which Close uses to delete everything.
            free_.push_back(b);
            --queuedBuffers_;
            queuedFrames_ -= kBlockFrames;
        }
    }

    // Mixes one block (silence without a system) and queues it.
    void QueueBlock(AudioSystem* system) {
        mix_.assign(size_t(kBlockFrames) * 2, 0.0f);
        if (system) system->MixBlock(mix_.data(), kBlockFrames);
        ALuint b;
        if (!free_.empty()) {
            b = free_.back();
            free_.pop_back();
        } else {
            alGenBuffers(1, &b);
            buffers_.push_back(b);
        }
        if (float_) {
            alBufferData(b, AL_FORMAT_STEREO_FLOAT32, mix_.data(), ALsizei(mix_.size() * sizeof(float)), rate_);
        } else {
            pcm_.resize(mix_.size());
            // Clamping keeps loud sums from wrapping: 1.5 becomes 32767 and -0.5 becomes -16384.
            for (size_t i = 0; i < mix_.size(); ++i)
                pcm_[i] = int16_t(std::lround(std::clamp(mix_[i], -1.0f, 1.0f) * 32767.0f));
            alBufferData(b, AL_FORMAT_STEREO16, pcm_.data(), ALsizei(pcm_.size() * sizeof(int16_t)), rate_);
        }
        // alBufferData has copied the samples, so mix_ and pcm_ are free for the next block.
        alSourceQueueBuffers(source_, 1, &b);
        ++queuedBuffers_;
        queuedFrames_ += kBlockFrames;
    }

    // The loopback device plays exactly the game time's frames; keep enough queued for them.
    void PumpLoopback(AudioSystem& system, int64_t framesDue) {
        // Queued minus playedInBlock_ is what is left to play, kept a block above the demand so
        // the source does not run dry mid-render. With 1024 queued, 300 played and 800 due, 724 is
        // below 1824, so two more blocks are queued.
        if (framesDue <= 0) return;
        while (queuedFrames_ - playedInBlock_ < framesDue + kBlockFrames) QueueBlock(&system);
        ALint state = 0;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) alSourcePlay(source_);
        size_t at = rendered_.size();
        rendered_.resize(at + size_t(framesDue) * 2);
        render_(device_, rendered_.data() + at, ALCsizei(framesDue));
        // Whole played blocks drop out here and Reclaim subtracts them from queuedFrames_, keeping
        // the two in step: 300 + 800 = 1100 leaves 76, with one block reclaimed.
        playedInBlock_ = (playedInBlock_ + framesDue) % kBlockFrames;
        Reclaim();
    }

    bool loopback_ = false;
    int rate_ = 48000;
    bool float_ = false;
    int buffersAhead_ = 4;
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    ALuint source_ = 0;
    std::vector<ALuint> buffers_, free_;
    int queuedBuffers_ = 0;
    int64_t queuedFrames_ = 0;
    // Loopback only: frames already rendered from the block at the head of the queue.
    int64_t playedInBlock_ = 0;
    std::vector<float> mix_, rendered_;
    std::vector<int16_t> pcm_;
    LPALCRENDERSAMPLESSOFT render_ = nullptr;
};

}  // namespace

// On failure the result is null and error holds the reason; Fail has already closed whatever was
// opened.
std::unique_ptr<AudioBackend> OpenOpenALBackend(int sampleRate, float latencySeconds, bool loopback,
                                                const std::string& deviceName, std::string& error) {
    auto b = std::make_unique<OpenALBackend>();
    if (!b->Open(sampleRate, latencySeconds, loopback, deviceName, error)) return nullptr;
    return b;
}

}  // namespace ft

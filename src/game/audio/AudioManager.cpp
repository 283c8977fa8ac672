// AudioManager.cpp -- the decibel curve, stored volumes and mute toggles.
#include "game/audio/AudioManager.h"

#include <cmath>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"
#include "engine/core/SingleInstance.h"
#include "engine/platform/Preferences.h"

namespace ft {

// Volume changes from a slider or a mute toggle end in SetVolume, which sends decibels to the
// mixer through Apply and then writes the raw value to the preferences. The getters read the
// preferences back, so the stored value, not a member, is the state the methods share. Awake
// applies what is stored without writing it and then leaves further changes to the slider
// listeners. The constructor exposes the toggles and setters by name.
AudioManager::AudioManager() {
    Expose("ToggleMusicMute", &AudioManager::ToggleMusicMute);
    Expose("ToggleSFXMute", &AudioManager::ToggleSFXMute);
    Expose("SetMusicVolume", &AudioManager::SetMusicVolume);
    Expose("SetSFXVolume", &AudioManager::SetSFXVolume);
}

AudioManager* AudioManager::Instance() { return CurrentInstance<AudioManager>(); }

// Half volume gives about -6 dB and 0.7 about -3.1 dB. Zero and negative input never reach log10;
// they return kSilenceDb.
float AudioManager::VolumeToDecibels(float volume) {
    if (volume > 0.0f) return 20.0f * std::log10(volume);
    return kSilenceDb;
}

void AudioManager::Awake() {
    // A copy that loses the claim returns before it binds a slider or touches the mixer.
    if (!ClaimFirstInstance(this)) {
        duplicate_ = true;
        return;
    }
    context().DontDestroyOnLoad(gameObject());

    const float music = GetMusicVolume();
    const float sfx = GetSFXVolume();
    // Value first, listener after, so showing the stored value does not write the store.
    if (Slider* s = musicSlider.get()) {
        s->SetValue(music);
        s->onValueChanged.AddListener(this, [this](float v) { SetMusicVolume(v); });
    }
    if (Slider* s = sfxSlider.get()) {
        s->SetValue(sfx);
        s->onValueChanged.AddListener(this, [this](float v) { SetSFXVolume(v); });
    }
    Apply(MUSIC_VOLUME_KEY, music);
    Apply(SFX_VOLUME_KEY, sfx);
}

void AudioManager::Apply(const char* parameter, float volume) {
    // Without a mixer from the template, the one every source of this context routes to.
    if (!audioMixer)
        if (auto* sys = context().TryGet<AudioSystem>()) audioMixer = sys->mixer();
    // The lookup above runs again on each call until a mixer is found; the flag keeps the warning
    // to one per manager.
    if (!audioMixer) {
        if (!warnedNoMixer_)
            Log::Warning("AudioManager on '{}' has no mixer; volumes are stored but not heard", name());
        warnedNoMixer_ = true;
        return;
    }
    audioMixer->SetFloat(parameter, VolumeToDecibels(volume));
}

void AudioManager::SetVolume(const char* key, const char* parameter, float volume) {
    if (!std::isfinite(volume)) {
        Log::Warning("AudioManager: volume {} for {} is not a number; ignored", volume, key);
        return;
    }
    Apply(parameter, volume);
    Preferences& prefs = Preferences::Current();
    prefs.SetFloat(key, volume);
    prefs.Save();
}

void AudioManager::SetMusicVolume(float volume) {
    SetVolume(MUSIC_VOLUME_KEY, MUSIC_VOLUME_KEY, volume);
}
void AudioManager::SetSFXVolume(float volume) {
    SetVolume(SFX_VOLUME_KEY, SFX_VOLUME_KEY, volume);
}

float AudioManager::GetMusicVolume() const {
    return Preferences::Current().GetFloat(MUSIC_VOLUME_KEY, defaultMusicVolume);
}
float AudioManager::GetSFXVolume() const {
    return Preferences::Current().GetFloat(SFX_VOLUME_KEY, defaultSFXVolume);
}

void AudioManager::ToggleMute(const char* key, const char* parameter, float defaultVolume, Slider* slider) {
    const float current = Preferences::Current().GetFloat(key, defaultVolume);
    // Un-muting goes to the default, not to the level before the mute: for music, a stored 0.3
    // toggles to 0 and then to 0.7.
    const float next = current > 0.0f ? 0.0f : defaultVolume;
    SetVolume(key, parameter, next);
    if (slider) slider->SetValue(next);
}

void AudioManager::ToggleMusicMute() {
    ToggleMute(MUSIC_VOLUME_KEY, MUSIC_VOLUME_KEY, defaultMusicVolume, musicSlider.get());
}
void AudioManager::ToggleSFXMute() {
    ToggleMute(SFX_VOLUME_KEY, SFX_VOLUME_KEY, defaultSFXVolume, sfxSlider.get());
}

}  // namespace ft

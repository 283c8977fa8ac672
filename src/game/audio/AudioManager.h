// AudioManager.h -- music and effects volumes: slider value (0..1) -> decibels on the mixer's
// exposed "MusicVolume" / "SFXVolume", kept in the preferences under the same keys.
//
// One per app run: the first manager wins, survives scene loads, and a later copy (a reloaded
// menu) destroys its own object. Every change is written to the preferences file at once;
// nothing is stored until a slider or mute button is used.
#pragma once

#include "engine/audio/AudioMixer.h"
#include "engine/core/Component.h"
#include "engine/ui/Slider.h"

namespace ft {

class AudioManager : public Component {
public:
    static constexpr const char* MUSIC_VOLUME_KEY = "MusicVolume";
    static constexpr const char* SFX_VOLUME_KEY = "SFXVolume";
    static constexpr float kSilenceDb = -80.0f;

    AudioManager();
    // The single manager of the current context; null when none.
    static AudioManager* Instance();

    // 20 log10(volume) for volume > 0, else -80.
    static float VolumeToDecibels(float volume);

    // Template data ----------------------------------------------------------------------------
    AudioMixerPtr audioMixer;         // with the exposed parameters "MusicVolume" and "SFXVolume"
    Ref<Slider> musicSlider;          // may be absent
    Ref<Slider> sfxSlider;            // may be absent
    float defaultMusicVolume = 0.7f;  // when none is stored, and what un-muting restores
    float defaultSFXVolume = 0.8f;

    // A non-finite volume is refused with a warning (nothing applied or stored).
    void SetMusicVolume(float volume);
    void SetSFXVolume(float volume);
    // Mutes when the stored (or default) volume is above 0, else restores the default.
    void ToggleMusicMute();
    void ToggleSFXMute();
    float GetMusicVolume() const;
    float GetSFXVolume() const;

    void Awake() override;

private:
    void Apply(const char* parameter, float volume);
    void SetVolume(const char* key, const char* parameter, float volume);
    void ToggleMute(const char* key, const char* parameter, float defaultVolume, Slider* slider);
    bool duplicate_ = false;
    bool warnedNoMixer_ = false;
};

}  // namespace ft

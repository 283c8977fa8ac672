// MuteButton.cpp -- toggling and the picture.
#include "game/audio/MuteButton.h"

#include "game/audio/AudioManager.h"

namespace ft {

// Toggles one of the two volumes through the AudioManager and picks the sprite from the stored
// volume, keeping no muted flag of its own, so the picture shows the state as of Start or the last
// toggle.
MuteButton::MuteButton() {
    Expose("ToggleMute", &MuteButton::ToggleMute);
}

void MuteButton::Start() {
    UpdatePicture();
}

void MuteButton::ToggleMute() {
    if (AudioManager* m = AudioManager::Instance()) {
        if (audioType == AudioType::SFX)
            m->ToggleSFXMute();
        else
            m->ToggleMusicMute();
    }
    UpdatePicture();
}

void MuteButton::UpdatePicture() {
    Image* image = buttonImage.get();
    if (!image || !unmutedSprite.isSet() || !mutedSprite.isSet()) return;
    AudioManager* m = AudioManager::Instance();
    if (!m) return;
    float volume = audioType == AudioType::SFX ? m->GetSFXVolume() : m->GetMusicVolume();
    image->sprite = volume > 0.0f ? unmutedSprite : mutedSprite;
}

}  // namespace ft

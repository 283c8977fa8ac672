// MenuAudioInitializer.cpp -- slider values from the stored volumes, then the bindings.
#include "game/audio/MenuAudioInitializer.h"

#include "game/audio/AudioManager.h"

namespace ft {

// Links one menu's widgets to the current AudioManager: moving a slider sets a volume, clicking a
// button toggles a mute. A slider gets its value before its listener, so showing the stored level
// does not write it back. Sliders are bound only if a manager exists at this point, while the mute
// buttons look it up at each click.
void MenuAudioInitializer::Start() {
    if (AudioManager* m = AudioManager::Instance()) {
        if (Slider* s = musicSlider.get()) {
            s->SetValue(m->GetMusicVolume());
            s->onValueChanged.AddListener(m, [](float v) {
                if (AudioManager* am = AudioManager::Instance()) am->SetMusicVolume(v);
            });
        }
        if (Slider* s = sfxSlider.get()) {
            s->SetValue(m->GetSFXVolume());
            s->onValueChanged.AddListener(m, [](float v) {
                if (AudioManager* am = AudioManager::Instance()) am->SetSFXVolume(v);
            });
        }
    }
    if (Button* b = musicMuteButton.get()) {
        b->onClick.AddListener(this, [this] {
            AudioManager* m = AudioManager::Instance();
            if (m) m->ToggleMusicMute();
            // Read back after the toggle, so this menu's slider follows the new level.
            if (Slider* s = musicSlider.get(); s && m) s->SetValue(m->GetMusicVolume());
        });
    }
    if (Button* b = sfxMuteButton.get()) {
        b->onClick.AddListener(this, [this] {
            AudioManager* m = AudioManager::Instance();
            if (m) m->ToggleSFXMute();
            if (Slider* s = sfxSlider.get(); s && m) s->SetValue(m->GetSFXVolume());
        });
    }
}

}  // namespace ft

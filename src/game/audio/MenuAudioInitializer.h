// MenuAudioInitializer.h -- binds a menu scene's volume sliders and mute buttons to the AudioManager.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"

namespace ft {

class MenuAudioInitializer : public Component {
public:
    Ref<Slider> musicSlider;  // each may be absent
    Ref<Slider> sfxSlider;
    Ref<Button> musicMuteButton;
    Ref<Button> sfxMuteButton;

    void Start() override;
};

}  // namespace ft

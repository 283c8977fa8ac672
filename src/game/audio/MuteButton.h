// MuteButton.h -- a stand-alone mute button that shows a muted or unmuted picture.
#pragma once

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/ui/Image.h"

namespace ft {

class MuteButton : public Component {
public:
    enum class AudioType : uint8_t { Music = 0, SFX = 1 };

    MuteButton();

    AudioType audioType = AudioType::Music;
    Ref<Image> buttonImage;
    Sprite unmutedSprite;
    Sprite mutedSprite;

    // Bound to the button's click in the template; toggles through the manager, then the picture.
    void ToggleMute();
    void Start() override;

private:
    void UpdatePicture();
};

}  // namespace ft

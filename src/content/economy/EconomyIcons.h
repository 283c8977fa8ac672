// EconomyIcons.h -- small generated pictures for the sound controls.
#pragma once

#include "engine/ui/Image.h"

namespace ft {

// A loudspeaker with sound waves (on) or with a cross (off).
Sprite SpeakerSprite(bool muted);

}  // namespace ft

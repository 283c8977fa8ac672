// FpsCounter.h -- a frames-per-second text, shown when the player's settings ask for it.
#pragma once

#include "engine/core/Component.h"
#include "game/ui/WidgetTypes.h"

namespace ft {

class FpsCounter : public Component {
public:
    Ref<Text> text;  // shown and written only while PlayerSettings::showFps is set
    Ref<GameObject> plate;  // shown with it, when there is one (else the text alone)

    void Update() override;

private:
    double windowStart_ = -1;  // real time the current half-second window began
    int frames_ = 0;
};

}  // namespace ft

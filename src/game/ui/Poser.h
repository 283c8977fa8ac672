// Poser.h -- freezes a clip-animated model in one frame of a clip, on request.
#pragma once

#include "engine/anim/AnimationClip.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace ft {

class Animation;

class Poser : public Component {
public:
    Ref<Animation> animationComponent;  // template
    AnimationClipPtr clip;              // template
    float poseTime = 0;                 // seconds into the clip
    bool pose = false;                  // request: sampled once in the next frame, then cleared

    void Update() override;

private:
    void Pose();
};

}  // namespace ft

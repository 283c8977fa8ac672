// Poser.cpp -- samples one pose of a clip into the model and leaves it there.
#include "game/ui/Poser.h"

#include "engine/anim/Animation.h"
#include "engine/core/Log.h"

namespace ft {

void Poser::Update() {
    if (!pose) return;
    Pose();
    pose = false;
}

void Poser::Pose() {
    Animation* anim = animationComponent.get();
    if (!anim || !clip) {
        Log::Warning("Poser on '{}': set animationComponent and clip in the template", name());
        return;
    }
    AnimationClipPtr previous = anim->clip;
    anim->clip = clip;
    if (!anim->GetState(clip->name)) anim->AddClip(clip);
    // Play first: starting a state that is not playing rewinds it, which would undo the time.
    anim->Play(clip->name);
    if (AnimationState* state = anim->GetState(clip->name)) state->SetTime(poseTime);
    anim->Sample();
    anim->Stop();
    anim->clip = previous;
}

}  // namespace ft

// AnimationSystem.cpp -- per-frame stepping of registered animation components.
#include "engine/anim/AnimationSystem.h"

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/core/Log.h"

namespace ft {

// Keeps weak lists of animators and clip animations and steps the active ones once per frame.
// Registering twice is harmless, since a component already listed is skipped. AnimationUpdate
// advances and poses animators first, then clip animations; PostLateUpdate runs the IK pass on top
// of those poses.
void AnimationSystem::Register(Animation* a) {
    for (auto& r : animations_)
        if (r.get() == a) return;
    animations_.emplace_back(a);
}

void AnimationSystem::Register(Animator* a) {
    for (auto& r : animators_)
        if (r.get() == a) return;
    animators_.emplace_back(a);
}

void AnimationSystem::AnimationUpdate(float dt) {
    // By index: hooks may create objects whose components register while we walk the list.
    for (size_t i = 0; i < animators_.size(); ++i) {
        Animator* a = animators_[i].get();
        if (!a || !a->isActiveAndEnabled()) continue;
        a->Advance(dt);
        // State hooks run inside Advance and may destroy the animator, so the reference is read
        // again instead of reusing the pointer.
        if (Animator* still = animators_[i].get()) still->ApplyPose();
    }
    for (size_t i = 0; i < animations_.size(); ++i) {
        Animation* a = animations_[i].get();
        if (a && a->isActiveAndEnabled()) a->ApplyPose();
    }
    // Dead entries are dropped only after both walks, because erasing during a walk would shift
    // the indices and skip components.
    std::erase_if(animators_, [](const Ref<Animator>& r) { return !r; });
    std::erase_if(animations_, [](const Ref<Animation>& r) { return !r; });
}

void AnimationSystem::PostLateUpdate() {
    for (size_t i = 0; i < animators_.size(); ++i) {
        Animator* a = animators_[i].get();
        if (a && a->isActiveAndEnabled()) a->RunIKPass();
    }
}

void AnimationSystem::NoteMissing(Context& ctx) {
    static bool said = false;
    if (said) return;
    said = true;
    Log::Warning("Context '{}': animation components run without an AnimationSystem, so each one steps itself in "
                 "LateUpdate; add one with AddSubsystem<AnimationSystem>()",
                 ctx.name());
}

}  // namespace ft

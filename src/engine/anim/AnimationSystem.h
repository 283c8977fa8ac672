// AnimationSystem.h -- the subsystem that advances animators and writes animation poses each
// frame (AnimationUpdate, after Update and routines) and runs the IK pass (PostLateUpdate).
//
// Add it once per context: `ctx.AddSubsystem<AnimationSystem>()`. Animation and Animator
// components find it themselves when they wake.
#pragma once

#include <vector>

#include "engine/core/Context.h"

namespace ft {

class Animation;
class Animator;

class AnimationSystem final : public Subsystem {
public:
    void AnimationUpdate(float dt) override;
    void PostLateUpdate() override;
    int order() const override { return 100; }

    void Register(Animation* a);
    void Register(Animator* a);
    size_t animationCount() const { return animations_.size(); }
    size_t animatorCount() const { return animators_.size(); }

    // Logs, once per process, that components animate without the subsystem.
    static void NoteMissing(Context& ctx);

private:
    std::vector<Ref<Animation>> animations_;
    std::vector<Ref<Animator>> animators_;
};

}  // namespace ft

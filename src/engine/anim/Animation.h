// Animation.h -- the clip animation component: named clip states played, cross-faded and queued.
//
// Timing is exact in game time. A state of a clip of length L started in the frame of time t
// plays in every frame whose time is below t + L. In the first frame whose time reaches t + L it
// still plays during Update, scheduled calls and routines, and ends in that frame's animation
// step (before LateUpdate); in later frames it is over. So a call scheduled for the clip's
// length (a reload's completion) runs in the clip's last frame, and Update never sees the clip
// over before that call has run. Without the AnimationSystem the component steps itself in
// LateUpdate (said once in the log) with the same result. States are brought up to date
// whenever they are read; the step also writes the pose into the transforms.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/PoseMix.h"
#include "engine/core/Component.h"

namespace ft {

class Animation;

enum class QueueMode : uint8_t {
    CompleteOthers,  // the queued copy starts when every other playing state has ended
    PlayNow,         // a fresh copy starts at once, cross-fading the others out
};

// One clip as this component plays it. Copies made by CrossFadeQueued carry the clip's name
// and vanish when they end: a pointer to a copy is good only within the frame it was returned
// in; states of added clips live as long as the component.
class AnimationState {
public:
    const std::string& name() const { return name_; }
    const AnimationClipPtr& clip() const { return clip_; }
    float length() const { return clip_ ? clip_->length : 0.0f; }
    bool isQueuedCopy() const { return copy_; }
    bool enabled() const;  // playing now (or waiting in the queue)

    // Seconds into the clip (not wrapped; a looping clip's time keeps growing).
    double time() const;
    void SetTime(double seconds);
    float normalizedTime() const;
    void SetNormalizedTime(float t) { SetTime(double(t) * length()); }
    float speed() const { return speed_; }
    void SetSpeed(float speed);
    // Blend weight at the current time, fades included.
    float weight() const;
    void SetWeight(float w);
    WrapMode wrapMode() const { return clip_ ? clip_->wrapMode : WrapMode::Once; }

private:
    friend class Animation;
    static constexpr int64_t kNever = INT64_MAX;
    AnimationState(Animation* owner, std::string name, AnimationClipPtr clip, bool copy)
        : owner_(owner), name_(std::move(name)), clip_(std::move(clip)), copy_(copy) {}

    int64_t nowUs() const;
    double TimeAt(int64_t us) const;
    float WeightAt(int64_t us) const;
    // First microsecond at which the state no longer plays; kNever when it plays on.
    int64_t EndUs() const;
    bool PlayingAt(int64_t us) const { return enabled_ && !waiting_ && us < EndUs(); }
    void Anchor(int64_t us, double clipTime);
    // Events between the last step and play time `upTo` (unwrapped seconds).
    void CollectEvents(double upTo, std::vector<std::pair<std::string, Value>>& out);
    void FadeTo(int64_t us, float target, float seconds, bool stopAtEnd);
    void Halt();

    Animation* owner_;
    std::string name_;
    AnimationClipPtr clip_;
    bool copy_ = false;
    bool enabled_ = false;
    bool waiting_ = false;  // queued behind the others
    int64_t queuedAtUs_ = 0;
    float queuedFade_ = 0;
    int64_t anchorUs_ = 0;
    double timeAtAnchor_ = 0;
    float speed_ = 1.0f;
    float weight_ = 1.0f;
    bool fading_ = false;
    bool stopAtFadeEnd_ = false;
    int64_t fadeStartUs_ = 0, fadeEndUs_ = 0;
    float fadeFrom_ = 0, fadeTo_ = 0;
    double eventsDoneTo_ = -1;  // play time up to which events fired; below 0: none yet
};

class Animation final : public Component {
public:
    Animation();

    // Template data ----------------------------------------------------------------------------
    AnimationClipPtr clip;           // the default clip: played by Play() and on activation
    bool playAutomatically = true;   // play `clip` every time the object becomes active

    // Adds a state for the clip under its own name (or `name`); replaces a state of that name.
    AnimationState* AddClip(AnimationClipPtr clip, std::string name = {});
    void RemoveClip(std::string_view name);
    [[nodiscard]] AnimationClip* GetClip(std::string_view name) const;
    [[nodiscard]] AnimationState* GetState(std::string_view name) const;
    AnimationState* operator[](std::string_view name) const { return GetState(name); }
    int GetClipCount() const;

    // Playing ----------------------------------------------------------------------------------
    // Stops every other state and plays this one; a state that already plays keeps its time,
    // one that had ended starts over. False (and a warning) when there is no such state.
    bool Play();
    bool Play(std::string_view name);
    // Fades this state in and every other out over `fadeSeconds`; the others stop when faded out.
    void CrossFade(std::string_view name, float fadeSeconds = 0.3f);
    // Plays a fresh copy of the clip after the others (CompleteOthers) or at once (PlayNow).
    AnimationState* CrossFadeQueued(std::string_view name, float fadeSeconds = 0.3f,
                                    QueueMode mode = QueueMode::CompleteOthers);
    AnimationState* PlayQueued(std::string_view name, QueueMode mode = QueueMode::CompleteOthers) {
        return CrossFadeQueued(name, 0.0f, mode);
    }
    void Rewind(std::string_view name);
    void Rewind();
    void Stop();
    void Stop(std::string_view name);
    // Writes the pose of the current time into the transforms now (fires no events).
    void Sample();

    [[nodiscard]] bool IsPlaying(std::string_view name) const;
    [[nodiscard]] bool isPlaying() const;

    // Engine ------------------------------------------------------------------------------------
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;
    // Brings states up to the current game time: ends finished ones, starts queued copies
    // exactly when their predecessors end. Reading any state does this.
    void Refresh() const;
    // The animation step: fires clip events passed since the last step, ends finished states
    // and writes the pose.
    void ApplyPose();

private:
    void WritePose(int64_t now);
    friend class AnimationState;
    friend class AnimationSystem;
    int64_t NowUs() const;
    // The time up to which states may have ended: this frame's once the animation step ran,
    // else the last step's.
    int64_t EndCheckUs() const;
    AnimationState* FindOriginal(std::string_view name) const;
    AnimationState* Require(std::string_view name, const char* what) const;
    void StartState(AnimationState& s, int64_t now);
    void FadeOthers(const AnimationState& keep, int64_t now, float seconds);
    void DoRefresh(int64_t now);

    mutable std::vector<std::unique_ptr<AnimationState>> states_;
    PoseTargets targets_;
    PoseMix mix_;
    int64_t lastHaltUs_ = 0;  // when states were last stopped by hand
    int64_t steppedFrame_ = -1;  // frame of the last animation step
    int64_t lastStepUs_ = 0;     // game time of that step
    bool registered_ = false;
};

}  // namespace ft

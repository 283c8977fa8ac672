// Animation.cpp -- clip states timed on game microseconds, fades, queues and pose output.
#include "engine/anim/Animation.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/AnimationSystem.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"

namespace ft {

// Plays clips by arithmetic on game time instead of by stepping: a state stores an anchor (a
// microsecond and the clip time then), and its time, fade weight and end are computed from it on
// demand. Public calls first run DoRefresh, which ends finished states and starts queued copies,
// and then change states through StartState, FadeTo and Halt. Once per frame ApplyPose gathers
// events, refreshes, writes the blended pose and only then calls receivers. EndCheckUs ties the
// two together by holding back endings until that step has run.
static int64_t SecondsToUs(double s) { return static_cast<int64_t>(std::llround(s * 1e6)); }

// AnimationState ---------------------------------------------------------------------------------

int64_t AnimationState::nowUs() const { return owner_->NowUs(); }

bool AnimationState::enabled() const {
    owner_->Refresh();
    return enabled_;
}

// Elapsed time since the anchor, scaled by speed. Anchored at 1,000,000 us with clip time 0.5 and
// speed 2, the state is at 0.5 + 0.25 * 2 = 1.0 at 1,250,000 us. A stopped or waiting state stands
// still at its anchor time.
double AnimationState::TimeAt(int64_t us) const {
    if (!enabled_ || waiting_) return timeAtAnchor_;
    return timeAtAnchor_ + double(us - anchorUs_) * 1e-6 * speed_;
}

float AnimationState::WeightAt(int64_t us) const {
    if (!fading_) return weight_;
    // A fade of no length jumps straight to its target, which also keeps the division below from
    // dividing by zero.
    if (us >= fadeEndUs_ || fadeEndUs_ <= fadeStartUs_) return fadeTo_;
    float f = float(double(us - fadeStartUs_) / double(fadeEndUs_ - fadeStartUs_));
    return fadeFrom_ + (fadeTo_ - fadeFrom_) * std::clamp(f, 0.0f, 1.0f);
}

// Only a Once clip ends by running out; any other goes on until a stopping fade or a Halt ends it.
// At speed 0 a clip has no end of its own either.
int64_t AnimationState::EndUs() const {
    int64_t end = kNever;
    if (clip_ && clip_->endsByItself()) {
        double len = std::isfinite(clip_->length) ? clip_->length : 0.0;
        // With length 1, anchor time 0.5 and speed 2, the end is 250,000 us after the anchor. A
        // state anchored past its end is over at the anchor itself, never earlier. Running
        // backward, the end is where clip time reaches 0.
        if (speed_ > 0) end = anchorUs_ + std::max<int64_t>(0, SecondsToUs((len - timeAtAnchor_) / speed_));
        else if (speed_ < 0) end = anchorUs_ + std::max<int64_t>(0, SecondsToUs(timeAtAnchor_ / -speed_));
    }
    // Whichever comes first wins, so a clip may run out before its fade-out is done.
    if (fading_ && stopAtFadeEnd_) end = std::min(end, fadeEndUs_);
    return end;
}

// Restarts the time arithmetic from this point. Moving back lowers the event mark, so events can
// fire again on the way forward; moving ahead leaves the mark, so events that were passed but not
// yet collected are still due.
void AnimationState::Anchor(int64_t us, double clipTime) {
    anchorUs_ = us;
    timeAtAnchor_ = clipTime;
    if (clipTime <= 0) eventsDoneTo_ = -1;  // a fresh start fires events at 0 too
    else if (clipTime < eventsDoneTo_) eventsDoneTo_ = clipTime;
}

void AnimationState::CollectEvents(double upTo, std::vector<std::pair<std::string, Value>>& out) {
    // Time that has not gone beyond the mark fires nothing, so a second step at the same time
    // repeats no event.
    if (!clip_ || clip_->events.empty() || !(upTo > eventsDoneTo_)) return;
    // In whole microseconds, as clip ends are, so that an event at 0.2 s fires in the frame at 0.2 s.
    const int64_t fromUs = eventsDoneTo_ < 0 ? -1 : SecondsToUs(eventsDoneTo_);
    const int64_t toUs = SecondsToUs(upTo);
    // The mark moves before any event is chosen. Cycles left out by the limit below are therefore
    // dropped, not made up for later.
    eventsDoneTo_ = upTo;
    const int64_t lenUs = SecondsToUs(clip_->length);
    bool repeats = (clip_->wrapMode == WrapMode::Loop || clip_->wrapMode == WrapMode::PingPong) && lenUs > 0;
    if (!repeats) {
        for (const AnimationEvent& e : clip_->events) {
            int64_t at = SecondsToUs(e.time);
            // The window is open at the start and closed at the end, so an event on the border of
            // two steps fires once. A start of -1 lets an event at 0 in.
            if (at > fromUs && at <= toUs) out.emplace_back(e.functionName, e.parameter);
        }
        return;
    }
    // Cycle by cycle (a ping-pong clip fires its events once per cycle, on the way out).
    const int64_t cycleUs = clip_->wrapMode == WrapMode::PingPong ? 2 * lenUs : lenUs;
    // With a 1 s loop and a window from 900,000 to 1,200,000 us, first is 0 and last is 1. An
    // event at 0.1 s gives 100,000 (too early) and 1,100,000, which fires.
    int64_t first = std::max<int64_t>(0, fromUs) / cycleUs;
    int64_t last = std::min(toUs / cycleUs, first + 3);  // a long stall fires a few cycles, not all
    for (int64_t k = first; k <= last; ++k)
        for (const AnimationEvent& e : clip_->events) {
            int64_t at = k * cycleUs + SecondsToUs(e.time);
            if (at > fromUs && at <= toUs) out.emplace_back(e.functionName, e.parameter);
        }
}

void AnimationState::FadeTo(int64_t us, float target, float seconds, bool stopAtEnd) {
    // Read before the fade fields are overwritten, so a fade begun in the middle of another
    // continues from the weight reached so far without a jump.
    float from = WeightAt(us);
    fading_ = true;
    fadeStartUs_ = us;
    fadeEndUs_ = us + std::max<int64_t>(0, SecondsToUs(seconds));
    fadeFrom_ = from;
    fadeTo_ = target;
    stopAtFadeEnd_ = stopAtEnd;
}

// Resets time, weight and event mark, so the next start begins at 0 at full weight. Speed is kept.
// The state stays in the list; DoRefresh later erases it if it is a copy.
void AnimationState::Halt() {
    enabled_ = false;
    waiting_ = false;
    fading_ = false;
    stopAtFadeEnd_ = false;
    weight_ = 1.0f;
    timeAtAnchor_ = 0;
    eventsDoneTo_ = -1;
}

double AnimationState::time() const {
    owner_->Refresh();
    return TimeAt(nowUs());
}

// On a stopped state the anchor keeps this time and StartState begins from it, so SetTime(0.5)
// followed by Play starts a longer clip half a second in.
void AnimationState::SetTime(double seconds) {
    owner_->Refresh();
    Anchor(nowUs(), seconds);
    eventsDoneTo_ = seconds <= 0 ? -1 : seconds;  // a jump skips the events it passes
}

float AnimationState::normalizedTime() const {
    float len = length();
    return len > 0 ? float(time() / len) : 0.0f;
}

void AnimationState::SetSpeed(float speed) {
    owner_->Refresh();
    int64_t now = nowUs();
    // Must come before the speed changes. Otherwise the new speed would apply to time already
    // played: two seconds in, going from 1 to 2 would jump the clip to 4.
    Anchor(now, TimeAt(now));
    speed_ = speed;
}

float AnimationState::weight() const {
    owner_->Refresh();
    return enabled_ && !waiting_ ? WeightAt(nowUs()) : 0.0f;
}

// Cancels a running fade along with its stop at the end, so a state being faded out plays on after
// this. Callers that want a fade must call FadeTo afterwards.
void AnimationState::SetWeight(float w) {
    fading_ = false;
    stopAtFadeEnd_ = false;
    weight_ = std::max(0.0f, w);
}

// Animation --------------------------------------------------------------------------------------

Animation::Animation() = default;

int64_t Animation::NowUs() const { return gameObject() ? context().time().timeUs() : 0; }

// Suppose the last step was at 1,000,000 us, a clip ends at 1,010,000 and the next frame is at
// 1,016,667. Until that frame's step this returns 1,000,000 and the clip still counts as playing;
// after the step it returns 1,016,667 and the clip is over.
int64_t Animation::EndCheckUs() const {
    int64_t now = NowUs();
    if (!gameObject() || steppedFrame_ < 0 || steppedFrame_ == context().time().frame()) return now;
    return std::min(now, lastStepUs_);
}

// Queued copies share the name of their original, so they are skipped here; otherwise a call by
// name could get hold of a copy that is about to vanish.
AnimationState* Animation::FindOriginal(std::string_view name) const {
    for (auto& s : states_)
        if (!s->copy_ && s->name_ == name) return s.get();
    return nullptr;
}

AnimationState* Animation::Require(std::string_view name, const char* what) const {
    AnimationState* s = FindOriginal(name);
    if (!s && clip && clip->name == name) {
        // The default clip gets its state on first use, so a template may set `clip` alone.
        states_.push_back(std::unique_ptr<AnimationState>(new AnimationState(const_cast<Animation*>(this), clip->name, clip, false)));
        s = states_.back().get();
    }
    if (!s)
        Log::Warning("Animation on '{}': cannot {} '{}': no such clip was added to it", gameObject() ? Component::name() : std::string("?"), what, name);
    return s;
}

AnimationState* Animation::AddClip(AnimationClipPtr c, std::string name) {
    if (!c) {
        Log::Warning("Animation on '{}': AddClip given no clip", Component::name());
        return nullptr;
    }
    if (name.empty()) name = c->name;
    // The state object is reused, so pointers to it stay valid and its speed is kept. Copies
    // already queued hold their own reference to the old clip and play that.
    if (AnimationState* s = FindOriginal(name)) {
        s->Halt();
        s->clip_ = std::move(c);
        return s;
    }
    states_.push_back(std::unique_ptr<AnimationState>(new AnimationState(this, std::move(name), std::move(c), false)));
    return states_.back().get();
}

// Takes queued copies of that name too, and pointers to the removed states become invalid. The
// default clip can still be played by name, since Require makes it a new state.
void Animation::RemoveClip(std::string_view name) {
    std::erase_if(states_, [&](const std::unique_ptr<AnimationState>& s) { return s->name_ == name; });
}

AnimationClip* Animation::GetClip(std::string_view name) const {
    if (AnimationState* s = FindOriginal(name)) return s->clip_.get();
    if (clip && clip->name == name) return clip.get();
    return nullptr;
}

AnimationState* Animation::GetState(std::string_view name) const {
    Refresh();
    AnimationState* s = FindOriginal(name);
    // Require is reached only for the default clip, where it succeeds, so asking for an unknown
    // name returns null without a warning.
    if (!s && clip && clip->name == name) s = Require(name, "find");
    return s;
}

// Queued copies do not count, nor does a default clip that has no state yet.
int Animation::GetClipCount() const {
    int n = 0;
    for (auto& s : states_) n += s->copy_ ? 0 : 1;
    return n;
}

void Animation::Refresh() const { const_cast<Animation*>(this)->DoRefresh(EndCheckUs()); }

void Animation::DoRefresh(int64_t now) {
    // Start queued copies at the exact moment their predecessors end, one after another.
    for (int guard = 0; guard < 64; ++guard) {
        AnimationState* w = nullptr;
        // Copies are appended to the list, so the first waiting one is the one queued longest.
        for (auto& s : states_)
            if (s->enabled_ && s->waiting_) {
                w = s.get();
                break;
            }
        if (!w) break;
        // A predecessor stopped by hand lets the queue move at that moment.
        int64_t startAt = std::max(w->queuedAtUs_, lastHaltUs_);
        bool blocked = false;
        for (auto& s : states_) {
            if (s.get() == w || !s->enabled_ || s->waiting_) continue;
            int64_t e = s->EndUs();
            if (e == AnimationState::kNever) {
                // A predecessor without an end, such as a loop, holds the queue until it is
                // stopped or faded out.
                blocked = true;
                break;
            }
            startAt = std::max(startAt, e);
        }
        if (blocked || startAt > now) break;
        for (auto& s : states_)
            if (s.get() != w && s->enabled_ && !s->waiting_) s->Halt();
        w->waiting_ = false;
        w->Anchor(startAt, 0);
        // Sets the weight the fade starts from, as FadeTo reads the current weight; the order of
        // these two calls matters.
        w->SetWeight(w->queuedFade_ > 0 ? 0.0f : 1.0f);
        if (w->queuedFade_ > 0) w->FadeTo(startAt, 1.0f, w->queuedFade_, false);
    }
    for (auto& s : states_)
        if (s->enabled_ && !s->waiting_ && s->EndUs() <= now) s->Halt();
    // Waiting copies are enabled, so they survive this. Originals stay in the list even when
    // stopped.
    std::erase_if(states_, [](const std::unique_ptr<AnimationState>& s) { return s->copy_ && !s->enabled_; });
}

void Animation::StartState(AnimationState& s, int64_t now) {
    // A state in its last frame (over by time, not yet by the animation step) starts over too.
    double t = s.PlayingAt(EndCheckUs()) ? s.TimeAt(now) : s.timeAtAnchor_;
    if (s.clip_ && s.clip_->endsByItself() && (t >= s.clip_->length || t < 0)) t = 0;
    s.enabled_ = true;
    s.waiting_ = false;
    s.Anchor(now, t);
}

void Animation::FadeOthers(const AnimationState& keep, int64_t now, float seconds) {
    // Waiting copies are left alone, so a cross-fade does not empty the queue.
    for (auto& s : states_)
        if (s.get() != &keep && s->enabled_ && !s->waiting_) s->FadeTo(now, 0.0f, seconds, true);
}

bool Animation::Play() {
    if (!clip) {
        Log::Warning("Animation on '{}': Play() without a default clip", name());
        return false;
    }
    return Play(clip->name);
}

bool Animation::Play(std::string_view name) {
    int64_t now = NowUs();
    DoRefresh(EndCheckUs());
    AnimationState* s = Require(name, "play");
    if (!s) return false;
    // Waiting copies are halted as well, and the refresh below erases them: Play empties the
    // queue.
    for (auto& o : states_)
        if (o.get() != s) o->Halt();
    StartState(*s, now);
    s->SetWeight(1.0f);
    DoRefresh(EndCheckUs());
    return true;
}

void Animation::CrossFade(std::string_view name, float fadeSeconds) {
    if (fadeSeconds <= 0.0f) {
        Play(name);
        return;
    }
    int64_t now = NowUs();
    DoRefresh(EndCheckUs());
    AnimationState* s = Require(name, "cross-fade to");
    if (!s) return;
    // Taken before StartState enables the state, since a stopped one would otherwise count as
    // playing at full weight. A state caught fading out at 0.4 climbs back from 0.4 instead of
    // dropping to 0.
    float w0 = s->PlayingAt(EndCheckUs()) ? s->WeightAt(now) : 0.0f;
    StartState(*s, now);
    s->SetWeight(w0);
    s->FadeTo(now, 1.0f, fadeSeconds, false);
    FadeOthers(*s, now, fadeSeconds);
}

AnimationState* Animation::CrossFadeQueued(std::string_view name, float fadeSeconds, QueueMode mode) {
    int64_t now = NowUs();
    DoRefresh(EndCheckUs());
    AnimationState* original = Require(name, "queue");
    if (!original) return nullptr;
    // The copy has its own clock and weight, so a clip can follow or overlap itself. It takes over
    // the original's speed as it is now; later changes to the original do not reach it.
    auto copy = std::unique_ptr<AnimationState>(new AnimationState(this, original->name_, original->clip_, true));
    copy->speed_ = original->speed_;
    AnimationState* c = copy.get();
    states_.push_back(std::move(copy));
    if (mode == QueueMode::PlayNow) {
        StartState(*c, now);
        if (fadeSeconds > 0) {
            c->SetWeight(0.0f);
            c->FadeTo(now, 1.0f, fadeSeconds, false);
            FadeOthers(*c, now, fadeSeconds);
        } else {
            for (auto& o : states_)
                if (o.get() != c && !o->waiting_) o->Halt();
        }
    } else {
        c->enabled_ = true;
        c->waiting_ = true;
        c->queuedAtUs_ = now;
        c->queuedFade_ = std::max(0.0f, fadeSeconds);
    }
    DoRefresh(EndCheckUs());
    // A copy that ended at once (zero length) is gone; report the still present one or null.
    for (auto& s : states_)
        if (s.get() == c) return c;
    return nullptr;
}

void Animation::Rewind(std::string_view name) {
    int64_t now = NowUs();
    DoRefresh(EndCheckUs());
    // Does not start anything; it only moves the time to 0, which also makes events due again.
    // Waiting copies are skipped because they are anchored when their turn comes.
    for (auto& s : states_)
        if (s->name_ == name && !s->waiting_) s->Anchor(now, 0);
}

void Animation::Rewind() {
    int64_t now = NowUs();
    DoRefresh(EndCheckUs());
    for (auto& s : states_)
        if (!s->waiting_) s->Anchor(now, 0);
}

void Animation::Stop() {
    for (auto& s : states_) s->Halt();
    // Kept as the earliest start for copies queued behind states stopped by hand.
    lastHaltUs_ = NowUs();
    DoRefresh(EndCheckUs());
}

void Animation::Stop(std::string_view name) {
    DoRefresh(EndCheckUs());
    for (auto& s : states_)
        if (s->name_ == name) s->Halt();
    // Set before the second refresh, so a copy waiting behind the stopped state starts at this
    // moment and not at its earlier queue time.
    lastHaltUs_ = NowUs();
    DoRefresh(EndCheckUs());
}

bool Animation::IsPlaying(std::string_view name) const {
    int64_t now = EndCheckUs();
    const_cast<Animation*>(this)->DoRefresh(now);
    // A copy still waiting in the queue does not count as playing.
    for (auto& s : states_)
        if (s->name_ == name && s->PlayingAt(now)) return true;
    return false;
}

bool Animation::isPlaying() const {
    int64_t now = EndCheckUs();
    const_cast<Animation*>(this)->DoRefresh(now);
    for (auto& s : states_)
        if (s->PlayingAt(now)) return true;
    return false;
}

void Animation::ApplyPose() {
    int64_t now = NowUs();
    // Recorded before the refresh and the event calls, so receivers that ask about playback see
    // this step's endings.
    if (gameObject()) steppedFrame_ = context().time().frame();
    lastStepUs_ = now;
    // Events first, up to each state's end, so that an event at a clip's last instant fires.
    std::vector<std::pair<std::string, Value>> calls;
    // Has to run before DoRefresh, which resets the event marks of ended states and erases
    // finished copies. A copy started by that refresh gets its events collected at the next step.
    for (auto& s : states_)
        if (s->enabled_ && !s->waiting_ && s->clip_ && !s->clip_->events.empty()) {
            int64_t end = std::min(now, s->EndUs());
            if (end >= s->anchorUs_) s->CollectEvents(s->TimeAt(end), calls);
        }
    DoRefresh(now);
    WritePose(now);
    // Last: a receiver may play, stop or destroy; the clips outlive this call through their states.
    if (!calls.empty() && gameObject()) {
        for (auto& [name, param] : calls) {
            // Checked before each call because the previous receiver may have destroyed this
            // object. The list holds its own names and parameters, so receivers can change the
            // states freely.
            if (!alive()) break;
            if (param.isNull()) gameObject()->SendMessageValues(name, {}, SendMessageOptions::RequireReceiver);
            else gameObject()->SendMessageValues(name, std::span<const Value>(&param, 1), SendMessageOptions::RequireReceiver);
        }
    }
}

void Animation::WritePose(int64_t now) {
    mix_.Clear();
    for (auto& s : states_) {
        if (!s->PlayingAt(now) || !s->clip_) continue;
        ClipPose pose;
        // Play time grows without wrapping, so it is folded into the clip here before sampling.
        s->clip_->Sample(s->clip_->WrapTime(s->TimeAt(now)), pose);
        mix_.Add(pose, s->WeightAt(now));
    }
    mix_.Finish();
    // With nothing to mix, the transforms keep the values they have.
    if (mix_.empty() || !transform()) return;
    std::pair<const PoseMix*, float> layer{&mix_, 1.0f};
    targets_.Apply(*transform(), std::span(&layer, 1));
}

// Leaves the step's frame and time alone, so the regular step still runs this frame and still
// fires its events.
void Animation::Sample() {
    int64_t now = NowUs();
    DoRefresh(EndCheckUs());
    WritePose(now);
}

void Animation::Awake() {
    if (clip && !FindOriginal(clip->name)) AddClip(clip);
    if (auto* sys = context().TryGet<AnimationSystem>()) {
        sys->Register(this);
        registered_ = true;
    }
}

void Animation::OnEnable() {
    if (playAutomatically && clip) Play();
}

// Stop resets times and empties the queue, so an object enabled again starts from the beginning.
void Animation::OnDisable() { Stop(); }

// With the subsystem present, stepping is left to it, apart from one catch-up on late
// registration. Without it, this is the frame's step.
void Animation::LateUpdate() {
    if (auto* sys = context().TryGet<AnimationSystem>()) {
        if (!registered_) {
            // The subsystem came after this component woke; catch up on this frame's pose.
            sys->Register(this);
            registered_ = true;
            ApplyPose();
        }
        return;
    }
    AnimationSystem::NoteMissing(context());
    ApplyPose();
}

}  // namespace ft

// Animator.cpp -- parameter store, transition evaluation, layered pose output and the IK pass.
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/TwoBoneIK.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"

namespace ft {

// Runs the controller's layered state machines and turns their states into transform poses.
// Advance moves the layers' normalized times, tests transitions and calls state hooks; ApplyPose
// then samples the current state, plus the next one during a transition, into one mix per layer;
// RunIKPass adjusts the arms last. The values run parallel to the controller's parameters, and the
// layer runs, hooks and mixes parallel to its layers, so SetController rebuilds them together.
// Hooks may call back into the animator, so a state change is recorded before its hooks run.
Animator::~Animator() = default;

// Starts over with the new controller: parameters return to their defaults and no exit hooks run
// for the states being dropped. Null leaves the animator without layers, and stepping and posing
// then do nothing.
void Animator::SetController(AnimatorControllerPtr controller) {
    controller_ = std::move(controller);
    values_.clear();
    layers_.clear();
    hooks_.clear();
    mixes_.clear();
    targets_.Reset();
    // Makes the next Advance call the enter hooks of the starting states; they do not run from
    // here.
    started_ = false;
    if (!controller_) return;
    for (const AnimatorParameter& p : controller_->parameters) values_.push_back({p.defaultFloat, p.defaultInt, p.defaultBool});
    for (const AnimatorLayer& l : controller_->layers) {
        LayerRun run;
        // An out-of-range default is clamped, so 5 in a layer of three states starts state 2. A
        // layer without states gets -1, for which StateAt returns null and stepping and posing
        // skip the layer.
        run.current = l.states.empty() ? -1 : std::clamp(l.defaultState, 0, int(l.states.size()) - 1);
        run.weight = l.defaultWeight;
        layers_.push_back(run);
        auto& perState = hooks_.emplace_back();
        for (const AnimatorState& s : l.states) {
            auto& list = perState.emplace_back();
            // The controller holds factories, not hooks, so this animator gets instances of its
            // own. A factory that returns null adds nothing.
            for (const auto& make : s.hooks)
                if (auto h = make()) list.push_back(std::move(h));
        }
    }
    mixes_.resize(layers_.size());
}

// Parameters -------------------------------------------------------------------------------------

void Animator::Warn(std::string_view name, const char* problem) const {
    // Keyed by name and problem together, so one parameter can be reported once for each kind of
    // mistake, but a bad call made every frame does not flood the log.
    std::string key = std::string(name) + "|" + problem;
    if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
    warned_.push_back(key);
    Log::Warning("Animator on '{}': parameter '{}' {}", gameObject() ? Component::name() : std::string("?"), name, problem);
}

void Animator::EnsureValues() const {
    if (!controller_) return;
    // Parameters appended to the controller after SetController get their defaults here, while
    // existing values stay untouched. Values are matched to parameters by index, so inserting or
    // reordering parameters in a live controller would attach values to the wrong names.
    for (size_t i = values_.size(); i < controller_->parameters.size(); ++i) {
        const AnimatorParameter& p = controller_->parameters[i];
        values_.push_back({p.defaultFloat, p.defaultInt, p.defaultBool});
    }
}

// Common lookup for the typed getters and setters: returns an index valid for both the parameters
// and the values, or -1 after a warning. Setters then do nothing and getters return zero or false.
int Animator::Param(std::string_view name, AnimatorParameterType type) const {
    EnsureValues();
    int i = controller_ ? controller_->FindParameter(name) : -1;
    if (i < 0) {
        Warn(name, "does not exist");
        return -1;
    }
    AnimatorParameterType actual = controller_->parameters[size_t(i)].type;
    // Bools and triggers share the same stored flag, so either kind of accessor works on either
    // type: SetBool may raise a trigger, and GetTrigger simply calls GetBool.
    bool boolish = (type == AnimatorParameterType::Bool || type == AnimatorParameterType::Trigger) &&
                   (actual == AnimatorParameterType::Bool || actual == AnimatorParameterType::Trigger);
    if (actual != type && !boolish) {
        Warn(name, "has another type");
        return -1;
    }
    return i;
}

bool Animator::HasParameter(std::string_view name) const { return controller_ && controller_->FindParameter(name) >= 0; }

void Animator::SetFloat(std::string_view name, float value) {
    int i = Param(name, AnimatorParameterType::Float);
    if (i < 0) return;
    // A NaN would stick (every later damped step keeps it) and stall blends; refuse it.
    if (!std::isfinite(value)) return Warn(name, "was given a value that is not a finite number; ignored");
    values_[size_t(i)].f = value;
}

void Animator::SetFloat(std::string_view name, float value, float dampTime, float deltaTime) {
    int i = Param(name, AnimatorParameterType::Float);
    if (i < 0) return;
    if (!std::isfinite(value) || !std::isfinite(dampTime) || !std::isfinite(deltaTime))
        return Warn(name, "was given a value that is not a finite number; ignored");
    // Moves from the stored value toward the target, so the damping builds up over repeated calls,
    // each passing the time since the previous one. A single call does not start a motion that
    // continues by itself.
    values_[size_t(i)].f = Mathf::DampedApproach(values_[size_t(i)].f, value, dampTime, deltaTime);
}

float Animator::GetFloat(std::string_view name) const {
    int i = Param(name, AnimatorParameterType::Float);
    return i >= 0 ? values_[size_t(i)].f : 0.0f;
}

void Animator::SetInteger(std::string_view name, int value) {
    int i = Param(name, AnimatorParameterType::Int);
    if (i >= 0) values_[size_t(i)].i = value;
}

int Animator::GetInteger(std::string_view name) const {
    int i = Param(name, AnimatorParameterType::Int);
    return i >= 0 ? values_[size_t(i)].i : 0;
}

void Animator::SetBool(std::string_view name, bool value) {
    int i = Param(name, AnimatorParameterType::Bool);
    if (i >= 0) values_[size_t(i)].b = value;
}

bool Animator::GetBool(std::string_view name) const {
    int i = Param(name, AnimatorParameterType::Bool);
    return i >= 0 && values_[size_t(i)].b;
}

void Animator::SetTrigger(std::string_view name) {
    int i = Param(name, AnimatorParameterType::Trigger);
    // The flag stays raised until a transition that tests it is taken or ResetTrigger clears it,
    // so a trigger set while no transition can use it is remembered.
    if (i >= 0) values_[size_t(i)].b = true;
}

void Animator::ResetTrigger(std::string_view name) {
    int i = Param(name, AnimatorParameterType::Trigger);
    if (i >= 0) values_[size_t(i)].b = false;
}

bool Animator::GetTrigger(std::string_view name) const { return GetBool(name); }

const AnimatorParameter* Animator::parameter(int index) const {
    // Values must be filled up first, because GetParameterValue and SetParameterValue index them
    // with no check other than a non-null result from here.
    EnsureValues();
    if (!controller_ || index < 0 || index >= int(controller_->parameters.size())) return nullptr;
    return &controller_->parameters[size_t(index)];
}

Value Animator::GetParameterValue(int index) const {
    const AnimatorParameter* p = parameter(index);
    if (!p) return {};
    const ParamValue& v = values_[size_t(index)];
    switch (p->type) {
        case AnimatorParameterType::Float: return Value(v.f);
        case AnimatorParameterType::Int: return Value(int32_t(v.i));
        default: return Value(v.b);
    }
}

// Writes by index, for callers that walk the parameters generically. Returns false and leaves the
// parameter as it was when the index is out of range or the value does not hold the parameter's
// type.
bool Animator::SetParameterValue(int index, const Value& value) {
    const AnimatorParameter* p = parameter(index);
    if (!p) return false;
    ParamValue& v = values_[size_t(index)];
    switch (p->type) {
        case AnimatorParameterType::Float:
            // The comma expression assigns first and then returns true.
            if (auto* f = value.tryGet<float>()) return v.f = *f, true;
            return false;
        case AnimatorParameterType::Int:
            if (auto* i = value.tryGet<int32_t>()) return v.i = *i, true;
            return false;
        default:
            if (auto* b = value.tryGet<bool>()) return v.b = *b, true;
            return false;
    }
}

// Layers -----------------------------------------------------------------------------------------

int Animator::GetLayerIndex(std::string_view layerName) const {
    if (!controller_) return -1;
    for (size_t i = 0; i < controller_->layers.size(); ++i)
        if (controller_->layers[i].name == layerName) return int(i);
    return -1;
}

void Animator::SetLayerWeight(int layer, float weight) {
    if (layer < 0 || layer >= layerCount()) {
        Log::Warning("Animator on '{}': SetLayerWeight on missing layer {} (it has {})", Component::name(), layer, layerCount());
        return;
    }
    // A weight that is not finite is ignored and the old one kept; others are clamped to 0..1.
    if (std::isfinite(weight)) layers_[size_t(layer)].weight = Mathf::Clamp01(weight);
}

float Animator::GetLayerWeight(int layer) const {
    if (layer < 0 || layer >= layerCount()) return 0.0f;
    // The base layer reports full weight whatever was stored for it, and ApplyPose takes its
    // weights from here, so SetLayerWeight on layer 0 has no visible effect.
    return layer == 0 ? 1.0f : layers_[size_t(layer)].weight;
}

bool Animator::IsInTransition(int layer) const {
    return layer >= 0 && layer < layerCount() && layers_[size_t(layer)].inTransition;
}

// Returns null for any index out of range, including the -1 used for "no state". The pointer leads
// into the controller's own list, so it must not be kept across a change to that list.
const AnimatorState* Animator::StateAt(int layer, int index) const {
    if (!controller_ || layer < 0 || layer >= int(controller_->layers.size())) return nullptr;
    const auto& states = controller_->layers[size_t(layer)].states;
    return index >= 0 && index < int(states.size()) ? &states[size_t(index)] : nullptr;
}

// The value that picks the position in a blend list. It is 0 for a state without blending and for
// a blend parameter the controller does not have.
float Animator::BlendValue(const AnimatorState& s) const {
    if (s.blend.empty() || s.blendParameter.empty()) return 0.0f;
    EnsureValues();
    int i = controller_->FindParameter(s.blendParameter);
    return i >= 0 ? values_[size_t(i)].f : 0.0f;
}

AnimatorStateInfo Animator::Info(int layer, int state, float normalizedTime) const {
    AnimatorStateInfo info;
    const AnimatorState* s = StateAt(layer, state);
    if (!s) return info;
    info.name = s->name;
    info.tag = s->tag;
    info.normalizedTime = normalizedTime;
    // The length of a blended state depends on its blend parameter, so it can change from one
    // frame to the next.
    info.length = s->MotionLength(BlendValue(*s));
    info.speed = s->speed;
    info.loop = s->loops();
    return info;
}

AnimatorStateInfo Animator::GetCurrentStateInfo(int layer) const {
    if (layer < 0 || layer >= layerCount()) return {};
    const LayerRun& r = layers_[size_t(layer)];
    return Info(layer, r.current, r.currentTime);
}

AnimatorStateInfo Animator::GetNextStateInfo(int layer) const {
    // Outside a transition the result is a default info, not a copy of the current state.
    if (layer < 0 || layer >= layerCount() || !layers_[size_t(layer)].inTransition) return {};
    const LayerRun& r = layers_[size_t(layer)];
    return Info(layer, r.next, r.nextTime);
}

void Animator::CallEnter(int layer, int state) {
    if (state < 0) return;
    // The info is taken once, so all hooks of this entry see the same snapshot even if an earlier
    // one changes parameters.
    AnimatorStateInfo info = Info(layer, state, 0.0f);
    // Hooks may change parameters or even the controller; index afresh each time.
    for (size_t i = 0; layer < int(hooks_.size()) && state < int(hooks_[size_t(layer)].size()) &&
                       i < hooks_[size_t(layer)][size_t(state)].size();
         ++i)
        hooks_[size_t(layer)][size_t(state)][i]->OnStateEnter(*this, info, layer);
}

void Animator::CallExit(int layer, int state, float normalizedTime) {
    if (state < 0) return;
    AnimatorStateInfo info = Info(layer, state, normalizedTime);
    for (size_t i = 0; layer < int(hooks_.size()) && state < int(hooks_[size_t(layer)].size()) &&
                       i < hooks_[size_t(layer)][size_t(state)].size();
         ++i)
        hooks_[size_t(layer)][size_t(state)][i]->OnStateExit(*this, info, layer);
}

// Jumps without blending. Naming the state that already plays restarts it at the given time, with
// its exit and enter hooks called again.
bool Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    if (!controller_ || layer < 0 || layer >= layerCount()) return false;
    int s = controller_->FindStateIndex(layer, stateName);
    if (s < 0) {
        Log::Warning("Animator on '{}': no state '{}' in layer {}", Component::name(), stateName, layer);
        return false;
    }
    LayerRun& r = layers_[size_t(layer)];
    // The state being faded in has already had its enter hooks, so the transition is completed
    // first to keep enters and exits paired. Playing C during A to B exits A, then exits B, then
    // enters C.
    if (r.inTransition) FinishTransition(layer);
    int old = r.current;
    float oldTime = r.currentTime;
    r.current = s;
    r.currentTime = normalizedTime;
    CallExit(layer, old, oldTime);
    CallEnter(layer, s);
    return true;
}

bool Animator::CrossFade(std::string_view stateName, float durationSeconds, int layer) {
    if (!controller_ || layer < 0 || layer >= layerCount()) return false;
    int s = controller_->FindStateIndex(layer, stateName);
    if (s < 0) {
        Log::Warning("Animator on '{}': no state '{}' in layer {}", Component::name(), stateName, layer);
        return false;
    }
    if (layers_[size_t(layer)].inTransition) FinishTransition(layer);
    // Started by hand, so no conditions are tested and no triggers consumed. A duration of zero or
    // less switches at once.
    BeginTransition(layer, s, durationSeconds);
    return true;
}

// State machine ----------------------------------------------------------------------------------

bool Animator::ConditionsHold(const AnimatorTransition& t) const {
    EnsureValues();
    for (const AnimatorCondition& c : t.conditions) {
        int i = controller_->FindParameter(c.parameter);
        if (i < 0) {
            Warn(c.parameter, "is tested by a transition but does not exist");
            // An unknown parameter blocks the transition, even for IfNot and NotEqual.
            return false;
        }
        const ParamValue& v = values_[size_t(i)];
        AnimatorParameterType type = controller_->parameters[size_t(i)].type;
        float number = type == AnimatorParameterType::Int ? float(v.i) : v.f;
        bool ok = false;
        switch (c.mode) {
            case AnimatorConditionMode::If: ok = v.b; break;
            case AnimatorConditionMode::IfNot: ok = !v.b; break;
            case AnimatorConditionMode::Greater: ok = number > c.threshold; break;
            case AnimatorConditionMode::Less: ok = number < c.threshold; break;
            // Integers are compared with the threshold truncated to an integer, so 2.9 tests for
            // 2. Floats must match exactly.
            case AnimatorConditionMode::Equals: ok = type == AnimatorParameterType::Int ? v.i == int(c.threshold) : v.f == c.threshold; break;
            case AnimatorConditionMode::NotEqual: ok = type == AnimatorParameterType::Int ? v.i != int(c.threshold) : v.f != c.threshold; break;
        }
        if (!ok) return false;
    }
    return true;
}

// Lowers the triggers this transition tests, so one SetTrigger causes one transition. Bools are
// left alone. Layers are stepped in order, so a trigger used by layer 0 is already down when layer
// 1 looks at it.
void Animator::ConsumeTriggers(const AnimatorTransition& t) {
    for (const AnimatorCondition& c : t.conditions) {
        int i = controller_->FindParameter(c.parameter);
        if (i >= 0 && controller_->parameters[size_t(i)].type == AnimatorParameterType::Trigger) values_[size_t(i)].b = false;
    }
}

// Tells whether this step, from normalized time `before` to `after`, permits leaving the state. A
// transition without an exit time may leave at any moment.
bool Animator::ExitTimeReached(const AnimatorState& s, float before, float after, const AnimatorTransition& t) const {
    if (!t.hasExitTime) return true;
    float e = t.exitTime;
    if (s.loops() && e < 1.0f) {
        // Once per cycle: the first e + k above `before`.
        float k = before <= e ? 0.0f : std::floor(before - e) + 1.0f;
        return e + k <= after;
    }
    // For non-looping states, or exit times of 1 and above, the test stays true once passed, so a
    // condition that becomes true later can still take the transition.
    return after >= e;
}

// Makes the destination the next state and calls its enter hooks now; the old state plays on and
// is exited by FinishTransition. During a blend both states therefore count as entered. The caller
// must have finished any earlier transition.
void Animator::BeginTransition(int layer, int destination, float duration, float startTime) {
    LayerRun& r = layers_[size_t(layer)];
    // Without a blend the switch is complete here, with the enter hooks running before the old
    // state's exit hooks.
    if (duration <= 0.0f) {
        int old = r.current;
        float oldTime = r.currentTime;
        r.current = destination;
        r.currentTime = startTime;
        CallEnter(layer, destination);
        CallExit(layer, old, oldTime);
        return;
    }
    r.inTransition = true;
    r.next = destination;
    r.nextTime = startTime;
    r.elapsed = 0.0f;
    r.duration = duration;
    CallEnter(layer, destination);
}

void Animator::FinishTransition(int layer) {
    LayerRun& r = layers_[size_t(layer)];
    if (!r.inTransition) return;
    int old = r.current;
    float oldTime = r.currentTime;
    r.current = r.next;
    // The new state keeps the time it gathered while fading in, so its motion does not jump back
    // when the blend ends.
    r.currentTime = r.nextTime;
    r.inTransition = false;
    r.next = -1;
    CallExit(layer, old, oldTime);
}

void Animator::StepLayer(int layer, float dt) {
    LayerRun& r = layers_[size_t(layer)];
    const AnimatorLayer& def = controller_->layers[size_t(layer)];
    const AnimatorState* cur = StateAt(layer, r.current);
    if (!cur) return;
    float before = r.currentTime;
    // State times are normalized: 1 is one full pass of the motion. A step of 0.02 s at speed 1
    // through a 0.5 s motion adds 0.04. Times are not wrapped here; the whole part counts
    // completed loops, which the exit time test needs.
    r.currentTime += dt * cur->speed / cur->MotionLength(BlendValue(*cur));
    if (r.inTransition) {
        const AnimatorState* nxt = StateAt(layer, r.next);
        if (nxt) r.nextTime += dt * nxt->speed / nxt->MotionLength(BlendValue(*nxt));
        // The step already includes the animator's speed, so a 0.3 s transition at speed 2 takes
        // 0.15 s of game time.
        r.elapsed += dt;
        if (r.elapsed >= r.duration) FinishTransition(layer);
        return;  // a running transition is not interrupted
    }
    // Tested before the state's own transitions, and within a list the first match wins, so list
    // order is priority.
    for (const AnimatorTransition& t : def.anyStateTransitions) {
        if (t.destination == r.current && !t.canTransitionToSelf) continue;
        if (ConditionsHold(t) && ExitTimeReached(*cur, before, r.currentTime, t)) {
            // Consumed before the transition begins, so a trigger raised again by an enter hook
            // survives for a later step.
            ConsumeTriggers(t);
            BeginTransition(layer, t.destination, t.durationSeconds);
            return;
        }
    }
    for (const AnimatorTransition& t : cur->transitions) {
        if (ConditionsHold(t) && ExitTimeReached(*cur, before, r.currentTime, t)) {
            ConsumeTriggers(t);
            BeginTransition(layer, t.destination, t.durationSeconds);
            return;
        }
    }
    // Reached only when no transition is running or was begun in this step, so update hooks do not
    // run during a blend.
    if (layer < int(hooks_.size()) && r.current < int(hooks_[size_t(layer)].size()) &&
        !hooks_[size_t(layer)][size_t(r.current)].empty()) {
        AnimatorStateInfo info = Info(layer, r.current, r.currentTime);
        for (auto& h : hooks_[size_t(layer)][size_t(r.current)]) h->OnStateUpdate(*this, info, layer);
    }
}

void Animator::Advance(float dt) {
    // One NaN or infinite step would spoil the accumulated state times for good, so such a step is
    // dropped whole.
    if (!controller_ || !std::isfinite(dt) || !std::isfinite(speed)) return;
    if (!started_) {
        started_ = true;
        for (int l = 0; l < layerCount(); ++l) CallEnter(l, layers_[size_t(l)].current);
    }
    float step = dt * speed;
    // Layer count and controller are read again on each round because a hook may have replaced or
    // removed the controller.
    for (int l = 0; l < layerCount() && controller_; ++l) StepLayer(l, step);
}

// Pose -------------------------------------------------------------------------------------------

void Animator::SampleState(const AnimatorState& s, float normalizedTime, float weight, PoseMix& mix) const {
    // Adds one state's pose to the mix with the given weight. Blend entries must be in ascending
    // threshold order, since the ends are checked first and the search takes the first entry at or
    // above the parameter.
    if (weight <= 0.0f) return;
    auto sample = [&](const AnimationClipPtr& clip, float w) {
        if (!clip || w <= 0.0f) return;
        ClipPose pose;
        // The normalized time is scaled by each clip's own length, so blended clips of different
        // lengths stay in phase: at 0.5 both are halfway through.
        clip->Sample(clip->WrapTime(double(normalizedTime) * clip->length), pose);
        mix.Add(pose, w);
    };
    if (s.blend.empty()) {
        sample(s.clip, weight);
        return;
    }
    float p = BlendValue(s);
    const auto& b = s.blend;
    if (b.size() == 1 || p <= b.front().threshold) return sample(b.front().clip, weight);
    if (p >= b.back().threshold) return sample(b.back().clip, weight);
    for (size_t i = 0; i + 1 < b.size(); ++i)
        if (p <= b[i + 1].threshold) {
            float span = b[i + 1].threshold - b[i].threshold;
            // Thresholds 0 and 2 with parameter 0.5 give f = 0.25, so the lower clip gets 0.75 of
            // the weight and the upper 0.25. Two equal thresholds would divide by zero, so the
            // upper clip is taken.
            float f = span > 0 ? (p - b[i].threshold) / span : 1.0f;
            sample(b[i].clip, weight * (1.0f - f));
            sample(b[i + 1].clip, weight * f);
            return;
        }
}

// Poses from the stored times without advancing them or calling hooks, so it belongs after Advance
// in the frame.
void Animator::ApplyPose() {
    if (!controller_ || !transform()) return;
    std::vector<std::pair<const PoseMix*, float>> layers;
    for (int l = 0; l < layerCount(); ++l) {
        PoseMix& mix = mixes_[size_t(l)];
        mix.Clear();
        const LayerRun& r = layers_[size_t(l)];
        const AnimatorState* cur = StateAt(l, r.current);
        // 0.1 s into a 0.25 s transition gives 0.4: the next state is sampled at weight 0.4 and
        // the current one at 0.6.
        float blend = r.inTransition && r.duration > 0 ? Mathf::Clamp01(r.elapsed / r.duration) : 0.0f;
        if (cur) SampleState(*cur, r.currentTime, 1.0f - blend, mix);
        if (r.inTransition)
            if (const AnimatorState* nxt = StateAt(l, r.next)) SampleState(*nxt, r.nextTime, blend, mix);
        mix.Finish();
        // The pointers stay valid because the mixes are members, cleared and refilled here rather
        // than moved. A layer that produced no pose is left out.
        if (!mix.empty()) layers.emplace_back(&mix, GetLayerWeight(l));
    }
    if (!layers.empty()) targets_.Apply(*transform(), layers);
}

// IK ---------------------------------------------------------------------------------------------

void Animator::SetIKPosition(AvatarIKGoal goal, const Vector3& position) { goals_[int(goal)].position = position; }
void Animator::SetIKRotation(AvatarIKGoal goal, const Quaternion& rotation) { goals_[int(goal)].rotation = rotation; }
void Animator::SetIKPositionWeight(AvatarIKGoal goal, float weight) {
    // A weight that is not finite turns the goal off instead of reaching the solver.
    goals_[int(goal)].positionWeight = std::isfinite(weight) ? Mathf::Clamp01(weight) : 0.0f;
}
void Animator::SetIKRotationWeight(AvatarIKGoal goal, float weight) {
    goals_[int(goal)].rotationWeight = std::isfinite(weight) ? Mathf::Clamp01(weight) : 0.0f;
}

void Animator::SetBoneTransform(HumanBone bone, Transform* t) {
    if (bone < HumanBone::Count) bones_[int(bone)] = t;
}

Transform* Animator::GetBoneTransform(HumanBone bone) const {
    return bone < HumanBone::Count ? bones_[int(bone)].get() : nullptr;
}

// These strings are the transform names BindBonesByName searches for, so changing one stops
// existing rigs from binding.
const char* HumanBoneName(HumanBone bone) {
    switch (bone) {
        case HumanBone::LeftUpperArm: return "LeftUpperArm";
        case HumanBone::LeftLowerArm: return "LeftLowerArm";
        case HumanBone::LeftHand: return "LeftHand";
        case HumanBone::RightUpperArm: return "RightUpperArm";
        case HumanBone::RightLowerArm: return "RightLowerArm";
        case HumanBone::RightHand: return "RightHand";
        default: return "";
    }
}

int Animator::BindBonesByName() {
    int bound = 0;
    for (int b = 0; b < int(HumanBone::Count); ++b) {
        // Bones already set by hand are kept; only empty slots are searched for.
        if (!bones_[b] && transform())
            if (Transform* t = transform()->FindDeep(HumanBoneName(HumanBone(b)))) bones_[b] = t;
        // Counts all bound bones, including those set before this call, so a repeated call returns
        // the total and not the number newly found.
        bound += bones_[b] ? 1 : 0;
    }
    return bound;
}

void Animator::RunIKPass() {
    if (!controller_ || !gameObject()) return;
    // Weights last for one pass: a listener must set them again in each OnAnimatorIK to keep a
    // hand on its target. Goal positions and rotations are kept.
    for (Goal& g : goals_) g.positionWeight = g.rotationWeight = 0.0f;
    for (int l = 0; l < layerCount(); ++l) {
        if (!controller_->layers[size_t(l)].ikPass) continue;
        for (AnimatorIKListener* listener : gameObject()->GetComponents<AnimatorIKListener>()) {
            auto* c = dynamic_cast<Component*>(listener);
            // Disabled or inactive components are skipped; a listener that is not a component has
            // no such state and is called.
            if (c && !c->isActiveAndEnabled()) continue;
            listener->OnAnimatorIK(*this, l);
        }
    }
    // Rows are indexed by goal number, so their order must match AvatarIKGoal: 0 is the left hand,
    // 1 the right. Each row runs from shoulder to hand, as the solver's arguments do.
    static constexpr HumanBone chains[2][3] = {
        {HumanBone::LeftUpperArm, HumanBone::LeftLowerArm, HumanBone::LeftHand},
        {HumanBone::RightUpperArm, HumanBone::RightLowerArm, HumanBone::RightHand}};
    for (int g = 0; g < 2; ++g) {
        const Goal& goal = goals_[g];
        // With no weight on either part the arm keeps its animated pose, and missing bones are not
        // reported.
        if (goal.positionWeight <= 0.0f && goal.rotationWeight <= 0.0f) continue;
        Transform* upper = GetBoneTransform(chains[g][0]);
        Transform* lower = GetBoneTransform(chains[g][1]);
        Transform* end = GetBoneTransform(chains[g][2]);
        if (!upper || !lower || !end) {
            Warn(g == 0 ? "left hand IK" : "right hand IK", "has a goal but the arm bones are not set (SetBoneTransform)");
            continue;
        }
        SolveTwoBoneIK(*upper, *lower, *end, goal.position, goal.positionWeight, goal.rotation, goal.rotationWeight);
    }
}

// Engine -----------------------------------------------------------------------------------------

void Animator::Awake() {
    // When the subsystem does not exist yet, registration is left to LateUpdate.
    if (auto* sys = context().TryGet<AnimationSystem>()) {
        sys->Register(this);
        registered_ = true;
    }
}

// Covers three cases: already registered, where the subsystem does the work and this returns; a
// subsystem added later, where the animator registers and makes up this frame's step; and no
// subsystem, where it steps itself.
void Animator::LateUpdate() {
    if (auto* sys = context().TryGet<AnimationSystem>()) {
        if (!registered_) {
            // The subsystem came after this animator woke; catch up on this frame's step.
            sys->Register(this);
            registered_ = true;
            Advance(context().time().delta());
            // IK is not run here, because the animator is now registered and the subsystem's
            // PostLateUpdate handles it.
            ApplyPose();
        }
        return;
    }
    AnimationSystem::NoteMissing(context());
    // Same order as under the subsystem: times first, then the pose, then IK, which has to start
    // from the finished pose or be overwritten by it.
    Advance(context().time().delta());
    ApplyPose();
    RunIKPass();
}

}  // namespace ft

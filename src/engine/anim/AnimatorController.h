// AnimatorController.h -- the shared description of a state-machine animator: parameters, layers,
// states with clips or 1-D blends, transitions on parameter conditions, and state hooks.
//
// A controller is template data, built once and shared by every Animator that uses it. Build it
// completely before handing it to an animator (references returned by the Add* calls stay valid
// only until the next Add* on the same list).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimationClip.h"

namespace ft {

class Animator;
struct AnimatorStateInfo;

enum class AnimatorParameterType : uint8_t { Float, Int, Bool, Trigger };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

enum class AnimatorConditionMode : uint8_t { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    std::string parameter;
    float threshold = 0;
};

// Code run when the animator enters, stays in or leaves a state. Each animator gets its own
// instances (made from the factories on the state), so a hook may keep per-animator data.
// Enter runs when a transition into the state starts; exit when the transition out of it ends.
class AnimatorStateHook {
public:
    virtual ~AnimatorStateHook() = default;
    virtual void OnStateEnter(Animator& /*animator*/, const AnimatorStateInfo& /*state*/, int /*layer*/) {}
    virtual void OnStateUpdate(Animator& /*animator*/, const AnimatorStateInfo& /*state*/, int /*layer*/) {}
    virtual void OnStateExit(Animator& /*animator*/, const AnimatorStateInfo& /*state*/, int /*layer*/) {}
};

using AnimatorStateHookFactory = std::function<std::unique_ptr<AnimatorStateHook>()>;

struct AnimatorTransition {
    int destination = -1;           // state index in the layer
    std::vector<AnimatorCondition> conditions;  // all must hold
    float durationSeconds = 0.25f;  // blend time
    bool hasExitTime = false;       // also wait until the source reaches exitTime
    float exitTime = 1.0f;          // normalized time of the source state
    bool canTransitionToSelf = false;  // for any-state transitions

    AnimatorTransition& If(std::string p) { return Add(AnimatorConditionMode::If, std::move(p), 0); }
    AnimatorTransition& IfNot(std::string p) { return Add(AnimatorConditionMode::IfNot, std::move(p), 0); }
    AnimatorTransition& Greater(std::string p, float v) { return Add(AnimatorConditionMode::Greater, std::move(p), v); }
    AnimatorTransition& Less(std::string p, float v) { return Add(AnimatorConditionMode::Less, std::move(p), v); }
    AnimatorTransition& Equals(std::string p, int v) { return Add(AnimatorConditionMode::Equals, std::move(p), float(v)); }
    AnimatorTransition& NotEqual(std::string p, int v) { return Add(AnimatorConditionMode::NotEqual, std::move(p), float(v)); }
    AnimatorTransition& ExitTime(float normalized) {
        hasExitTime = true;
        exitTime = normalized;
        return *this;
    }

private:
    AnimatorTransition& Add(AnimatorConditionMode m, std::string p, float v) {
        conditions.push_back({m, std::move(p), v});
        return *this;
    }
};

// One point of a 1-D blend: the clip that plays fully when the parameter equals `threshold`.
struct BlendPoint {
    float threshold = 0;
    AnimationClipPtr clip;
};

struct AnimatorState {
    std::string name;
    std::string tag;
    AnimationClipPtr clip;             // the motion, unless a blend is given
    std::string blendParameter;        // float parameter of a 1-D blend
    std::vector<BlendPoint> blend;     // sorted by threshold
    float speed = 1.0f;
    std::vector<AnimatorTransition> transitions;
    std::vector<AnimatorStateHookFactory> hooks;

    template <class T, class... A>
    AnimatorState& AddHook(A... args) {
        hooks.push_back([=]() -> std::unique_ptr<AnimatorStateHook> { return std::make_unique<T>(args...); });
        return *this;
    }
    AnimatorState& AddBlendPoint(float threshold, AnimationClipPtr c);
    // Seconds of one cycle of the state's motion, for a blend at parameter value `p`.
    float MotionLength(float p) const;
    bool loops() const;
};

struct AnimatorLayer {
    std::string name;
    float defaultWeight = 1.0f;  // layer 0 always counts fully
    bool ikPass = false;         // run the IK listeners for this layer
    int defaultState = 0;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> anyStateTransitions;  // checked before the current state's
};

class AnimatorController {
public:
    explicit AnimatorController(std::string controllerName = {}) : name(std::move(controllerName)) {}

    std::string name;
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayer> layers;

    void AddFloat(std::string n, float def = 0) { AddParameter({std::move(n), AnimatorParameterType::Float, def, 0, false}); }
    void AddInt(std::string n, int def = 0) { AddParameter({std::move(n), AnimatorParameterType::Int, 0, def, false}); }
    void AddBool(std::string n, bool def = false) { AddParameter({std::move(n), AnimatorParameterType::Bool, 0, 0, def}); }
    void AddTrigger(std::string n) { AddParameter({std::move(n), AnimatorParameterType::Trigger, 0, 0, false}); }
    void AddParameter(AnimatorParameter p);
    int FindParameter(std::string_view n) const;

    // Returns the new layer's index. The first layer gets an IK pass by default.
    int AddLayer(std::string layerName, float weight = 1.0f, bool ikPass = false);
    // The first state added to a layer is its default state.
    AnimatorState& AddState(int layer, std::string stateName, AnimationClipPtr clip = nullptr);
    AnimatorState* FindState(int layer, std::string_view stateName);
    int FindStateIndex(int layer, std::string_view stateName) const;
    void SetDefaultState(int layer, std::string_view stateName);
    // Both states must exist. Returns a dummy (and logs) when one does not, so that chained
    // conditions stay harmless.
    AnimatorTransition& AddTransition(int layer, std::string_view from, std::string_view to, float durationSeconds = 0.25f);
    AnimatorTransition& AddAnyStateTransition(int layer, std::string_view to, float durationSeconds = 0.25f);

private:
    AnimatorTransition scratch_;
};

using AnimatorControllerPtr = std::shared_ptr<AnimatorController>;

}  // namespace ft

// Animator.h -- the state-machine animator component: parameters, layers, transitions, IK goals.
//
// Each frame the AnimationSystem advances every animator by the frame time (after Update and
// routines), evaluates transitions on the parameters set so far, writes the blended pose of all
// layers into the transforms below the animator's object, and, after LateUpdate, runs the IK
// pass: components of the animator's object that implement AnimatorIKListener set goals, then
// each goal with weight is solved on its arm bones. Without the AnimationSystem the animator does
// all of this itself in its LateUpdate (said once in the log), which keeps timing right but runs
// the IK before other components' LateUpdate may have finished.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/anim/PoseMix.h"
#include "engine/core/Component.h"
#include "engine/core/Value.h"

namespace ft {

class Transform;

enum class AvatarIKGoal : uint8_t { LeftHand = 0, RightHand = 1 };
enum class HumanBone : uint8_t { LeftUpperArm = 0, LeftLowerArm, LeftHand, RightUpperArm, RightLowerArm, RightHand, Count };

// "LeftUpperArm", "LeftLowerArm", "LeftHand", "RightUpperArm", "RightLowerArm", "RightHand".
const char* HumanBoneName(HumanBone bone);

struct AnimatorStateInfo {
    std::string name;
    std::string tag;
    float normalizedTime = 0;  // whole cycles plus the fraction; keeps growing for loops
    float length = 0;          // seconds of one cycle
    float speed = 1;
    bool loop = false;
    bool IsName(std::string_view n) const { return name == n; }
    bool IsTag(std::string_view t) const { return tag == t; }
};

class Animator;

// Implemented by components on the animator's object that set IK goals in the IK pass.
class AnimatorIKListener {
public:
    virtual ~AnimatorIKListener() = default;
    virtual void OnAnimatorIK(Animator& animator, int layerIndex) = 0;
};

class Animator final : public Component {
public:
    Animator() = default;
    ~Animator() override;

    float speed = 1.0f;  // multiplies the frame time

    // Resets parameters, layer weights and states to the controller's defaults.
    void SetController(AnimatorControllerPtr controller);
    const AnimatorControllerPtr& controller() const { return controller_; }

    // Parameters. An unknown name or a wrong type logs a warning once per name and does nothing
    // (getters return 0/false).
    void SetFloat(std::string_view name, float value);
    // Moves towards `value` with an exponential ease that covers ~63 % of the gap per `dampTime`.
    void SetFloat(std::string_view name, float value, float dampTime, float deltaTime);
    [[nodiscard]] float GetFloat(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    [[nodiscard]] int GetInteger(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    [[nodiscard]] bool GetBool(std::string_view name) const;
    // A trigger stays set until a transition that tests it fires, or ResetTrigger.
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    [[nodiscard]] bool GetTrigger(std::string_view name) const;
    [[nodiscard]] bool HasParameter(std::string_view name) const;

    // Parameters by index, for stock synchronisation over the network.
    int parameterCount() const { return controller_ ? static_cast<int>(controller_->parameters.size()) : 0; }
    const AnimatorParameter* parameter(int index) const;
    [[nodiscard]] Value GetParameterValue(int index) const;
    bool SetParameterValue(int index, const Value& v);

    // Layers and states.
    int layerCount() const { return static_cast<int>(layers_.size()); }
    int GetLayerIndex(std::string_view layerName) const;
    void SetLayerWeight(int layer, float weight);
    [[nodiscard]] float GetLayerWeight(int layer) const;
    [[nodiscard]] bool IsInTransition(int layer) const;
    [[nodiscard]] AnimatorStateInfo GetCurrentStateInfo(int layer) const;
    // The destination of the running transition; empty name when none.
    [[nodiscard]] AnimatorStateInfo GetNextStateInfo(int layer) const;
    // Jumps to a state (exit and enter hooks run). False when there is no such state.
    bool Play(std::string_view stateName, int layer = 0, float normalizedTime = 0.0f);
    bool CrossFade(std::string_view stateName, float durationSeconds, int layer = 0);

    // IK goals, set from OnAnimatorIK; weights return to 0 before every IK pass.
    void SetIKPosition(AvatarIKGoal goal, const Vector3& position);
    void SetIKRotation(AvatarIKGoal goal, const Quaternion& rotation);
    void SetIKPositionWeight(AvatarIKGoal goal, float weight);
    void SetIKRotationWeight(AvatarIKGoal goal, float weight);
    Vector3 GetIKPosition(AvatarIKGoal goal) const { return goals_[int(goal)].position; }
    Quaternion GetIKRotation(AvatarIKGoal goal) const { return goals_[int(goal)].rotation; }
    float GetIKPositionWeight(AvatarIKGoal goal) const { return goals_[int(goal)].positionWeight; }
    float GetIKRotationWeight(AvatarIKGoal goal) const { return goals_[int(goal)].rotationWeight; }
    // The arm bones the IK goals move (template data).
    void SetBoneTransform(HumanBone bone, Transform* t);
    Transform* GetBoneTransform(HumanBone bone) const;
    // Binds every bone not yet set to the descendant named HumanBoneName(bone), if there is one;
    // returns how many bones are bound afterwards.
    int BindBonesByName();

    // The first state hook of type T of any state (hooks are per animator).
    template <class T>
    T* GetBehaviour() const {
        for (auto& layer : hooks_)
            for (auto& state : layer)
                for (auto& h : state)
                    if (auto* t = dynamic_cast<T*>(h.get())) return t;
        return nullptr;
    }

    // Engine ------------------------------------------------------------------------------------
    void Awake() override;
    void LateUpdate() override;
    // One step of the state machines by `dt` seconds (before `speed`).
    void Advance(float dt);
    void ApplyPose();
    void RunIKPass();

private:
    struct ParamValue {
        float f = 0;
        int i = 0;
        bool b = false;
    };
    struct LayerRun {
        int current = 0;
        float currentTime = 0;  // normalized
        bool inTransition = false;
        int next = -1;
        float nextTime = 0;
        float elapsed = 0, duration = 0;
        float weight = 1;
    };
    struct Goal {
        Vector3 position;
        Quaternion rotation;
        float positionWeight = 0, rotationWeight = 0;
    };

    int Param(std::string_view name, AnimatorParameterType type) const;
    // Parameters added to the controller after SetController get their defaults here.
    void EnsureValues() const;
    void Warn(std::string_view name, const char* problem) const;
    const AnimatorState* StateAt(int layer, int index) const;
    AnimatorStateInfo Info(int layer, int state, float normalizedTime) const;
    float BlendValue(const AnimatorState& s) const;
    bool ConditionsHold(const AnimatorTransition& t) const;
    void ConsumeTriggers(const AnimatorTransition& t);
    bool ExitTimeReached(const AnimatorState& s, float before, float after, const AnimatorTransition& t) const;
    void StepLayer(int layer, float dt);
    void BeginTransition(int layer, int destination, float duration, float startTime = 0.0f);
    void FinishTransition(int layer);
    void CallEnter(int layer, int state);
    void CallExit(int layer, int state, float normalizedTime);
    void SampleState(const AnimatorState& s, float normalizedTime, float weight, PoseMix& mix) const;

    AnimatorControllerPtr controller_;
    mutable std::vector<ParamValue> values_;
    std::vector<LayerRun> layers_;
    std::vector<std::vector<std::vector<std::unique_ptr<AnimatorStateHook>>>> hooks_;  // [layer][state][i]
    std::vector<PoseMix> mixes_;
    PoseTargets targets_;
    Goal goals_[2];
    Ref<Transform> bones_[int(HumanBone::Count)];
    mutable std::vector<std::string> warned_;
    bool registered_ = false;
    bool started_ = false;  // default states entered
};

}  // namespace ft

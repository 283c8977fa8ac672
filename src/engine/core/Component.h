// Component.h -- behaviour attached to a GameObject: lifecycle, named methods, routines, scheduled calls.
//
// Lifecycle, in this order: Awake when the object is first active (also for a disabled
// component), OnEnable whenever it becomes enabled and active in the hierarchy, Start once before
// its first Update (only while enabled), then Update and LateUpdate per frame and FixedUpdate per
// physics step, OnDisable, OnDestroy (only if Awake ran). Trigger and contact callbacks reach
// every component of both objects, disabled ones too.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Value.h"

namespace ft {

class GameObject;
class Transform;
class Context;

// The per-frame phases of a component, each with its own list in the context, so that a
// component whose type does not override a phase's method never enters that list.
enum class UpdatePhase : uint8_t { Update, LateUpdate, FixedUpdate };
inline constexpr size_t kUpdatePhaseCount = 3;
constexpr uint8_t PhaseBit(UpdatePhase p) { return uint8_t(1u << unsigned(p)); }
// Physics types; defined by the physics layer.
class Collider;
struct Collision;
struct ControllerColliderHit;

// One method reachable by name, with the parameter types it takes.
struct NamedMethod {
    std::string name;
    std::vector<ValueType> params;
    std::function<void(std::span<const Value>)> invoke;  // arguments already checked
};

enum class CallResult { Ok, NoSuchMethod, BadArguments };

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    Context& context() const;
    const std::string& name() const;
    bool CompareTag(std::string_view tag) const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled, alive and its object active in the hierarchy.
    bool isActiveAndEnabled() const;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider* /*other*/) {}
    virtual void OnTriggerExit(Collider* /*other*/) {}
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}
    virtual void OnControllerColliderHit(const ControllerColliderHit& /*hit*/) {}

    // Named methods ----------------------------------------------------------------------------
    const std::vector<NamedMethod>& methods() const { return methods_; }
    const NamedMethod* FindMethod(std::string_view name) const;
    // Checks count and types; a mismatch is logged as a warning and nothing runs.
    CallResult CallMethod(std::string_view name, std::span<const Value> args);

    // Routines -----------------------------------------------------------------------------------
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

    // Scheduled calls by name (an exposed method without arguments). A call runs in the first
    // frame whose time is at least `delaySeconds` later, in the scheduled-call phase after Update:
    // at most one frame late. Disabling the component or deactivating its object does not stop
    // them; destroying the component does.
    void Invoke(const std::string& method, float delaySeconds);
    void InvokeRepeating(const std::string& method, float delaySeconds, float repeatSeconds);
    void CancelInvoke(const std::string& method);
    void CancelInvoke();
    bool IsInvoking(const std::string& method) const;

protected:
    // Declares a method reachable by SendMessage, Invoke and remote calls.
    template <class C, class R, class... A>
    void Expose(std::string name, R (C::*method)(A...)) {
        static_assert(std::is_base_of_v<Component, C>, "Expose a method of this component");
        NamedMethod m;
        m.name = std::move(name);
        m.params = {ValueTraits<ValueParam<A>>::type...};
        C* self = static_cast<C*>(this);
        m.invoke = [self, method](std::span<const Value> args) {
            InvokeUnpacked(self, method, args, std::index_sequence_for<A...>{});
        };
        methods_.push_back(std::move(m));
    }

private:
    template <class C, class R, class... A, size_t... I>
    static void InvokeUnpacked(C* self, R (C::*method)(A...), [[maybe_unused]] std::span<const Value> args,
                               std::index_sequence<I...>) {
        std::tuple<ValueParam<A>...> unpacked;
        (ValueTraits<ValueParam<A>>::From(args[I], std::get<I>(unpacked)), ...);
        (self->*method)(std::get<I>(unpacked)...);
    }

    friend class GameObject;
    friend class Context;
    GameObject* gameObject_ = nullptr;
    std::vector<NamedMethod> methods_;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not
    bool canRun_ = false;         // cached: Update/LateUpdate/FixedUpdate may run now
    uint8_t hooks_ = 0;           // PhaseBits of the phases the concrete type overrides
    int32_t phaseSlot_[kUpdatePhaseCount] = {-1, -1, -1};  // positions in the context's phase lists
};

// Which phases a component type overrides, known at compile time.
enum ComponentHook : uint8_t {
    HookUpdate = PhaseBit(UpdatePhase::Update),
    HookLateUpdate = PhaseBit(UpdatePhase::LateUpdate),
    HookFixedUpdate = PhaseBit(UpdatePhase::FixedUpdate),
};

template <class T>
constexpr uint8_t ComponentHooksOf() {
    uint8_t h = 0;
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) h |= HookUpdate;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) h |= HookLateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) h |= HookFixedUpdate;
    return h;
}

}  // namespace ft

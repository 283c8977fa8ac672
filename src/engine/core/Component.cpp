// Component.cpp -- enabling, named-method calls, and the routine/scheduled-call front ends.
#include "engine/core/Component.h"

#include <fmt/format.h>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"

namespace ft {

// A component answers little by itself: identity questions go to its game object, while routines
// and delayed calls go to the context with the component passed along as their owner. Those
// forwarders need gameObject_ to be set; SetEnabled, isActiveAndEnabled and the CallMethod warning
// also cope without it. Calls by name look the method up in methods_ and run it only when the
// arguments fit.
Component::~Component() = default;

Transform* Component::transform() const { return gameObject_->transform(); }
Context& Component::context() const { return gameObject_->context(); }
const std::string& Component::name() const { return gameObject_->name(); }
bool Component::CompareTag(std::string_view tag) const { return gameObject_->CompareTag(tag); }

bool Component::isActiveAndEnabled() const {
    return enabled_ && alive() && gameObject_ && gameObject_->activeInHierarchy();
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // The flag is stored first, so the context sees the new state. Without a game object only the
    // flag changes.
    if (gameObject_) context().RefreshComponent(this);
}

const NamedMethod* Component::FindMethod(std::string_view name) const {
    for (auto& m : methods_)
        if (m.name == name) return &m;
    return nullptr;
}

static std::string Signature(std::span<const ValueType> types) {
    std::string s = "(";
    for (size_t i = 0; i < types.size(); ++i) {
        if (i) s += ", ";
        s += ValueTypeName(types[i]);
    }
    return s + ")";
}

CallResult Component::CallMethod(std::string_view name, std::span<const Value> args) {
    const NamedMethod* m = FindMethod(name);
    if (!m) return CallResult::NoSuchMethod;
    bool ok = m->params.size() == args.size();
    // Types must match exactly, with no conversion; ok already holds the size check, so the index
    // stays within both lists.
    for (size_t i = 0; ok && i < args.size(); ++i) ok = args[i].type() == m->params[i];
    if (!ok) {
        std::vector<ValueType> got;
        for (auto& a : args) got.push_back(a.type());
        Log::Warning("'{}' on '{}' takes {} but was called with {}; call ignored", m->name,
                     gameObject_ ? gameObject_->name() : std::string("?"), Signature(m->params), Signature(got));
        return CallResult::BadArguments;
    }
    m->invoke(args);
    return CallResult::Ok;
}

RoutineHandle Component::StartRoutine(Routine routine) { return context().StartRoutine(this, std::move(routine)); }
void Component::StopRoutine(RoutineHandle handle) { context().StopRoutine(this, handle); }
void Component::StopAllRoutines() { context().StopRoutines(this); }

void Component::Invoke(const std::string& method, float delaySeconds) {
    // The -1.0 sits where InvokeRepeating passes its interval and marks a call without one.
    context().ScheduleInvoke(this, method, delaySeconds, -1.0);
}
void Component::InvokeRepeating(const std::string& method, float delaySeconds, float repeatSeconds) {
    context().ScheduleInvoke(this, method, delaySeconds, repeatSeconds);
}
// Passing the name's address limits the cancel to that method; the overload below passes null to
// name none.
void Component::CancelInvoke(const std::string& method) { context().CancelInvoke(this, &method); }
void Component::CancelInvoke() { context().CancelInvoke(this, nullptr); }
bool Component::IsInvoking(const std::string& method) const { return context().IsInvoking(this, method); }

}  // namespace ft

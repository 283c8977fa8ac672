// NetAnimatorView.cpp -- streaming animator parameters from the owner to everyone else.
#include "game/player/NetAnimatorView.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/Context.h"

namespace ft {

// Copies animator parameters from the writing side of a network view to its readers. The serialize
// call handles both directions: writing turns each listed parameter into an integer and sends
// those NetChange picks, while reading applies bools and ints directly but only stores floats as
// targets. Update then moves the animator's floats toward those targets frame by frame. Slots are
// matched by position, so both sides need the same parameter list in the same order.
static const AnimatorParameter* FindParam(const Animator& a, const std::string& name) {
    for (int i = 0; i < a.parameterCount(); ++i)
        if (const AnimatorParameter* p = a.parameter(i); p && p->name == name) return p;
    return nullptr;
}

// A bit mask of the parameters that follow, then each as a zigzag varint: bools 0/1, ints as
// they are, floats in hundredths. Every type is a varint, so a name the reader does not know
// still consumes its slot and the rest stays aligned.
void NetAnimatorView::OnVarnetSerializeView(NetStream& stream, RpcInfo&) {
    Animator* a = animator.get();
    if (!a) return;
    size_t n = parameters.size();
    // Sized on each call because the list is filled from outside; resize keeps the entries already
    // there.
    floatTargets_.resize(n, 0.0f);
    hasTarget_.resize(n, false);
    sent_.resize(n);
    // Rounded up to whole bytes: 10 parameters give (10 + 7) / 8 = 2 mask bytes.
    size_t maskBytes = (n + 7) / 8;
    if (stream.isWriting()) {
        // The counter is read before it is raised, so the very first write is a keyframe.
        bool keyframe = writes_++ % NetChange::kKeyframeEvery == 0;
        values_.assign(n, 0);
        uint8_t mask[8] = {};
        for (size_t i = 0; i < n && i < 64; ++i) {
            const AnimatorParameter* p = FindParam(*a, parameters[i]);
            AnimatorParameterType type = p ? p->type : AnimatorParameterType::Float;
            switch (type) {
                case AnimatorParameterType::Bool: values_[i] = p && a->GetBool(parameters[i]) ? 1 : 0; break;
                case AnimatorParameterType::Int: values_[i] = int32_t(a->GetInteger(parameters[i])); break;
                default: {
                    float f = p ? a->GetFloat(parameters[i]) : 0.0f;
                    // Clamped while still a double, since converting an out-of-range value to
                    // int32_t is undefined. 0.756 becomes 76 and arrives as 0.76.
                    values_[i] = int32_t(std::clamp(std::round(double(f) * 100.0), -1.0e9, 1.0e9));
                }
            }
            // Parameter 10 sets bit 2 of byte 1. The mask must be complete before any value is
            // written, hence the second loop below.
            if (sent_[i].Send(values_[i], keyframe)) mask[i / 8] |= uint8_t(1u << (i % 8));
        }
        for (size_t b = 0; b < maskBytes && b < 8; ++b) stream.WriteU8(mask[b]);
        for (size_t i = 0; i < n && i < 64; ++i)
            if (mask[i / 8] & (1u << (i % 8))) stream.WriteVarI(values_[i]);
        return;
    }
    uint8_t mask[8] = {};
    for (size_t b = 0; b < maskBytes && b < 8; ++b) mask[b] = stream.ReadU8();
    for (size_t i = 0; i < n && i < 64; ++i) {
        if (!(mask[i / 8] & (1u << (i % 8)))) continue;
        int32_t v = stream.ReadVarI();
        // A truncated message stops here before the bad value is used; parameters read earlier in
        // the loop stay applied.
        if (stream.overrun()) return;
        const AnimatorParameter* p = FindParam(*a, parameters[i]);
        // Skipped only after its value was read, so the next set bit still meets its own value.
        if (!p) continue;
        switch (p->type) {
            case AnimatorParameterType::Bool: a->SetBool(parameters[i], v != 0); break;
            case AnimatorParameterType::Int: a->SetInteger(parameters[i], v); break;
            case AnimatorParameterType::Float:
                floatTargets_[i] = float(v) * 0.01f;
                hasTarget_[i] = true;
                break;
            default: break;
        }
    }
}

void NetAnimatorView::Update() {
    Animator* a = animator.get();
    if (!a) return;
    NetView* view = NetView::Get(gameObject());
    // The owner's animator is the source, so easing runs only on copies owned by others.
    if (!view || view->isMine()) return;
    for (size_t i = 0; i < hasTarget_.size() && i < parameters.size(); ++i) {
        if (!hasTarget_[i]) continue;
        float cur = a->GetFloat(parameters[i]);
        a->SetFloat(parameters[i], Mathf::DampedApproach(cur, floatTargets_[i], floatSmoothing, Time::deltaTime()));
    }
}

}  // namespace ft

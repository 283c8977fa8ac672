// NetAnimatorView.cpp -- streaming animator parameters from the owner to everyone else.
#include "game/player/NetAnimatorView.h"

#include "engine/anim/Animator.h"
#include "engine/core/Context.h"

namespace ft {

static const AnimatorParameter* FindParam(const Animator& a, const std::string& name) {
    for (int i = 0; i < a.parameterCount(); ++i)
        if (const AnimatorParameter* p = a.parameter(i); p && p->name == name) return p;
    return nullptr;
}

void NetAnimatorView::OnVarnetSerializeView(NetStream& stream, RpcInfo&) {
    Animator* a = animator.get();
    if (!a) return;
    floatTargets_.resize(parameters.size(), 0.0f);
    hasTarget_.resize(parameters.size(), false);
    for (size_t i = 0; i < parameters.size(); ++i) {
        const AnimatorParameter* p = FindParam(*a, parameters[i]);
        // Both sides build the animator from the same controller, so the types agree; an unknown
        // name still takes its slot so the rest of the stream stays aligned.
        AnimatorParameterType type = p ? p->type : AnimatorParameterType::Float;
        if (stream.isWriting()) {
            switch (type) {
                case AnimatorParameterType::Bool: stream.SendNext(Value(p ? a->GetBool(parameters[i]) : false)); break;
                case AnimatorParameterType::Int: stream.SendNext(Value(int32_t(a->GetInteger(parameters[i])))); break;
                default: stream.SendNext(Value(p ? a->GetFloat(parameters[i]) : 0.0f)); break;
            }
            continue;
        }
        Value v = stream.ReceiveNext();
        if (!p) continue;
        if (auto* b = v.tryGet<bool>()) a->SetBool(parameters[i], *b);
        else if (auto* n = v.tryGet<int32_t>()) a->SetInteger(parameters[i], *n);
        else if (auto* f = v.tryGet<float>()) {
            floatTargets_[i] = *f;
            hasTarget_[i] = true;
        }
    }
}

void NetAnimatorView::Update() {
    Animator* a = animator.get();
    if (!a) return;
    NetView* view = NetView::Get(gameObject());
    if (!view || view->isMine()) return;
    for (size_t i = 0; i < hasTarget_.size() && i < parameters.size(); ++i) {
        if (!hasTarget_[i]) continue;
        float cur = a->GetFloat(parameters[i]);
        a->SetFloat(parameters[i], Mathf::DampedApproach(cur, floatTargets_[i], floatSmoothing, Time::deltaTime()));
    }
}

}  // namespace ft

// NetAnimatorView.h -- the stock synchronisation of an animator's parameters: the owner streams the
// listed parameters every tick, the other clients set them on their copy.
//
// Only the parameters that changed lately travel (see NetChange); at most 64 are streamed.
// Floats are eased toward the received value over `floatSmoothing` seconds so a remote body
// blends instead of stepping at the tick rate; bools and ints are set at once. Triggers do not
// travel here (they go by remote call).
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "net/NetView.h"

namespace ft {

class Animator;

class NetAnimatorView : public Component, public NetObservable {
public:
    Ref<Animator> animator;
    std::vector<std::string> parameters;  // names of bool, int or float parameters, in stream order
    float floatSmoothing = 0.1f;          // seconds

    void Update() override;
    void OnVarnetSerializeView(NetStream& stream, RpcInfo& info) override;

private:
    std::vector<float> floatTargets_;
    std::vector<bool> hasTarget_;
    std::vector<NetChange> sent_;
    std::vector<int32_t> values_;
    uint32_t writes_ = 0;
};

}  // namespace ft

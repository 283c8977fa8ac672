// AudioListener.h -- the ears of the scene: positional sounds are heard from this transform.
//
// One listener is active at a time: the most recently enabled one that is active and enabled.
// Without any, positional sounds are heard from the world origin (and the AudioSystem says so
// once in the log).
#pragma once

#include "engine/core/Component.h"

namespace ft {

class AudioListener final : public Component {
public:
    void OnEnable() override;
    uint64_t enableSerial() const { return enableSerial_; }

private:
    uint64_t enableSerial_ = 0;
};

}  // namespace ft

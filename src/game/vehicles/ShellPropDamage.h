// ShellPropDamage.h -- lets a shell's blast break destructible props.
//
// On the shell's first contact the owner's copy sends "ApplyDamage"(int) All once to every prop
// (an object with a DestroyableObject at its root) within `radius`, falling off with distance as
// the blast's damage to players does. Other copies do nothing: the props' health is shared by
// that call.
#pragma once

#include "engine/core/Component.h"

namespace ft {

class ShellPropDamage : public Component {
public:
    float radius = 4.0f;
    float maxDamage = 150.0f;

    void OnCollisionEnter(const Collision& collision) override;
    int propsHit() const { return propsHit_; }

private:
    bool done_ = false;
    int propsHit_ = 0;
};

}  // namespace ft

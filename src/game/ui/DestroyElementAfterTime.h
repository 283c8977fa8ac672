// DestroyElementAfterTime.h -- removes an interface line (kill feed, chat) a while after it starts.
#pragma once

#include "engine/core/Component.h"

namespace ft {

class DestroyElementAfterTime : public Component {
public:
    float UIElementDestroyTimer = 2.0f;  // seconds; the value at Start counts

    void Start() override;
    Routine DestroyUIElement();
};

}  // namespace ft

// KeepNewestChildren.h -- keeps a feed panel to its newest lines: older children beyond the limit go.
//
// Kill-feed and chat lines also remove themselves after a while; this only stops a burst of them
// from running out of their panel.
#pragma once

#include "engine/core/Component.h"

namespace ft {

class KeepNewestChildren : public Component {
public:
    int maxChildren = 8;

    void LateUpdate() override;
};

}  // namespace ft

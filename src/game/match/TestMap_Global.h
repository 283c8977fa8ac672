// TestMap_Global.h -- placed in a map: starts the map's ambient music (clip 1, looping, quiet).
#pragma once

#include "engine/core/Component.h"

namespace ft {

class TestMap_Global : public Component {
public:
    void Start() override;
};

}  // namespace ft

// CameraFacingBillboard.h -- keeps a world-space text turned like the main camera so it reads upright.
#pragma once

#include "engine/core/Component.h"

namespace ft {

class CameraFacingBillboard : public Component {
public:
    void Update() override;
};

}  // namespace ft

// CameraFacingBillboard.cpp -- takes the main camera's orientation every frame.
#include "game/ui/CameraFacingBillboard.h"

#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

namespace ft {

void CameraFacingBillboard::Update() {
    Camera* cam = Camera::main();
    if (!cam) return;
    Quaternion r = cam->transform()->rotation();
    Transform* t = transform();
    t->LookAt(t->position() + r * Vector3::forward(), r * Vector3::up());
}

}  // namespace ft

// Camera.h -- a view into the scene: projection, clearing, culling mask and screen mapping.
//
// Every active camera draws, in ascending `depth` (ties in the order they were enabled).
// Screen points have their origin at the bottom left, in pixels of the window (or of the
// configured size when headless); z is the distance in front of the camera in metres.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/RenderRegistry.h"

namespace ft {

enum class CameraClearFlags : uint8_t { Skybox, SolidColor, DepthOnly, Nothing };

class Camera : public Component {
public:
    Camera() = default;
    ~Camera() override;

    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    float depth = 0.0f;  // lower draws first
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};  // for SolidColor
    uint32_t cullingMask = 0xffffffffu;  // bit n draws objects of layer n
    Rect rect{0, 0, 1, 1};               // viewport as fractions of the screen, from the bottom left

    // The active camera tagged "MainCamera" in the current context, else the first active one;
    // null when no camera is active.
    static Camera* main();
    // Active cameras of the current context, in drawing order.
    static std::vector<Camera*> allCameras();
    static std::vector<Camera*> AllIn(const Context& ctx);

    bool isActive() const { return isActiveAndEnabled(); }
    // Pixels of the viewport.
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;
    Matrix4x4 projectionMatrix() const;
    Matrix4x4 worldToCameraMatrix() const;

    Vector3 WorldToScreenPoint(const Vector3& world) const;
    // Viewport point: (0,0) bottom left, (1,1) top right.
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    Ray ScreenPointToRay(const Vector2& screen) const;
    Ray ViewportPointToRay(const Vector2& viewport) const;

    void OnEnable() override;
    void OnDisable() override;
private:
    friend class RenderRegistry<Camera>;
    RenderRegistry<Camera>::Slot renderSlot_;
};

}  // namespace ft

// Camera.cpp -- camera lookup, projection and screen mapping.
#include "engine/render/Camera.h"

#include <algorithm>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/render/RenderRegistry.h"
#include "engine/render/Renderer.h"

namespace ft {

// Leaves the registry here too, so that no pointer to a destroyed camera stays behind if OnDisable
// did not run first.
Camera::~Camera() { RenderRegistry<Camera>::Disable(this); }
void Camera::OnEnable() { RenderRegistry<Camera>::Enable(this); }
void Camera::OnDisable() { RenderRegistry<Camera>::Disable(this); }

std::vector<Camera*> Camera::AllIn(const Context& ctx) {
    std::vector<Camera*> out;
    for (Camera* c : RenderRegistry<Camera>::In(ctx))
        if (c->isActiveAndEnabled()) out.push_back(c);
    // The sort has to be stable: cameras of equal depth keep their registry order, which decides
    // which of them draws first.
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return out;
}

std::vector<Camera*> Camera::allCameras() {
    Context* ctx = Context::currentOrNull();
    return ctx ? AllIn(*ctx) : std::vector<Camera*>{};
}

// A tagged camera ends the search at once, while the first active one is only remembered as a
// fallback. Depth plays no part in the choice.
Camera* Camera::main() {
    Context* ctx = Context::currentOrNull();
    if (!ctx) return nullptr;
    Camera* first = nullptr;
    for (Camera* c : RenderRegistry<Camera>::In(*ctx)) {
        if (!c->isActiveAndEnabled()) continue;
        if (c->CompareTag("MainCamera")) return c;
        if (!first) first = c;
    }
    return first;
}

int Camera::pixelWidth() const {
    const Renderer* r = context().TryGet<Renderer>();
    const int w = r ? r->width() : Renderer::kDefaultWidth;
    // Without a renderer the default size stands in. Half of a 1281 pixel width is 640.5 and
    // rounds to 641; the minimum of 1 keeps aspect() from dividing by zero when the viewport is
    // tiny.
    return std::max(1, int(std::lround(float(w) * rect.width)));
}

int Camera::pixelHeight() const {
    const Renderer* r = context().TryGet<Renderer>();
    const int h = r ? r->height() : Renderer::kDefaultHeight;
    return std::max(1, int(std::lround(float(h) * rect.height)));
}

float Camera::aspect() const { return float(pixelWidth()) / float(pixelHeight()); }

Matrix4x4 Camera::projectionMatrix() const {
    // Near is kept above zero and far slightly beyond it, so the depth range never collapses: near
    // 0.3 with far 0.2 gives a far plane of 0.3003.
    const float n = std::max(1e-4f, nearClipPlane);
    return Matrix4x4::Perspective(fieldOfView, aspect(), n, std::max(n * 1.001f, farClipPlane));
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    return Matrix4x4::View(transform()->position(), transform()->rotation());
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    const Vector3 view = worldToCameraMatrix().MultiplyPoint(world);
    const Vector4 clip = projectionMatrix().Multiply({view.x, view.y, view.z, 1.0f});
    // A w near zero means the point lies level with the camera, where the divide would blow up, so
    // the viewport centre is returned with the true depth.
    if (std::fabs(clip.w) < 1e-6f) return {0.5f, 0.5f, view.z};
    // Maps clip space -1..1 to 0..1. Points behind the camera also get an x and y, so callers must
    // check z before using them.
    return {clip.x / clip.w * 0.5f + 0.5f, clip.y / clip.w * 0.5f + 0.5f, view.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    const Vector3 v = WorldToViewportPoint(world);
    const Renderer* r = context().TryGet<Renderer>();
    const float sw = float(r ? r->width() : Renderer::kDefaultWidth), sh = float(r ? r->height() : Renderer::kDefaultHeight);
    // With rect.x and rect.width both 0.5 on a 1000 pixel wide screen, a viewport x of 0.5 lands
    // on pixel 750.
    return {(rect.x + v.x * rect.width) * sw, (rect.y + v.y * rect.height) * sh, v.z};
}

Ray Camera::ViewportPointToRay(const Vector2& vp) const {
    const float tanHalf = std::tan(fieldOfView * Mathf::Deg2Rad * 0.5f);
    // A point on the plane one unit ahead: at 60 degrees tanHalf is about 0.577, so the top edge
    // (vp.y = 1) has y = 0.577, and x is widened by the aspect ratio.
    const Vector3 local{(vp.x * 2 - 1) * tanHalf * aspect(), (vp.y * 2 - 1) * tanHalf, 1.0f};
    const Vector3 offset = transform()->rotation() * local;
    // The unnormalised offset has a forward depth of 1, so scaling it by nearClipPlane starts the
    // ray on the near plane itself. Only the direction is normalised.
    return {transform()->position() + offset * nearClipPlane, offset.normalized()};
}

Ray Camera::ScreenPointToRay(const Vector2& screen) const {
    const Renderer* r = context().TryGet<Renderer>();
    const float sw = float(r ? r->width() : Renderer::kDefaultWidth), sh = float(r ? r->height() : Renderer::kDefaultHeight);
    // Undoes the mapping in WorldToScreenPoint, so the viewport's width and height must not be
    // zero.
    return ViewportPointToRay({(screen.x / sw - rect.x) / rect.width, (screen.y / sh - rect.y) / rect.height});
}

}  // namespace ft

// Canvas.cpp -- scale factor and registration with the interface system.
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/ui/UiSystem.h"

namespace ft {

// Turns a pixel area into canvas units and registers enabled canvases with the UiSystem, if the
// context has one. PixelArea picks the area, scaleFactor derives the factor from it, and
// canvasRect divides by that factor. A non-positive size falls back to the constant factor, which
// avoids a division by zero.
float CanvasScaleFactor(CanvasScaleMode mode, Vector2 screen, Vector2 ref, float match, float constantFactor) {
    if (mode == CanvasScaleMode::ConstantPixelSize || ref.x <= 0 || ref.y <= 0 || screen.x <= 0 || screen.y <= 0)
        return constantFactor > 0 ? constantFactor : 1.0f;
    if (mode == CanvasScaleMode::Expand) return std::min(screen.x / ref.x, screen.y / ref.y);
    float lw = std::log2(screen.x / ref.x), lh = std::log2(screen.y / ref.y);
    float m = Mathf::Clamp01(match);
    // With a 1280x720 reference, a 2560x720 area and match 0.5, the logarithms are 1 and 0, giving
    // 2^0.5, about 1.41.
    return std::exp2(lw + (lh - lw) * m);
}

void Canvas::OnEnable() {
    if (UiSystem* ui = context().TryGet<UiSystem>()) ui->RegisterCanvas(this);
}

void Canvas::OnDisable() {
    if (UiSystem* ui = context().TryGet<UiSystem>()) ui->UnregisterCanvas(this);
}

Vector2 Canvas::screenSize() const {
    if (UiSystem* ui = context().TryGet<UiSystem>()) return ui->screenSize();
    return {1280, 720};
}

namespace {
Rect PixelArea(const Canvas& c) {
    UiSystem* ui = c.context().TryGet<UiSystem>();
    if (!ui) return {0, 0, 1280, 720};
    if (!c.fitSafeArea) return {0, 0, ui->screenSize().x, ui->screenSize().y};
    return ui->safeArea();
}
}  // namespace

float Canvas::scaleFactor() const {
    const Rect a = PixelArea(*this);
    return CanvasScaleFactor(scaleMode, {a.width, a.height}, referenceResolution, matchWidthOrHeight, constantScaleFactor);
}

Rect Canvas::canvasRect() const {
    const Rect a = PixelArea(*this);
    const float f = scaleFactor();
    // A 1920x1080 area at factor 1.5 becomes 1280x720 units.
    return {a.x / f, a.y / f, a.width / f, a.height / f};
}

bool Canvas::isRootCanvas() const {
    // The search starts at the parent, so the canvas does not find itself.
    for (GameObject* g = gameObject()->parentObject(); g; g = g->parentObject())
        if (g->GetComponent<Canvas>()) return false;
    return true;
}

}  // namespace ft

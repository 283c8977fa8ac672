// Canvas.h -- the root of an interface tree drawn over the screen, scaled from a reference resolution.
//
// With ScaleWithScreenSize the scale factor is 2^lerp(log2(w / refW), log2(h / refH), match):
// match 0 follows the width, 1 the height, 0.5 both equally. The canvas covers the whole screen;
// its children lay out in canvas units (pixels / scale factor). With Expand the factor is the
// smaller of w / refW and h / refH, so the canvas is never smaller than the reference either way:
// a layout that fits the reference fits every aspect ratio. Canvases draw in `sortingOrder`
// (then creation order); a Canvas inside another one is just a container.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace ft {

enum class CanvasScaleMode : uint8_t { ConstantPixelSize, ScaleWithScreenSize, Expand };

// The scale factor a canvas uses for a given screen.
float CanvasScaleFactor(CanvasScaleMode mode, Vector2 screen, Vector2 reference, float match, float constantFactor);

class Canvas final : public Component {
public:
    CanvasScaleMode scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution{1280, 720};
    float matchWidthOrHeight = 0.5f;
    float constantScaleFactor = 1.0f;  // ConstantPixelSize
    int sortingOrder = 0;
    // Lays out inside the screen's safe area (UiSystem::safeArea), so nothing sits under a notch.
    // Off for a full-bleed backdrop.
    bool fitSafeArea = true;

    void OnEnable() override;
    void OnDisable() override;

    float scaleFactor() const;
    // Screen size in pixels, from the context's UiSystem (1280 x 720 without one).
    Vector2 screenSize() const;
    // The safe area (or the whole screen) in canvas units.
    Rect canvasRect() const;
    bool isRootCanvas() const;
};

}  // namespace ft

// WorldText.h -- text drawn in the world (name tags over players), in its object's XY plane.
//
// The text faces along the object's forward axis: seen from a camera with the same rotation
// (which CameraFacingBillboard gives it) it reads upright and unmirrored. It is depth tested,
// so walls hide it, and uses the interface font.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/render/RenderRegistry.h"
#include "engine/ui/TextLayout.h"

namespace ft {

class WorldText : public Component {
public:
    WorldText() = default;
    ~WorldText() override;

    std::string text;
    int fontSize = 32;             // layout size in font pixels (sharpness)
    float characterSize = 0.01f;   // metres per font pixel, before the transform's scale
    Color color = Color::white();
    TextAnchor anchor = TextAnchor::MiddleCenter;  // which point of the text sits at the origin
    bool richText = true;
    // A dark copy behind the text, a little down and to the right, so it reads on bright skies.
    bool dropShadow = true;
    Color shadowColor{0, 0, 0, 0.6f};
    const Font* font = nullptr;  // null: the interface font

    // The laid-out glyphs (font pixels, y down, relative to the anchor); redone when a field changed.
    const TextLayoutResult& Layout();
    const Font* usedFont() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderRegistry<WorldText>;
    RenderRegistry<WorldText>::Slot renderSlot_;
    TextLayoutResult layout_;
    std::string laidText_;
    int laidSize_ = -1;
    Color laidColor_;
    TextAnchor laidAnchor_ = TextAnchor::MiddleCenter;
    bool laidRich_ = true;
    const Font* laidFont_ = nullptr;
};

}  // namespace ft

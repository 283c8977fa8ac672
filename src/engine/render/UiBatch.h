// UiBatch.h -- what the renderer draws for the interface each frame: textured, coloured
// triangles in screen pixels, in order, each command with its texture and clip rectangle.
//
// Screen pixels have their origin at the bottom left with y up, as pointer positions and camera
// screen points do. Texture coordinates have v = 0 at the top row (as Font's atlas and Texture).
// The interface appends to Renderer::uiDrawList() during the frame (before the Render phase); the
// renderer draws it after every camera and clears it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Image.h"

namespace ft {

class Font;
class Texture;

struct UiVertex {
    Vector2 position;  // screen pixels
    Vector2 uv;
    Rgba8 color;
};

struct UiDrawCommand {
    // Sampled texture: the font's atlas when `font` is set, else `texture`, else plain white.
    const Font* font = nullptr;
    const Texture* texture = nullptr;
    bool clip = false;
    Rect clipRect;  // screen pixels; only with `clip`
    uint32_t firstIndex = 0, indexCount = 0;
};

class UiDrawList {
public:
    std::vector<UiVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<UiDrawCommand> commands;

    void Clear() {
        vertices.clear();
        indices.clear();
        commands.clear();
    }
    bool empty() const { return commands.empty(); }

    // Appends an axis-aligned quad; `uv0` is the uv of the rect's top-left corner, `uv1` of its
    // bottom-right one. Joins the previous command when texture and clip are the same.
    void AddQuad(const Rect& rect, Vector2 uv0, Vector2 uv1, Rgba8 color, const Texture* texture = nullptr,
                 const Font* font = nullptr, const Rect* clip = nullptr) {
        const uint32_t base = uint32_t(vertices.size());
        vertices.push_back({{rect.x, rect.y + rect.height}, uv0, color});
        vertices.push_back({{rect.x + rect.width, rect.y + rect.height}, {uv1.x, uv0.y}, color});
        vertices.push_back({{rect.x + rect.width, rect.y}, uv1, color});
        vertices.push_back({{rect.x, rect.y}, {uv0.x, uv1.y}, color});
        const uint32_t first = uint32_t(indices.size());
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        UiDrawCommand* last = commands.empty() ? nullptr : &commands.back();
        const bool sameClip = last && last->clip == (clip != nullptr) && (!clip || last->clipRect == *clip);
        if (last && last->font == font && last->texture == texture && sameClip &&
            last->firstIndex + last->indexCount == first) {
            last->indexCount += 6;
            return;
        }
        UiDrawCommand cmd;
        cmd.font = font;
        cmd.texture = texture;
        cmd.clip = clip != nullptr;
        if (clip) cmd.clipRect = *clip;
        cmd.firstIndex = first;
        cmd.indexCount = 6;
        commands.push_back(cmd);
    }
};

}  // namespace ft

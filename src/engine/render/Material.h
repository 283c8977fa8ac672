// Material.h -- how a surface looks: colour, an optional main texture, lighting and blending.
//
// A material is shared between renderers through a shared_ptr; MeshRenderer::material() gives a
// renderer its own copy so that one object (a weapon wearing a skin) can change alone.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace ft {

enum class BlendMode : uint8_t { Opaque, Transparent, Additive };

class Material {
public:
    Material() = default;
    explicit Material(Color c, std::shared_ptr<Texture> texture = nullptr)
        : color(c), mainTexture(std::move(texture)) {}

    static std::shared_ptr<Material> Create(Color c, std::shared_ptr<Texture> texture = nullptr) {
        return std::make_shared<Material>(c, std::move(texture));
    }
    std::shared_ptr<Material> Clone() const { return std::make_shared<Material>(*this); }

    std::string name;
    Color color = Color::white();                // multiplies the texture; alpha used when blended
    std::shared_ptr<Texture> mainTexture;        // null: plain colour
    Vector2 mainTextureScale = Vector2::one();   // tiling
    Vector2 mainTextureOffset = Vector2::zero();
    BlendMode blend = BlendMode::Opaque;
    bool unlit = false;        // ignore the sun and ambient light (effects, screens)
    bool doubleSided = false;  // draw back faces too (foliage, flags)
    Color emission = Color::black();  // added after lighting
    // Relief read from the texture's alpha as a height (procedural materials); 0: flat.
    float bumpStrength = 0.0f;
    // Metres per repeat of a texture laid on by world position (the mesh's UVs then hold the
    // projection onto the plane its normal faces most); 0: the mesh's own UVs.
    float worldTile = 0.0f;
    // The sun's highlight: strength (0 none) and how tight it is (a Blinn exponent).
    float specular = 0.0f;
    float glossiness = 24.0f;
};

// Whether High's three-way mapping blends projections on a face turned along the unit `normal`,
// rather than showing only the one onto the axis plane it faces most (which its UVs can carry
// without the per-pixel cost). Mirrors the lit shader's sharpened weights.
inline bool BlendsProjections(const Vector3& normal) {
    auto weighs = [](float c) { return c * c * c * c > 0.01f; };
    return int(weighs(normal.x)) + int(weighs(normal.y)) + int(weighs(normal.z)) > 1;
}

}  // namespace ft

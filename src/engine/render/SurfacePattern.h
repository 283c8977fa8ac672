// SurfacePattern.h -- procedural surface textures baked once at load: brightness variation in RGB
// (the material's colour multiplies it) and a height in alpha for per-pixel relief.
//
// Every pattern tiles seamlessly, so world-space mapping repeats it without visible seams.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ft {

class Texture;

enum class SurfacePattern : uint8_t { Concrete, Brick, Plate, Corrugated, Planks, Sand, Grass, Asphalt, Water, Fabric };

// "concrete", "brick", "plate", "corrugated", "planks", "sand", "grass", "asphalt", "water", "fabric".
std::optional<SurfacePattern> SurfacePatternNamed(const std::string& name);

// A `size` x `size` texture (a power of two is best for mipmaps); the same seed gives the same picture.
std::shared_ptr<Texture> BakeSurface(SurfacePattern pattern, int size, uint32_t seed);

}  // namespace ft

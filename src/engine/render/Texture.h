// Texture.h -- a picture the renderer samples: RGBA colour or a single alpha channel (font atlases).
//
// The pixels stay on the CPU; the renderer uploads them on first use and again whenever
// `MarkChanged` bumps the version. A texture may be shared by many materials.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Bitmap.h"

namespace ft {

enum class TextureFormat : uint8_t { Rgba8, Alpha8 };
enum class TextureFilter : uint8_t { Linear, Point };

class Texture {
public:
    Texture(int width, int height, TextureFormat format = TextureFormat::Rgba8);

    static std::shared_ptr<Texture> FromBitmap(const Bitmap& bitmap);
    // Alpha8 texture over `bytes` (width*height, row 0 on top).
    static std::shared_ptr<Texture> FromAlpha(int width, int height, const uint8_t* bytes);
    static std::shared_ptr<Texture> Solid(Color color);
    // Two-colour checker board of `cells` x `cells` squares.
    static std::shared_ptr<Texture> Checker(int size, int cells, Color a, Color b);

    int width() const { return width_; }
    int height() const { return height_; }
    TextureFormat format() const { return format_; }
    int bytesPerPixel() const { return format_ == TextureFormat::Rgba8 ? 4 : 1; }
    // Row 0 is the top row; v = 0 samples the top.
    std::vector<uint8_t>& data() { return data_; }
    const std::vector<uint8_t>& data() const { return data_; }
    void MarkChanged() { ++version_; }
    uint64_t version() const { return version_; }
    uint64_t id() const { return id_; }

    std::string name;
    TextureFilter filter = TextureFilter::Linear;
    bool repeat = true;   // false: clamp to edge
    bool mipmaps = true;

private:
    int width_, height_;
    TextureFormat format_;
    std::vector<uint8_t> data_;
    uint64_t version_ = 1;
    uint64_t id_;
};

}  // namespace ft

// Texture.cpp -- texture construction helpers.
#include "engine/render/Texture.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace ft {

namespace {
// Builds CPU-side textures from bitmaps, alpha bytes or generated colours, with every factory
// going through the one constructor, which draws a process-wide unique id from this atomic
// counter.
std::atomic<uint64_t> nextTextureId{1};
}

Texture::Texture(int width, int height, TextureFormat format)
    : width_(std::max(1, width)), height_(std::max(1, height)), format_(format), id_(nextTextureId++) {
    // Starts opaque white, at least 1 x 1, so a factory given no pixels still returns a usable
    // texture.
    data_.assign(size_t(width_) * size_t(height_) * size_t(bytesPerPixel()), 255);
}

std::shared_ptr<Texture> Texture::FromBitmap(const Bitmap& bitmap) {
    auto t = std::make_shared<Texture>(bitmap.width(), bitmap.height());
    if (!bitmap.empty()) std::memcpy(t->data_.data(), bitmap.pixels().data(), t->data_.size());
    return t;
}

std::shared_ptr<Texture> Texture::FromAlpha(int width, int height, const uint8_t* bytes) {
    auto t = std::make_shared<Texture>(width, height, TextureFormat::Alpha8);
    // Tests the caller's sizes, not the clamped ones: a width of 0 becomes 1, and copying would
    // read bytes never supplied.
    if (bytes && width > 0 && height > 0) std::memcpy(t->data_.data(), bytes, t->data_.size());
    return t;
}

std::shared_ptr<Texture> Texture::Solid(Color color) {
    return FromBitmap(Bitmap(1, 1, Rgba8::From(color)));
}

std::shared_ptr<Texture> Texture::Checker(int size, int cells, Color a, Color b) {
    size = std::max(1, size);
    cells = std::clamp(cells, 1, size);
    Bitmap img(size, size);
    const Rgba8 ca = Rgba8::From(a), cb = Rgba8::From(b);
    // With size 4 and cells 2, x = 0, 1 fall in cell 0 and x = 2, 3 in cell 1.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) img.Set(x, y, ((x * cells / size + y * cells / size) & 1) ? cb : ca);
    auto t = FromBitmap(img);
    t->filter = TextureFilter::Point;
    return t;
}

}  // namespace ft

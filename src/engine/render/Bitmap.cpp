// Bitmap.cpp -- PNG writing and picture loading through stb (libstb holds the implementations).
#include "engine/render/Bitmap.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>

#include "engine/core/Log.h"

namespace ft {

// Turns float colours into bytes and moves pictures between memory and image files. Pixels stay
// four bytes each, top row first, in both directions; a failed save or load is logged and returns
// false.
Rgba8 Rgba8::From(const Color& c) {
    // Clamping comes first so that out-of-range values cannot wrap in the cast; 0.5 gives 127.5,
    // which rounds to 128.
    auto q = [](float v) { return uint8_t(std::lround(Mathf::Clamp01(v) * 255.0f)); };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

Bitmap::Bitmap(int width, int height, Rgba8 fill)
    : width_(std::max(0, width)), height_(std::max(0, height)), pixels_(size_t(width_) * size_t(height_), fill) {}

void Bitmap::FlipVertically() {
    // Row y trades places with its mirror, so five rows swap 0 with 4 and 1 with 3, and the middle
    // one stays.
    for (int y = 0; y < height_ / 2; ++y)
        std::swap_ranges(pixels_.begin() + ptrdiff_t(y) * width_, pixels_.begin() + ptrdiff_t(y + 1) * width_,
                         pixels_.begin() + ptrdiff_t(height_ - 1 - y) * width_);
}

bool Bitmap::SavePng(const std::string& path) const {
    if (empty()) {
        Log::Error("Bitmap: nothing to save to '{}' (the picture is empty; was a frame rendered?)", path);
        return false;
    }
    if (!stbi_write_png(path.c_str(), width_, height_, 4, pixels_.data(), width_ * 4)) {
        Log::Error("Bitmap: cannot write '{}' (does the folder exist and is it writable?)", path);
        return false;
    }
    return true;
}

bool Bitmap::LoadFile(const std::string& path, Bitmap& out) {
    int w = 0, h = 0, n = 0;
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) {
        Log::Error("Bitmap: cannot read '{}': {}", path, stbi_failure_reason() ? stbi_failure_reason() : "unknown");
        return false;
    }
    // Assigned after decoding has succeeded, so a failed load leaves the caller's picture
    // untouched.
    out = Bitmap(w, h);
    std::copy(data, data + size_t(w) * size_t(h) * 4, reinterpret_cast<uint8_t*>(out.pixels_.data()));
    stbi_image_free(data);
    return true;
}

}  // namespace ft

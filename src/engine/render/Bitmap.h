// Bitmap.h -- an RGBA8 picture on the CPU: screenshots, generated textures, PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace ft {

struct Rgba8 {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba8&) const = default;
    static Rgba8 From(const Color& c);
};

// Rows run top to bottom (row 0 is the top of the picture, as PNG stores it).
class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height, Rgba8 fill = {});

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }
    const std::vector<Rgba8>& pixels() const { return pixels_; }
    std::vector<Rgba8>& pixels() { return pixels_; }
    // Precondition: inside the picture.
    Rgba8 At(int x, int y) const { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }
    void Set(int x, int y, Rgba8 c) { pixels_[size_t(y) * size_t(width_) + size_t(x)] = c; }
    void FlipVertically();

    // False (and a log line) when the file cannot be written.
    bool SavePng(const std::string& path) const;
    // False (and a log line) when the file is missing or not a picture stb_image reads.
    static bool LoadFile(const std::string& path, Bitmap& out);

private:
    int width_ = 0, height_ = 0;
    std::vector<Rgba8> pixels_;
};

}  // namespace ft

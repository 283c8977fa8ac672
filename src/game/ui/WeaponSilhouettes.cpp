// WeaponSilhouettes.cpp -- side views built from rectangles, one texture per weapon class.
#include "game/ui/WeaponSilhouettes.h"

#include <array>
#include <memory>
#include <vector>

#include "engine/render/Bitmap.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace ft {
namespace {

// Draws a flat, light grey side view for a weapon class and hands it out as a sprite. A request
// folds an out-of-range class to 0 and looks in a per-class cache. On a miss, the rectangles of
// that class are filled into a transparent bitmap, which is registered as a texture and wrapped in
// the sprite the cache then keeps.
constexpr int kW = 128, kH = 48;

struct Box {
    int x, y, w, h;  // pixels, origin top-left
};

// Parts of each class: barrel, body, grip, stock, magazine, sight ...
const std::vector<Box>& Shape(uint8_t c) {
    // Static storage keeps the returned reference valid. The length of 8 has to match the cache in
    // WeaponSilhouette, which uses the same class as its index.
    static const std::array<std::vector<Box>, 8> shapes = {{
        {{8, 18, 30, 9}, {38, 16, 50, 12}, {88, 19, 34, 5}, {56, 28, 8, 14}, {70, 28, 8, 11}, {48, 12, 20, 4}},  // rifle
        {{4, 19, 34, 7}, {38, 17, 46, 10}, {84, 20, 40, 3}, {50, 27, 7, 13}, {48, 9, 28, 6}},                   // sniper
        {{6, 16, 34, 13}, {40, 15, 52, 14}, {92, 19, 30, 5}, {58, 29, 9, 13}, {72, 29, 16, 12}},                // machine gun
        {{8, 18, 34, 10}, {42, 17, 40, 11}, {82, 20, 26, 5}, {54, 28, 8, 14}, {88, 22, 30, 4}},                  // shotgun
        {{4, 14, 84, 16}, {88, 17, 30, 10}, {44, 30, 8, 12}, {60, 30, 8, 10}, {30, 8, 16, 6}},                   // launcher
        {{26, 17, 22, 10}, {48, 16, 36, 12}, {84, 19, 18, 5}, {60, 28, 8, 16}, {72, 28, 7, 12}},                 // sub-machine
        {{40, 14, 44, 11}, {68, 25, 12, 18}, {60, 25, 8, 5}},                                                    // pistol
        {{20, 20, 62, 7}, {82, 17, 6, 13}, {88, 19, 26, 9}},                                                     // knife
    }};
    return shapes[c < shapes.size() ? c : 0];
}

Sprite Build(uint8_t c) {
    Bitmap bmp(kW, kH, Rgba8{255, 255, 255, 0});
    // Boxes may overlap, since each pixel is overwritten with the same opaque colour. The loops
    // clip at the right and bottom edges only, so x and y in the table must not be negative.
    for (const Box& b : Shape(c))
        for (int y = b.y; y < b.y + b.h && y < kH; ++y)
            for (int x = b.x; x < b.x + b.w && x < kW; ++x) bmp.Set(x, y, Rgba8{225, 228, 232, 255});
    auto tex = Texture::FromBitmap(bmp);
    tex->name = "weapon-silhouette";
    tex->repeat = false;
    return Sprite::FromTexture(Renderer::RegisterTexture(tex), {float(kW), float(kH)}, tex->name);
}

}  // namespace

Sprite WeaponSilhouette(uint8_t weaponClass) {
    static std::array<Sprite, 8> made{};
    const uint8_t c = weaponClass < made.size() ? weaponClass : 0;
    // A slot is built at its first request; later requests for that class reuse the registered
    // texture.
    if (!made[c].isSet()) made[c] = Build(c);
    return made[c];
}

}  // namespace ft

// EconomyIcons.cpp -- the loudspeaker pictures.
#include "content/economy/EconomyIcons.h"

#include <cmath>

#include "engine/render/Bitmap.h"
#include "engine/render/Texture.h"
#include "game/economy/EconomySprites.h"

namespace ft {

namespace {

// Draws a loudspeaker pixel by pixel into a clear 64 by 64 bitmap and makes a texture of it: the
// same body and cone each time, then two arcs for sound or a red cross for mute. SpeakerSprite
// draws both pictures on its first call and keeps them in statics, so later calls only wrap a
// finished texture.
std::shared_ptr<Texture> MakeSpeaker(bool muted) {
    const int n = 64;
    Bitmap b(n, n, Rgba8{0, 0, 0, 0});
    const Rgba8 ink{235, 235, 235, 255}, red{230, 70, 60, 255};
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Tests use the pixel's centre, which keeps the shape symmetric about y = 32.
            const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            // Body: a box, then a cone widening to the right.
            bool body = fx >= 10 && fx < 22 && fy >= 24 && fy < 40;
            // Half the cone's height: 8 at its left edge, and 8 + 13.5 * 0.9 = 20.15 at its last
            // column, fx = 35.5.
            float half = 8.0f + (fx - 22.0f) * 0.9f;
            bool cone = fx >= 22 && fx < 36 && std::fabs(fy - 32.0f) < half;
            if (body || cone) b.Set(x, y, ink);
            if (!muted) {
                // Distance from a point inside the cone; two bands of it make the arcs, cut to the
                // right of x = 40 and to a wedge around the middle line.
                float d = std::hypot(fx - 30.0f, fy - 32.0f);
                bool wave = fx > 40 && ((d > 14 && d < 17.5f) || (d > 22 && d < 25.5f)) &&
                            std::fabs(fy - 32.0f) < d * 0.7f;
                if (wave) b.Set(x, y, ink);
            } else {
                // Offsets from the cross's centre: u near v is one diagonal, u near -v the other.
                float u = fx - 50.0f, v = fy - 32.0f;
                if (std::fabs(u) < 10 && std::fabs(v) < 10 &&
                    (std::fabs(u - v) < 2.5f || std::fabs(u + v) < 2.5f))
                    b.Set(x, y, red);
            }
        }
    auto t = Texture::FromBitmap(b);
    t->name = muted ? "speaker-muted" : "speaker-on";
    return t;
}

}  // namespace

Sprite SpeakerSprite(bool muted) {
    static const std::shared_ptr<Texture> on = MakeSpeaker(false), off = MakeSpeaker(true);
    return SpriteOf(muted ? off : on);
}

}  // namespace ft

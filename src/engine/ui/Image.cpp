// Image.cpp -- one quad per image.
#include "engine/ui/Image.h"

namespace ft {

// A set sprite with preserveAspect shrinks one side and centres the result. A 200x100 sprite
// (aspect 2) in a 300x100 rectangle gets width 200 and moves right by 50; zero sizes skip this,
// avoiding division by zero.
void Image::Emit(const UiEmitter& out, const Rect& rect) {
    Rect r = rect;
    if (preserveAspect && sprite.isSet() && sprite.size.x > 0 && sprite.size.y > 0 && r.width > 0 && r.height > 0) {
        float aspect = sprite.size.x / sprite.size.y;
        if (r.width / r.height > aspect) {
            float w = r.height * aspect;
            r.x += (r.width - w) * 0.5f;
            r.width = w;
        } else {
            float h = r.width / aspect;
            r.y += (r.height - h) * 0.5f;
            r.height = h;
        }
    }
    out.Quad(r, sprite.uvMin, sprite.uvMax, drawColor(), sprite.textureId);
}

}  // namespace ft

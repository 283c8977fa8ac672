// ShotLandings.h -- where a hitscan shot landed, as the shooter tells the other clients with
// "ThirdPersonFireWeapon", so that their copy of the shooter draws the tracer to the right place and
// the impact, bullet hole or blood mark appears where the shot really landed. Effects only: damage
// travels in its own call.
//
// The landings of one shot (a bullet, or every pellet of a shotgun shell) are packed into the call's
// one string argument as a bit stream, seven bits per character (plain ASCII, so it passes the wire's
// UTF-8 check):
//   4 bits  count (at most kMaxLandings)
//   1 bit   the shot shows a tracer (as it did on the shooter's screen: automatic fire)
//   per landing: 3 bits surface, then
//     Flesh: 24 bits the hit avatar's view id, 4 bits its hit-box index, 3 x 8 bits the point in the
//            hit box's frame (signed centimetres), 2 x 8 bits the normal in that frame (octahedral)
//     None:  3 x 16 bits the world point (signed centimetres)
//     other: 3 x 16 bits the world point, 2 x 8 bits the normal (octahedral)
// then zero bits up to the last character; no landings at all is the empty string. A bullet on a
// wall costs 11 characters, a shell of ten pellets about 100. Anything else (a bad character, a
// count over the limit, an unknown surface, a short or long stream) refuses the whole argument.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace ft {

enum class ShotSurface : uint8_t { None = 0, Concrete, Metal, Wood, Sand, Water, Flesh };

struct ShotLanding {
    ShotSurface surface = ShotSurface::None;  // None: the path's end, no effect (a miss, a prop)
    Vector3 point;   // world; for Flesh, metres in the hit box's frame (its position and rotation)
    Vector3 normal;  // world; for Flesh, in the hit box's frame; unused for None
    int32_t viewId = 0;  // Flesh: the hit avatar's view
    uint8_t part = 0;    // Flesh: index into the avatar's hit boxes (PlayerThirdPersonColliders)
};

namespace shotlandings {

inline constexpr size_t kMaxLandings = 12;
// What one world coordinate can hold, metres either side of the origin.
inline constexpr float kWorldLimit = 327.0f;
// How far from its hit box's centre a flesh point may lie, metres.
inline constexpr float kPartLimit = 1.27f;
inline constexpr int32_t kMaxViewId = (1 << 24) - 1;

// Landings past kMaxLandings, world points past kWorldLimit and flesh hits on views past kMaxViewId
// are left out; flesh points are clamped to kPartLimit.
std::string Encode(const std::vector<ShotLanding>& landings, bool tracer = false);
// False (and `error` says why) when `text` is not a well-formed list; `out` is then empty.
bool Decode(std::string_view text, std::vector<ShotLanding>& out, std::string* error = nullptr, bool* tracer = nullptr);

}  // namespace shotlandings

// A token bucket: what one sender may make this client draw. Legitimate fire (the fastest gun's
// bullets, a shotgun's shells) stays well inside it.
class LandingBudget {
public:
    LandingBudget(float perSecond = 20.0f, float burst = 24.0f) : perSecond_(perSecond), burst_(burst), tokens_(burst) {}
    // How many of `wanted` may be drawn at time `nowSeconds`; those are spent.
    size_t Take(size_t wanted, double nowSeconds);

private:
    float perSecond_, burst_;
    double tokens_;
    double last_ = -1.0;
};

}  // namespace ft

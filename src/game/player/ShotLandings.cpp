// ShotLandings.cpp -- the shot landings' bit stream and the per-sender drawing budget.
#include "game/player/ShotLandings.h"

#include <algorithm>
#include <cmath>

namespace ft {

namespace {

// Collects bits, highest first, and packs them seven to a character. The top bit of each byte
// stays 0, so the text is plain ASCII, though it may contain zero characters and must be handled
// by length.
class BitWriter {
public:
    void Put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) bits_.push_back(((value >> i) & 1u) != 0);
    }
    // Keeps the low bits of the two's complement: -1 in 8 bits is 255. The width must stay below
    // 32 for the shift to be defined.
    void PutSigned(int32_t value, int bits) { Put(uint32_t(value) & ((1u << bits) - 1u), bits); }
    std::string Text() const {
        std::string s;
        for (size_t i = 0; i < bits_.size(); i += 7) {
            uint8_t c = 0;
            // Positions past the last bit are filled with zeros, which AtCleanEnd later insists
            // on.
            for (size_t k = 0; k < 7; ++k) c = uint8_t((c << 1) | (i + k < bits_.size() && bits_[i + k] ? 1 : 0));
            s.push_back(char(c));
        }
        return s;
    }

private:
    std::vector<bool> bits_;
};

class BitReader {
public:
    explicit BitReader(std::string_view text) : text_(text) {}
    bool ok() const { return ok_; }
    // Bit 9, for example, is in character 1 at shift 4. Reading past the end returns 0 and clears
    // ok_ for good, so a caller may read a whole landing and test once afterwards.
    uint32_t Get(int bits) {
        uint32_t v = 0;
        for (int i = 0; i < bits; ++i) {
            const size_t ch = pos_ / 7, bit = 6 - pos_ % 7;
            if (ch >= text_.size()) {
                ok_ = false;
                return 0;
            }
            v = (v << 1) | ((uint8_t(text_[ch]) >> bit) & 1u);
            ++pos_;
        }
        return v;
    }
    int32_t GetSigned(int bits) {
        const uint32_t v = Get(bits);
        const uint32_t sign = 1u << (bits - 1);
        // Extends the sign without a branch: 255 in 8 bits becomes 127 after the flip, and 127 -
        // 128 is -1.
        return int32_t(v ^ sign) - int32_t(sign);
    }
    // Every character read and what is left of the last one is zero.
    bool AtCleanEnd() const {
        if (pos_ / 7 + (pos_ % 7 ? 1 : 0) != text_.size()) return false;
        if (pos_ % 7 == 0) return true;
        const uint8_t mask = uint8_t((1u << (7 - pos_ % 7)) - 1u);
        return (uint8_t(text_.back()) & mask) == 0;
    }
    size_t bits() const { return pos_; }

private:
    std::string_view text_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// The limit is the same on both sides, so the lowest two's complement value, such as -128 in 8
// bits, is not written.
int32_t Quantise(float v, float scale, int32_t limit) { return std::clamp(int32_t(std::lround(v * scale)), -limit, limit); }

// Octahedral map of a unit vector to two values in [-1, 1].
void PutNormal(BitWriter& w, Vector3 n) {
    if (n.sqrMagnitude() < 1e-8f) n = Vector3::up();
    n = n.normalized();
    const float l1 = std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z);
    float u = n.x / l1, v = n.y / l1;
    if (n.z < 0) {
        // The half with negative z is folded over the edges of the square. Both results are
        // computed from the old u and v before either is replaced. The normal (2, 1, -2)/3 gives
        // 0.4 and 0.2, folds to 0.8 and 0.6, and is written as 102 and 76.
        const float fu = (1 - std::fabs(v)) * Mathf::Sign(u), fv = (1 - std::fabs(u)) * Mathf::Sign(v);
        u = fu, v = fv;
    }
    w.PutSigned(Quantise(u, 127, 127), 8);
    w.PutSigned(Quantise(v, 127, 127), 8);
}

Vector3 GetNormal(BitReader& r) {
    const float u = float(r.GetSigned(8)) / 127.0f, v = float(r.GetSigned(8)) / 127.0f;
    Vector3 n{u, v, 1 - std::fabs(u) - std::fabs(v)};
    // A negative z marks a folded normal, and the same fold undoes itself: 102 and 76 lead back to
    // about (0.40, 0.20, -0.40) before normalising.
    if (n.z < 0) {
        const float x = (1 - std::fabs(v)) * Mathf::Sign(u), y = (1 - std::fabs(u)) * Mathf::Sign(v);
        n.x = x, n.y = y;
    }
    return n.sqrMagnitude() > 1e-8f ? n.normalized() : Vector3::up();
}

// PutNormal aside, these widths and the ones in Encode are the format: Decode must read the same
// fields in the same order and width.
constexpr int kCountBits = 4, kSurfaceBits = 3;

}  // namespace

namespace shotlandings {

// Landings that do not fit the format are left out and do not count towards kMaxLandings. If none
// remain the text is empty and the tracer flag is lost with it; ThirdPersonFireWeapon takes such a
// text as a shot told without landings.
std::string Encode(const std::vector<ShotLanding>& landings, bool tracer) {
    std::vector<const ShotLanding*> kept;
    for (const ShotLanding& l : landings) {
        if (kept.size() == kMaxLandings) break;
        if (l.surface == ShotSurface::Flesh) {
            if (l.viewId <= 0 || l.viewId > kMaxViewId || l.part > 15) continue;
        } else if (std::fabs(l.point.x) > kWorldLimit || std::fabs(l.point.y) > kWorldLimit ||
                   std::fabs(l.point.z) > kWorldLimit) {
            continue;
        }
        kept.push_back(&l);
    }
    if (kept.empty()) return {};
    BitWriter w;
    w.Put(uint32_t(kept.size()), kCountBits);
    w.Put(tracer ? 1u : 0u, 1);
    for (const ShotLanding* l : kept) {
        w.Put(uint32_t(l->surface), kSurfaceBits);
        if (l->surface == ShotSurface::Flesh) {
            w.Put(uint32_t(l->viewId), 24);
            w.Put(l->part, 4);
            // One byte in hundredths reaches 1.27 units from the body part, and longer offsets are
            // clamped. World points get 16 bits and reach 327.67.
            for (float c : {l->point.x, l->point.y, l->point.z}) w.PutSigned(Quantise(c, 100, 127), 8);
            PutNormal(w, l->normal);
            continue;
        }
        for (float c : {l->point.x, l->point.y, l->point.z}) w.PutSigned(Quantise(c, 100, 32767), 16);
        if (l->surface != ShotSurface::None) PutNormal(w, l->normal);
    }
    return w.Text();
}

// Accepts a text whole or not at all: after a failure the list is empty and the tracer flag false,
// whatever was read before. An empty text is a success with no landings.
bool Decode(std::string_view text, std::vector<ShotLanding>& out, std::string* error, bool* tracer) {
    out.clear();
    if (tracer) *tracer = false;
    auto fail = [&](const char* why) {
        out.clear();
        if (error) *error = why;
        return false;
    };
    // BitReader looks at seven bits of each character, so a set top bit would otherwise pass
    // unnoticed.
    for (char c : text)
        if (uint8_t(c) > 0x7f) return fail("a character outside 7 bits");
    if (text.empty()) return true;  // a shot that landed nowhere worth showing
    BitReader r(text);
    const uint32_t count = r.Get(kCountBits);
    if (count == 0) return fail("an empty list written out");
    if (count > kMaxLandings) return fail("more landings than one shot has");
    const bool showsTracer = r.Get(1) != 0;
    for (uint32_t i = 0; i < count; ++i) {
        ShotLanding l;
        const uint32_t surface = r.Get(kSurfaceBits);
        if (surface > uint32_t(ShotSurface::Flesh)) return fail("an unknown surface");
        l.surface = ShotSurface(surface);
        if (l.surface == ShotSurface::Flesh) {
            l.viewId = int32_t(r.Get(24));
            l.part = uint8_t(r.Get(4));
            // The three reads depend on their order, which holds because a braced list is
            // evaluated from left to right.
            l.point = {float(r.GetSigned(8)) / 100, float(r.GetSigned(8)) / 100, float(r.GetSigned(8)) / 100};
            l.normal = GetNormal(r);
        } else {
            l.point = {float(r.GetSigned(16)) / 100, float(r.GetSigned(16)) / 100, float(r.GetSigned(16)) / 100};
            if (l.surface != ShotSurface::None) l.normal = GetNormal(r);
        }
        // One test per landing is enough, as reads past the end give zeros and leave ok_ false.
        if (!r.ok()) return fail("cut short");
        out.push_back(l);
    }
    if (!r.AtCleanEnd()) return fail("bytes after the last landing");
    if (tracer) *tracer = showsTracer;
    return true;
}

}  // namespace shotlandings

// A bucket of tokens, one per landing, refilled by elapsed time up to burst_. The first call has
// no earlier time and adds nothing, and a clock that stands still or steps back adds nothing
// either. Fractions are kept: with 2.5 tokens and 4 wanted, 2 are granted and 0.5 remains.
size_t LandingBudget::Take(size_t wanted, double nowSeconds) {
    if (last_ >= 0 && nowSeconds > last_) tokens_ = std::min<double>(burst_, tokens_ + (nowSeconds - last_) * perSecond_);
    if (last_ < 0 || nowSeconds > last_) last_ = nowSeconds;
    const size_t granted = std::min(wanted, size_t(std::max(0.0, std::floor(tokens_))));
    tokens_ -= double(granted);
    return granted;
}

}  // namespace ft

// AnimationCurve.cpp -- Hermite evaluation and key editing of scalar curves.
#include "engine/anim/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace ft {

// Stores a scalar curve as keys and evaluates it as cubic Hermite segments between them. Evaluate
// finds its segment by binary search and divides by the time between two keys, so it relies on
// keys sorted by distinct times. Constructors and SetKeys get that order from Sort, while AddKey
// and MoveKey keep it by inserting at the right place.
AnimationCurve::AnimationCurve(std::initializer_list<Keyframe> keys) : keys_(keys) { Sort(); }
AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) { Sort(); }

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return AnimationCurve({Keyframe(t0, v1)});
    // With both inner tangents equal to the chord's slope, the cubic reduces to a straight line:
    // (0, 1) to (2, 5) gives slope 2 and passes through 3 at time 1.
    float slope = (v1 - v0) / (t1 - t0);
    return AnimationCurve({Keyframe(t0, v0, 0.0f, slope), Keyframe(t1, v1, slope, 0.0f)});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return AnimationCurve({Keyframe(t0, v1)});
    return AnimationCurve({Keyframe(t0, v0), Keyframe(t1, v1)});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value) {
    if (t0 == t1) return AnimationCurve({Keyframe(t0, value)});
    return AnimationCurve({Keyframe(t0, value), Keyframe(t1, value)});
}

void AnimationCurve::Sort() {
    std::stable_sort(keys_.begin(), keys_.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    // Two keys at one time would make a zero-length segment; the later one wins.
    std::vector<Keyframe> unique;
    unique.reserve(keys_.size());
    for (const Keyframe& k : keys_) {
        // The sort is stable, so among equal times the key given last in the input is the one
        // kept.
        if (!unique.empty() && unique.back().time == k.time) unique.back() = k;
        else unique.push_back(k);
    }
    keys_ = std::move(unique);
}

float AnimationCurve::Evaluate(float time) const {
    if (keys_.empty()) return 0.0f;
    // NaN fails both range checks below and would make upper_bound return end(), which is then
    // dereferenced.
    if (std::isnan(time)) return keys_.front().value;
    if (time <= keys_.front().time) return keys_.front().value;
    if (time >= keys_.back().time) return keys_.back().value;
    auto it = std::upper_bound(keys_.begin(), keys_.end(), time,
                               [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& a = *(it - 1);
    const Keyframe& b = *it;
    if (std::isinf(a.outTangent) || std::isinf(b.inTangent)) return a.value;
    float dt = b.time - a.time;
    float s = (time - a.time) / dt;
    float s2 = s * s, s3 = s2 * s;
    float h00 = 2 * s3 - 3 * s2 + 1;
    float h10 = s3 - 2 * s2 + s;
    float h01 = -2 * s3 + 3 * s2;
    float h11 = s3 - s2;
    // Tangents are slopes per second but s runs from 0 to 1 over the segment, hence the factor dt.
    // Flat keys (0, 0) and (2, 10) at time 0.5 give s = 0.25, h01 = 0.15625 and the value 1.5625.
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

int AnimationCurve::AddKey(const Keyframe& key) {
    auto it = std::lower_bound(keys_.begin(), keys_.end(), key.time,
                               [](const Keyframe& k, float t) { return k.time < t; });
    if (it != keys_.end() && it->time == key.time) return -1;
    it = keys_.insert(it, key);
    return static_cast<int>(it - keys_.begin());
}

int AnimationCurve::MoveKey(int index, const Keyframe& key) {
    if (index < 0 || index >= length()) return -1;
    // The old key goes first so that it cannot collide with its own new time. Landing on another
    // key's time overwrites that key, leaving the curve one key shorter.
    keys_.erase(keys_.begin() + index);
    int at = AddKey(key);
    if (at >= 0) return at;
    // Another key already sits at the new time: replace it.
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i].time == key.time) {
            keys_[i] = key;
            return static_cast<int>(i);
        }
    return -1;
}

void AnimationCurve::RemoveKey(int index) {
    if (index >= 0 && index < length()) keys_.erase(keys_.begin() + index);
}

void AnimationCurve::SetKeys(std::vector<Keyframe> keys) {
    keys_ = std::move(keys);
    Sort();
}

void AnimationCurve::SmoothAllTangents() {
    size_t n = keys_.size();
    if (n < 2) {
        if (n == 1) keys_[0].inTangent = keys_[0].outTangent = 0.0f;
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        size_t lo = i == 0 ? 0 : i - 1;
        size_t hi = i + 1 < n ? i + 1 : n - 1;
        // Keys (0, 0), (1, 4), (2, 2) get slopes 4, 1 and -2.
        float slope = (keys_[hi].value - keys_[lo].value) / (keys_[hi].time - keys_[lo].time);
        keys_[i].inTangent = keys_[i].outTangent = slope;
    }
}

}  // namespace ft

// AnimationCurve.h -- a scalar curve of keys with tangents, evaluated as cubic Hermite segments.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace ft {

// One key: time, value and the slopes (value per second) on either side. An infinite tangent
// makes the segment a step: the value holds until the next key.
struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;
    float outTangent = 0.0f;
    Keyframe() = default;
    Keyframe(float t, float v, float in = 0.0f, float out = 0.0f) : time(t), value(v), inTangent(in), outTangent(out) {}
    bool operator==(const Keyframe&) const = default;
};

// Before the first key the curve holds the first value, after the last key the last value.
// An empty curve evaluates to 0.
class AnimationCurve {
public:
    AnimationCurve() = default;
    AnimationCurve(std::initializer_list<Keyframe> keys);
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // A straight line from (t0, v0) to (t1, v1).
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    // An S-shaped ease with flat ends from (t0, v0) to (t1, v1).
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float t0, float t1, float value);

    [[nodiscard]] float Evaluate(float time) const;

    const std::vector<Keyframe>& keys() const { return keys_; }
    int length() const { return static_cast<int>(keys_.size()); }
    bool empty() const { return keys_.empty(); }
    // Precondition: not empty.
    const Keyframe& firstKey() const { return keys_.front(); }
    const Keyframe& lastKey() const { return keys_.back(); }
    const Keyframe& operator[](int i) const { return keys_.at(static_cast<size_t>(i)); }

    // Inserts in time order; returns its index, or -1 when a key already sits at that time.
    int AddKey(const Keyframe& key);
    // A key with flat tangents.
    int AddKey(float time, float value) { return AddKey(Keyframe(time, value)); }
    // Replaces key `index` (kept in time order); returns its new index, -1 when out of range.
    int MoveKey(int index, const Keyframe& key);
    void RemoveKey(int index);
    void SetKeys(std::vector<Keyframe> keys);
    // Sets every key's tangents to the slope between its neighbours (the ends to the one-sided
    // slope), which gives a smooth curve through the keys.
    void SmoothAllTangents();

private:
    void Sort();
    std::vector<Keyframe> keys_;  // sorted by time, distinct times
};

}  // namespace ft

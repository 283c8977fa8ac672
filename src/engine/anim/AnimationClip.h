// AnimationClip.h -- a named, timed motion of an object's child transforms, and the clip library.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Value.h"

namespace ft {

// What happens when the clip time passes the length. `Once` ends the clip (it stops playing);
// `ClampForever` holds the last frame and keeps playing; `Loop` and `PingPong` never end.
enum class WrapMode : uint8_t { Once, Loop, PingPong, ClampForever };

struct Vector3Key {
    float time = 0;
    Vector3 value;
};
struct QuaternionKey {
    float time = 0;
    Quaternion value;
};

// Local values for some transforms below an animated object, by path ("" is the object itself,
// "Arm/Hand" a grandchild). Parts not set are left to other clips or to the rest pose.
struct PoseEntry {
    std::string path;
    bool hasPosition = false, hasRotation = false, hasScale = false;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale{1, 1, 1};
};

class ClipPose {
public:
    void SetPosition(std::string_view path, const Vector3& p);
    void SetRotation(std::string_view path, const Quaternion& q);
    void SetScale(std::string_view path, const Vector3& s);
    const std::vector<PoseEntry>& entries() const { return entries_; }
    const PoseEntry* Find(std::string_view path) const;
    void Clear() { entries_.clear(); }

private:
    PoseEntry& Entry(std::string_view path);
    std::vector<PoseEntry> entries_;
};

// Keys of one transform. Positions and scales interpolate linearly, rotations spherically;
// an empty list leaves that part alone.
struct TransformTrack {
    std::string path;
    std::vector<Vector3Key> position;
    std::vector<QuaternionKey> rotation;
    std::vector<Vector3Key> scale;
};

// Writes the pose at `time` (clip seconds, already wrapped into the clip) for clips whose motion
// is easier to write as a function than as keys. Runs after the keyed tracks and may override them.
using ClipSampler = std::function<void(float time, ClipPose& pose)>;

// A named method (see Component::Expose) called on the animated object's components when
// playback passes `time`; with `parameter` as its one argument unless that is null.
struct AnimationEvent {
    float time = 0;
    std::string functionName;
    Value parameter;
};

class AnimationClip {
public:
    AnimationClip() = default;
    AnimationClip(std::string clipName, float lengthSeconds, WrapMode wrap = WrapMode::Once)
        : name(std::move(clipName)), length(lengthSeconds), wrapMode(wrap) {}

    std::string name;
    float length = 1.0f;  // seconds; what `Play` waits for and gates test against
    WrapMode wrapMode = WrapMode::Once;
    std::vector<TransformTrack> tracks;
    ClipSampler sampler;  // optional
    std::vector<AnimationEvent> events;  // fired by the clip animation component

    void AddEvent(float time, std::string functionName, Value parameter = {});

    TransformTrack& Track(std::string_view path);
    void AddPositionKey(std::string_view path, float time, const Vector3& p);
    void AddRotationKey(std::string_view path, float time, const Quaternion& q);
    void AddEulerKey(std::string_view path, float time, const Vector3& eulerDeg) { AddRotationKey(path, time, Quaternion::Euler(eulerDeg)); }
    void AddScaleKey(std::string_view path, float time, const Vector3& s);

    bool endsByItself() const { return wrapMode == WrapMode::Once; }
    // Local clip time for a playing time (seconds since the clip started) under the wrap mode.
    [[nodiscard]] float WrapTime(double playTime) const;
    // Adds this clip's pose at clip time `time` (use WrapTime first) to `out`.
    void Sample(float time, ClipPose& out) const;
};

using AnimationClipPtr = std::shared_ptr<AnimationClip>;

[[nodiscard]] inline AnimationClipPtr MakeClip(std::string name, float lengthSeconds, WrapMode wrap = WrapMode::Once) {
    return std::make_shared<AnimationClip>(std::move(name), lengthSeconds, wrap);
}

// Process-wide clips by name, filled by the content layer at start-up (templates then take
// clips from here). Registering a name again replaces the clip.
class AnimationClipLibrary {
public:
    static void Register(AnimationClipPtr clip);
    [[nodiscard]] static AnimationClipPtr Find(std::string_view name);
    static std::vector<std::string> Names();
    static void Clear();
};

}  // namespace ft

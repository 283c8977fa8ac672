// AnimationClip.cpp -- keyed track sampling, time wrapping and the clip library.
#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/Log.h"

namespace ft {

// Turns clip data into poses: keys and events are kept sorted by time, WrapTime folds play time
// into the clip, and Sample interpolates each track at that time. Results go into a ClipPose,
// which holds one entry per path with a flag for each part that was set. The order matters, as
// Sample expects wrapped time and key search relies on sorted keys. A map shared by the whole
// process hands out clips by name.
const PoseEntry* ClipPose::Find(std::string_view path) const {
    for (const PoseEntry& e : entries_)
        if (e.path == path) return &e;
    return nullptr;
}

// Flags only the position, so the entry's other parts still read as not set. A second call for the
// same path overwrites the first, which is how a sampler function can replace a keyed value.
void ClipPose::SetPosition(std::string_view path, const Vector3& p) {
    PoseEntry& e = Entry(path);
    e.hasPosition = true;
    e.position = p;
}

void ClipPose::SetRotation(std::string_view path, const Quaternion& q) {
    PoseEntry& e = Entry(path);
    e.hasRotation = true;
    e.rotation = q;
}

void ClipPose::SetScale(std::string_view path, const Vector3& s) {
    PoseEntry& e = Entry(path);
    e.hasScale = true;
    e.scale = s;
}

// Finds or appends, so a path has a single entry. The reference may become invalid when another
// path is added, because the vector can move its contents.
PoseEntry& ClipPose::Entry(std::string_view path) {
    for (PoseEntry& e : entries_)
        if (e.path == path) return e;
    PoseEntry e;
    e.path = std::string(path);
    entries_.push_back(std::move(e));
    return entries_.back();
}

// Creates the track on first use. Do not hold the reference while adding tracks for other paths,
// since the vector may reallocate.
TransformTrack& AnimationClip::Track(std::string_view path) {
    for (TransformTrack& t : tracks)
        if (t.path == path) return t;
    TransformTrack t;
    t.path = std::string(path);
    tracks.push_back(std::move(t));
    return tracks.back();
}

void AnimationClip::AddEvent(float time, std::string functionName, Value parameter) {
    AnimationEvent e{time, std::move(functionName), std::move(parameter)};
    // Inserts after events of equal time, so events at the same moment stay in the order they were
    // added.
    auto it = std::upper_bound(events.begin(), events.end(), time,
                               [](float t, const AnimationEvent& x) { return t < x.time; });
    events.insert(it, std::move(e));
}

// Keeps keys sorted with no two at the same time, which the search and the division in FindSegment
// depend on. Adding a key at an existing time, compared exactly, replaces its value.
template <class K, class V>
static void InsertKey(std::vector<K>& keys, float time, const V& value) {
    auto it = std::lower_bound(keys.begin(), keys.end(), time, [](const K& k, float t) { return k.time < t; });
    if (it != keys.end() && it->time == time) it->value = value;
    else keys.insert(it, K{time, value});
}

void AnimationClip::AddPositionKey(std::string_view path, float time, const Vector3& p) { InsertKey(Track(path).position, time, p); }
void AnimationClip::AddRotationKey(std::string_view path, float time, const Quaternion& q) { InsertKey(Track(path).rotation, time, q); }
void AnimationClip::AddScaleKey(std::string_view path, float time, const Vector3& s) { InsertKey(Track(path).scale, time, s); }

float AnimationClip::WrapTime(double playTime) const {
    // A clip without length has a single moment; returning here also keeps fmod from getting a
    // divisor of 0.
    if (length <= 0.0f) return 0.0f;
    double len = length;
    switch (wrapMode) {
        case WrapMode::Once:
        case WrapMode::ClampForever:
            return static_cast<float>(std::clamp(playTime, 0.0, len));
        case WrapMode::Loop: {
            // With length 2, play time 5 gives 1, and -0.5 gives 1.5, because fmod keeps the sign
            // of its input.
            double t = std::fmod(playTime, len);
            return static_cast<float>(t < 0 ? t + len : t);
        }
        case WrapMode::PingPong: {
            // One cycle is the way out and back. With length 2, play time 3 is 3 within the cycle
            // of 4 and maps to 4 - 3 = 1.
            double t = std::fmod(playTime, 2 * len);
            if (t < 0) t += 2 * len;
            return static_cast<float>(t <= len ? t : 2 * len - t);
        }
    }
    return 0.0f;
}

// Index of the segment [i, i+1] holding `time` and the fraction within it.
template <class K>
static bool FindSegment(const std::vector<K>& keys, float time, size_t& i, float& f) {
    if (keys.empty()) return false;
    // Times before the first key hold its value.
    if (time <= keys.front().time || keys.size() == 1) {
        i = 0;
        f = 0;
        return true;
    }
    if (time >= keys.back().time) {
        i = keys.size() - 1;
        // A fraction of 0 tells the samplers to use this key alone; there is no key after it to
        // read.
        f = 0;
        return true;
    }
    // The checks above leave a time strictly between the first and last key, so i + 1 is a valid
    // index. With keys at 0, 1 and 3, time 2 gives i = 1 and f = (2 - 1) / (3 - 1) = 0.5.
    auto it = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const K& k) { return t < k.time; });
    i = static_cast<size_t>(it - keys.begin()) - 1;
    f = (time - keys[i].time) / (keys[i + 1].time - keys[i].time);
    return true;
}

static bool SampleVector(const std::vector<Vector3Key>& keys, float time, Vector3& out) {
    size_t i;
    float f;
    if (!FindSegment(keys, time, i, f)) return false;
    out = f == 0 ? keys[i].value : Vector3::LerpUnclamped(keys[i].value, keys[i + 1].value, f);
    return true;
}

static bool SampleRotation(const std::vector<QuaternionKey>& keys, float time, Quaternion& out) {
    size_t i;
    float f;
    if (!FindSegment(keys, time, i, f)) return false;
    out = f == 0 ? keys[i].value : Quaternion::Slerp(keys[i].value, keys[i + 1].value, f);
    return true;
}

// Adds to the pose without clearing it. A part with no keys is not set at all, so v and q are used
// only after a successful lookup.
void AnimationClip::Sample(float time, ClipPose& out) const {
    for (const TransformTrack& t : tracks) {
        Vector3 v;
        Quaternion q;
        if (SampleVector(t.position, time, v)) out.SetPosition(t.path, v);
        if (SampleRotation(t.rotation, time, q)) out.SetRotation(t.path, q);
        if (SampleVector(t.scale, time, v)) out.SetScale(t.path, v);
    }
    if (sampler) sampler(time, out);
}

namespace {
// Built on first use, so clips can be registered during static initialisation. The transparent
// comparison allows lookup by string_view without building a string.
std::map<std::string, AnimationClipPtr, std::less<>>& Library() {
    static std::map<std::string, AnimationClipPtr, std::less<>> clips;
    return clips;
}
}  // namespace

void AnimationClipLibrary::Register(AnimationClipPtr clip) {
    if (!clip || clip->name.empty()) {
        Log::Error("AnimationClipLibrary: a clip needs a name to be registered");
        return;
    }
    // The name is copied as the key, so renaming the clip later does not move it. A replaced clip
    // lives on for those who still hold it.
    Library()[clip->name] = std::move(clip);
}

AnimationClipPtr AnimationClipLibrary::Find(std::string_view name) {
    auto it = Library().find(name);
    return it == Library().end() ? nullptr : it->second;
}

// Names come out sorted, as the map is ordered by key.
std::vector<std::string> AnimationClipLibrary::Names() {
    std::vector<std::string> out;
    for (auto& [n, c] : Library()) out.push_back(n);
    return out;
}

// Drops only the library's own references; clips held elsewhere stay alive.
void AnimationClipLibrary::Clear() { Library().clear(); }

}  // namespace ft

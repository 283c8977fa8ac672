// KillCam.h -- after the local player's death, the last seconds before it seen from his killer's
// eyes, from what this client already held of the room's avatars.
//
// Every frame (at most kSampleRate times a second) the camera keeps, per player, where his avatar
// stood, where he looked and what he held, for the last kKeepSeconds: the states the streams and
// buffered calls brought, as this client rendered them. On a death by another player, with the
// setting on, it plays the killer's last kShowSeconds through the scene camera (the dying body's
// camera rests meanwhile), the other avatars posed as they were, then gives the view back to the
// body (the death panel and the spawn menu follow as without it). Space, Return or a fire press skips it.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace ft {

class Camera;
class Transform;

struct KillCamSample {
    double time = 0;        // Time::timeDouble()
    Vector3 position;       // the avatar's root
    Vector3 eye;            // his first-person camera
    float yaw = 0;          // degrees, the body's heading
    float pitch = 0;        // degrees, down positive
    int32_t weapon = -1;    // weapon id in hand; -1 unknown
};

// The last seconds of every player's avatar, by actor number.
class KillCamBuffer {
public:
    explicit KillCamBuffer(double keepSeconds) : keep_(keepSeconds) {}
    // A sample of `actor`'s avatar; samples older than `keepSeconds` before it go. A sample
    // older than the newest held is ignored (time runs one way).
    void Add(int32_t actor, const KillCamSample& s);
    void Forget(int32_t actor) { tracks_.erase(actor); }
    void Clear() { tracks_.clear(); }
    // `actor`'s pose at `t`, between the two samples around it (held at the ends); false when
    // nothing of him is held.
    bool At(int32_t actor, double t, KillCamSample& out) const;
    // The span held of `actor`: false when nothing.
    bool Span(int32_t actor, double& first, double& last) const;
    size_t samples(int32_t actor) const;

private:
    double keep_;
    std::unordered_map<int32_t, std::deque<KillCamSample>> tracks_;
};

class KillCam : public Component {
public:
    static constexpr double kShowSeconds = 4.0;
    static constexpr double kKeepSeconds = 4.5;
    static constexpr double kSampleRate = 30.0;
    static constexpr double kAfterDeath = 0.3;  // the kill itself stays on screen a moment

    void Update() override;
    void LateUpdate() override;

    bool playing() const { return playing_; }
    int32_t killer() const { return killer_; }
    // The time of the recording on screen now.
    double shownTime() const { return from_ + elapsed_; }
    const KillCamBuffer& buffer() const { return buffer_; }
    void Skip() { Stop(); }

private:
    void Sample();
    void Start(int32_t killer, double deathTime);
    void Stop();
    void Pose();

    KillCamBuffer buffer_{kKeepSeconds};
    double lastSample_ = -1e9;
    int seenDeath_ = 0;
    bool playing_ = false;
    int32_t killer_ = 0;
    double from_ = 0, to_ = 0, elapsed_ = 0;
    Ref<Transform> camera_;     // the scene camera while it shows the killer's view
    Ref<Camera> deathCamera_;   // the body's, switched off meanwhile
    bool sceneCameraWasActive_ = false;
    Vector3 sceneCameraPosition_;  // where the spawn menu's view stands, given back after
    Quaternion sceneCameraRotation_;
};

}  // namespace ft

// VehicleBodySync.cpp -- the vehicle body's stream and its playback.
#include "game/vehicles/VehicleBodySync.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "net/NetClient.h"

namespace ft {

namespace {

// Keeps one vehicle body in step across clients. The controlling client writes time-stamped poses
// and velocities; the others check each update, queue it in time order and replay the queue a
// fixed delay behind the server clock. Update picks the role each frame: without control the body
// is kinematic and follows the queue, while a new controller plays the queue out, or waits until a
// time limit, before physics takes over.
constexpr size_t kMaxSnapshots = 64;
constexpr float kWorldBound = 100000.0f;  // m
constexpr float kSpeedBound = 500.0f;     // m/s

bool Sane(float v, float bound) { return std::isfinite(v) && std::fabs(v) < bound; }

int32_t ServerNowMs() {
    NetClient* net = NetClient::Current();
    return net ? net->ServerTimestamp() : int32_t(Time::timeDouble() * 1000.0);
}

}  // namespace

void VehicleBodySync::OnVarnetSerializeView(NetStream& stream, RpcInfo&) {
    Rigidbody* body = Body.get();
    if (stream.isWriting()) {
        if (!body) return;
        const Vector3 p = body->transform()->position();
        const Quaternion r = body->transform()->rotation();
        // A new controller that still plays out the old stream moves the body by pose, so it sends
        // zero velocity until it simulates.
        const Vector3 v = simulating_ ? body->velocity() : Vector3{};
        stream.WriteI32(ServerNowMs());
        for (float f : {p.x, p.y, p.z, r.x, r.y, r.z, r.w, v.x, v.y, v.z}) stream.WriteF32(f);
        return;
    }
    Snapshot s;
    s.timeMs = stream.ReadI32();
    float f[10];
    // The order must match the writer: three position values, four rotation values, three velocity
    // values. They are not used until the overrun check has passed.
    for (float& x : f) x = stream.ReadF32();
    if (stream.overrun()) {
        Log::Warning("Vehicle body '{}': a short stream update; dropped", name());
        return;
    }
    s.position = {f[0], f[1], f[2]};
    s.rotation = Quaternion{f[3], f[4], f[5], f[6]};
    s.velocity = {f[7], f[8], f[9]};
    const float norm = Quaternion::Dot(s.rotation, s.rotation);
    bool ok = std::isfinite(norm) && norm > 0.25f && norm < 4.0f;
    // Index i walks the position in f[0..2] and, in step with it, the velocity in f[7..9]; the
    // first bad value ends the loop.
    for (int i = 0; i < 3 && ok; ++i) ok = Sane(f[i], kWorldBound) && Sane(f[7 + i], kSpeedBound);
    if (!ok) {
        Log::Warning("Vehicle body '{}': a stream update outside the world; dropped", name());
        return;
    }
    s.rotation = s.rotation.normalized();
    // Updates arrive in order on their channel; one older than the newest is stale.
    if (!snapshots_.empty() && int32_t(s.timeMs - snapshots_.back().timeMs) <= 0) return;
    snapshots_.push_back(s);
    while (snapshots_.size() > kMaxSnapshots) snapshots_.pop_front();
}

// Drops the front while the second snapshot is already due, then blends the first two. With stamps
// 1000, 1100 and 1200 and a render time of 1150, 1000 is dropped and t is 50 / 100 = 0.5. Before
// the first stamp or past the last one, the pose is held, not extrapolated.
void VehicleBodySync::Follow(int32_t renderTimeMs) {
    if (snapshots_.empty()) return;
    while (snapshots_.size() >= 2 && int32_t(snapshots_[1].timeMs - renderTimeMs) <= 0) snapshots_.pop_front();
    const Snapshot& a = snapshots_.front();
    Vector3 p = a.position;
    Quaternion r = a.rotation;
    if (snapshots_.size() >= 2 && int32_t(renderTimeMs - a.timeMs) > 0) {
        const Snapshot& b = snapshots_[1];
        const float t = float(int32_t(renderTimeMs - a.timeMs)) / float(std::max<int32_t>(1, int32_t(b.timeMs - a.timeMs)));
        p = Vector3::Lerp(a.position, b.position, t);
        r = Quaternion::Lerp(a.rotation, b.rotation, t);
    }
    Transform* t = Body.get() ? Body->transform() : transform()->root();
    t->SetPositionAndRotation(p, r);
}

void VehicleBodySync::StartSimulating() {
    Rigidbody* body = Body.get();
    if (!body) return;
    simulating_ = true;
    Vector3 velocity;
    // With nothing buffered, the body starts from its present pose at zero velocity. The velocity
    // is copied out here because the reference dies with the clear below.
    if (!snapshots_.empty()) {
        const Snapshot& last = snapshots_.back();
        body->transform()->SetPositionAndRotation(last.position, last.rotation);
        velocity = last.velocity;
    }
    snapshots_.clear();
    // Kinematic goes off before the velocity is set, since a kinematic body is moved by its pose
    // and not by its velocity.
    body->SetIsKinematic(false);
    body->SetVelocity(velocity);
    body->WakeUp();
}

Vector3 VehicleBodySync::velocity() const {
    if (simulating_) return Body.get() ? Body->velocity() : Vector3{};
    return snapshots_.empty() ? Vector3{} : snapshots_.back().velocity;
}

void VehicleBodySync::Update() {
    Rigidbody* body = Body.get();
    NetView* view = View.get();
    if (!body || !view) return;
    const bool controller = view->isMine();
    const int32_t renderTime = ServerNowMs() - int32_t(interpolationDelayMs);
    if (!controller) {
        wasController_ = false;
        // The second test also catches a body that was never simulated here but is not kinematic
        // yet.
        if (simulating_ || !body->isKinematic()) {
            simulating_ = false;
            body->SetIsKinematic(true);
        }
        Follow(renderTime);
        return;
    }
    if (simulating_) return;
    if (!wasController_) {
        wasController_ = true;
        controllerSince_ = Time::timeDouble();
    }
    // Play out the previous controller's last moves before taking over from where they end.
    const bool drained = snapshots_.empty() || int32_t(renderTime - snapshots_.back().timeMs) >= 0;
    // Caps the wait when the newest stamp lies far ahead. Normally the queue drains first: with
    // the default delay, a last stamp of 5000 is reached when the server clock reads 5100.
    const bool waitedEnough = (Time::timeDouble() - controllerSince_) * 1000.0 >= takeOverAfterMs;
    if (drained || waitedEnough) {
        StartSimulating();
        return;
    }
    Follow(renderTime);
}

}  // namespace ft

// NetTransformView.cpp -- quantised pose stream and the interpolation buffer of remote copies.
#include "net/NetTransformView.h"

#include <cmath>

#include "engine/core/Time.h"
#include "net/NetClient.h"

namespace ft {

namespace {
// Packs an object's pose into a small update and plays received updates back smoothly. When
// writing, OnVarnetSerializeView quantises the transform, lets the NetChange members choose which
// parts go out, and puts a flags byte first to announce them. When reading, it fills omitted parts
// from the last received values and appends a snapshot to the buffer. Update then renders the copy
// at a delayed server time between the two oldest snapshots, which relies on the buffer staying in
// time order.
constexpr float kRotRange = 0.70710678f;  // the three smaller components lie within ±1/sqrt(2)
constexpr uint32_t kRotMax = 1023;
constexpr size_t kMaxSnapshots = 32;

int32_t ToCm(float v) {
    double cm = std::round(double(v) * 100.0);
    // The clamp keeps large values inside int32 range, where the cast is defined; 1.234 becomes
    // 123.
    return int32_t(std::clamp(cm, -1.0e9, 1.0e9));
}
// Flags byte: the teleport count (mod 4), then which parts follow.
constexpr uint8_t kTeleportMask = 0x03;
constexpr uint8_t kAxisBit[3] = {0x04, 0x08, 0x10};
constexpr uint8_t kRotationBit = 0x20;
constexpr uint8_t kHeadingBit = 0x40;
constexpr float kTwoPi = 6.28318530718f;
}  // namespace

bool NetTransformView::PackHeading(const Quaternion& q, uint16_t& heading) {
    float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (len < 1e-6f || std::fabs(q.x) > 1e-4f * len || std::fabs(q.z) > 1e-4f * len) return false;
    // A turn about y has y = sin(angle/2) and w = cos(angle/2), so the quaternion need not be
    // normalised here. A quarter turn gives 0.25 turns and heading 16384.
    float angle = 2.0f * std::atan2(q.y, q.w);  // -2pi..2pi
    float turns = angle / kTwoPi;
    // Folds negative turns into one positive turn: -0.25 becomes 0.75, heading 49152. This also
    // gives q and -q the same heading.
    turns -= std::floor(turns);
    // A value just under a full turn can round to 65536; the mask wraps it to 0.
    heading = uint16_t(uint32_t(std::lround(turns * 65536.0f)) & 0xFFFF);
    return true;
}

Quaternion NetTransformView::UnpackHeading(uint16_t heading) {
    float half = float(heading) / 65536.0f * kTwoPi * 0.5f;
    return {0.0f, std::sin(half), 0.0f, std::cos(half)};
}

uint32_t NetTransformView::PackRotation(const Quaternion& qIn) {
    float c[4] = {qIn.x, qIn.y, qIn.z, qIn.w};
    float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
    if (len < 1e-6f) return 3u << 30;  // identity
    int largest = 0;
    for (int i = 0; i < 4; ++i) {
        c[i] /= len;
        // largest never exceeds i, so both components compared are already divided by len.
        if (std::fabs(c[i]) > std::fabs(c[largest])) largest = i;
    }
    // Flipping the signs makes the dropped component positive, so UnpackRotation can take the
    // positive root without a sign bit.
    float sign = c[largest] < 0 ? -1.0f : 1.0f;  // q and -q are the same rotation
    uint32_t packed = uint32_t(largest) << 30;
    int shift = 20;
    for (int i = 0; i < 4; ++i) {
        if (i == largest) continue;
        // Maps a component from ±kRotRange to 0..1 before scaling to 10 bits; a zero component is
        // stored as 512 and reads back as about 0.0007.
        float n = (c[i] * sign / kRotRange + 1.0f) * 0.5f;
        uint32_t v = uint32_t(std::lround(std::clamp(n, 0.0f, 1.0f) * kRotMax));
        packed |= v << shift;
        shift -= 10;
    }
    return packed;
}

Quaternion NetTransformView::UnpackRotation(uint32_t packed) {
    int largest = int(packed >> 30);
    float c[4];
    float sum = 0;
    int shift = 20;
    for (int i = 0; i < 4; ++i) {
        if (i == largest) continue;
        float n = float((packed >> shift) & kRotMax) / kRotMax;
        c[i] = (n * 2.0f - 1.0f) * kRotRange;
        sum += c[i] * c[i];
        shift -= 10;
    }
    // The missing component follows from unit length. Rounding can push sum slightly above 1, and
    // without the max the root would be NaN.
    c[largest] = std::sqrt(std::max(0.0f, 1.0f - sum));
    return {c[0], c[1], c[2], c[3]};
}

NetView* NetTransformView::view() {
    if (!view_.get()) view_.reset(gameObject()->GetComponent<NetView>());
    return view_.get();
}

void NetTransformView::OnVarnetSerializeView(NetStream& stream, RpcInfo& info) {
    Transform* t = transform();
    if (stream.isWriting()) {
        if (teleportSeq_ != lastWrittenTeleport_) {
            lastWrittenTeleport_ = teleportSeq_;
            // Three full updates in a row: if the first is lost, the next one to show the new
            // count still carries the whole pose.
            teleportKeyframes_ = NetChange::kRepeats + 1;
        }
        bool keyframe = writes_++ % NetChange::kKeyframeEvery == 0 || teleportKeyframes_ > 0;
        if (teleportKeyframes_ > 0) --teleportKeyframes_;
        Vector3 p = t->position();
        int32_t cm[3] = {ToCm(p.x), ToCm(p.y), ToCm(p.z)};
        Quaternion q = t->rotation();
        uint16_t heading = 0;
        bool flat = PackHeading(q, heading);
        uint32_t packed = flat ? 0 : PackRotation(q);
        // Bit 40 keeps heading keys apart from 32-bit rotation keys; otherwise a switch between
        // the two forms with equal numbers would look unchanged.
        int64_t rotKey = flat ? (int64_t(1) << 40) | heading : int64_t(packed);
        uint8_t flags = uint8_t(teleportSeq_ & kTeleportMask);
        // Send uses up a repeat, so it runs once per part and update, and its answer is kept in
        // flags for the writes below.
        for (int i = 0; i < 3; ++i)
            if (sentAxis_[i].Send(cm[i], keyframe)) flags |= kAxisBit[i];
        // The heading bit is set only along with the rotation bit, so the reader's hasRot covers
        // both forms. Teleport count 5 with x and a heading gives 0x01 | 0x04 | 0x20 | 0x40 =
        // 0x65.
        if (sentRotation_.Send(rotKey, keyframe)) flags |= kRotationBit | (flat ? kHeadingBit : 0);
        stream.WriteU8(flags);
        for (int i = 0; i < 3; ++i)
            if (flags & kAxisBit[i]) stream.WriteVarI(cm[i]);
        if (flags & kHeadingBit) stream.WriteU16(heading);
        else if (flags & kRotationBit) stream.WriteU32(packed);
        return;
    }
    uint8_t flags = stream.ReadU8();
    int32_t cm[3];
    bool has[3];
    for (int i = 0; i < 3; ++i) {
        has[i] = (flags & kAxisBit[i]) != 0;
        cm[i] = has[i] ? stream.ReadVarI() : axisCm_[i];
    }
    Quaternion rot = rotation_;
    bool hasRot = (flags & kRotationBit) != 0;
    if (flags & kHeadingBit) rot = UnpackHeading(stream.ReadU16());
    else if (hasRot) rot = UnpackRotation(stream.ReadU32());
    // No member has changed up to here, so a truncated update leaves the last known values intact.
    if (stream.overrun()) return;
    // Parts never received yet (a joiner before the first full update) keep the local pose.
    Vector3 here = t->position();
    float local[3] = {here.x, here.y, here.z};
    float pos[3];
    for (int i = 0; i < 3; ++i) {
        if (has[i]) {
            axisCm_[i] = cm[i];
            axisKnown_[i] = true;
        }
        pos[i] = axisKnown_[i] ? float(axisCm_[i]) * 0.01f : local[i];
    }
    if (hasRot) {
        rotation_ = rot;
        rotationKnown_ = true;
    }
    Snapshot s;
    s.timeMs = info.timestamp;
    s.position = {pos[0], pos[1], pos[2]};
    s.rotation = rotationKnown_ ? rotation_ : t->rotation();
    // The values were read from the stream even when not wanted, because whatever follows depends
    // on the read position.
    if (!syncPosition) s.position = t->position();
    if (!syncRotation) s.rotation = t->rotation();
    uint8_t seq = uint8_t(flags & kTeleportMask);
    bool teleported = !seenAny_ || seq != lastSeenTeleport_ ||
                      (!snapshots_.empty() && Vector3::Distance(snapshots_.back().position, s.position) > teleportDistance);
    seenAny_ = true;
    lastSeenTeleport_ = seq;
    if (NetView* v = view(); v && v->client()) {
        // Holds the clock difference at arrival; TargetDelayMs uses just the spread of these
        // samples, so a constant offset cancels out.
        latencies_[latencyNext_] = float(int32_t(v->client()->ServerTimestamp() - s.timeMs));
        latencyNext_ = uint8_t((latencyNext_ + 1) % std::size(latencies_));
        latencyCount_ = uint8_t(std::min<size_t>(latencyCount_ + 1u, std::size(latencies_)));
    }
    if (teleported) {
        snapshots_.clear();
        snapshots_.push_back(s);
        Snap(s);
        return;
    }
    // Sequenced delivery drops late updates, but a stale one must never rewind the buffer.
    if (!snapshots_.empty() && int32_t(s.timeMs - snapshots_.back().timeMs) <= 0) return;
    if (!snapshots_.empty()) {
        // With an average of 50 ms, a gap of 100 ms moves it only to 55.
        float gap = float(int32_t(s.timeMs - snapshots_.back().timeMs));
        // A lost update doubles one gap; the average follows the sender's real rate.
        intervalMs_ += (std::clamp(gap, 10.0f, 250.0f) - intervalMs_) * 0.1f;
    }
    snapshots_.push_back(s);
    while (snapshots_.size() > kMaxSnapshots) snapshots_.pop_front();
}

float NetTransformView::renderDelayMs() const { return delayMs_ >= 0 ? delayMs_ : TargetDelayMs(); }

float NetTransformView::TargetDelayMs() const {
    if (interpolationDelayMs > 0) return interpolationDelayMs;
    float jitter = 0;
    if (latencyCount_ > 1) {
        float lo = latencies_[0], hi = latencies_[0];
        for (uint8_t i = 1; i < latencyCount_; ++i) {
            lo = std::min(lo, latencies_[i]);
            hi = std::max(hi, latencies_[i]);
        }
        jitter = hi - lo;
    }
    // An interval of 50 ms and latencies between 60 and 75 ms give 2 * 50 + 15 = 115 ms. The cap
    // applies to the automatic delay, not to a fixed interpolationDelayMs.
    return std::min(2.0f * intervalMs_ + jitter, 500.0f);
}

void NetTransformView::Snap(const Snapshot& s) { transform()->SetPositionAndRotation(s.position, s.rotation); }

void NetTransformView::Update() {
    NetView* v = view();
    if (!v || v->isMine() || snapshots_.empty() || !v->client()) return;
    // The delay glides (at most 10 % of real time) so that a change of it never jerks the copy.
    float target = TargetDelayMs();
    // A negative delay means none has been used yet, so the first frame takes the target directly
    // instead of gliding from zero.
    if (delayMs_ < 0) delayMs_ = target;
    // deltaTime is in seconds and the delay in milliseconds, so 10 % is a factor of 100: a 0.016 s
    // frame allows 1.6 ms.
    float step = Time::deltaTime() * 100.0f;
    delayMs_ += std::clamp(target - delayMs_, -step, step);
    int32_t renderTime = v->client()->ServerTimestamp() - int32_t(delayMs_);
    // Keep the newest two at least (they give the velocity for a gap) and one before renderTime.
    while (snapshots_.size() >= 3 && int32_t(snapshots_[1].timeMs - renderTime) <= 0) snapshots_.pop_front();
    const Snapshot& a = snapshots_.front();
    // With one snapshot, or a render time not yet past the first, there is nothing to blend and
    // the copy holds that pose.
    if (snapshots_.size() == 1 || int32_t(renderTime - a.timeMs) <= 0) {
        transform()->SetPositionAndRotation(a.position, a.rotation);
        return;
    }
    const Snapshot& b = snapshots_[1];
    float span = float(int32_t(b.timeMs - a.timeMs));
    float past = float(int32_t(renderTime - a.timeMs));
    // Beyond the newest snapshot the motion continues for a while, then holds.
    past = std::min(past, span + extrapolationLimitMs);
    // With a at 1000 and b at 1050, render time 1020 gives t = 0.4. Render time 1200 gives t = 4,
    // continuing the motion, and the default limit stops it at (50 + 250) / 50 = 6.
    float t = span > 0 ? past / span : 1.0f;
    transform()->SetPositionAndRotation(Vector3::LerpUnclamped(a.position, b.position, t),
                                        t <= 1.0f ? Quaternion::Slerp(a.rotation, b.rotation, t)
                                                  : Quaternion::SlerpUnclamped(a.rotation, b.rotation, t));
}

}  // namespace ft

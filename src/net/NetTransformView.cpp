// NetTransformView.cpp -- quantised pose stream and the interpolation buffer of remote copies.
#include "net/NetTransformView.h"

#include <cmath>

#include "net/NetClient.h"

namespace ft {

namespace {
constexpr float kRotRange = 0.70710678f;  // the three smaller components lie within ±1/sqrt(2)
constexpr uint32_t kRotMax = 1023;
constexpr size_t kMaxSnapshots = 32;

int32_t ToMm(float v) {
    double mm = std::round(double(v) * 1000.0);
    return int32_t(std::clamp(mm, -2.0e9, 2.0e9));
}
}  // namespace

uint32_t NetTransformView::PackRotation(const Quaternion& qIn) {
    float c[4] = {qIn.x, qIn.y, qIn.z, qIn.w};
    float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
    if (len < 1e-6f) return 3u << 30;  // identity
    int largest = 0;
    for (int i = 0; i < 4; ++i) {
        c[i] /= len;
        if (std::fabs(c[i]) > std::fabs(c[largest])) largest = i;
    }
    float sign = c[largest] < 0 ? -1.0f : 1.0f;  // q and -q are the same rotation
    uint32_t packed = uint32_t(largest) << 30;
    int shift = 20;
    for (int i = 0; i < 4; ++i) {
        if (i == largest) continue;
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
        stream.WriteU8(teleportSeq_);
        Vector3 p = t->position();
        stream.WriteI32(ToMm(p.x));
        stream.WriteI32(ToMm(p.y));
        stream.WriteI32(ToMm(p.z));
        stream.WriteU32(PackRotation(t->rotation()));
        return;
    }
    uint8_t seq = stream.ReadU8();
    Snapshot s;
    s.timeMs = info.timestamp;
    s.position = {float(stream.ReadI32()) * 1e-3f, float(stream.ReadI32()) * 1e-3f, float(stream.ReadI32()) * 1e-3f};
    s.rotation = UnpackRotation(stream.ReadU32());
    if (stream.overrun()) return;
    if (!syncPosition) s.position = t->position();
    if (!syncRotation) s.rotation = t->rotation();
    bool teleported = !seenAny_ || seq != lastSeenTeleport_ ||
                      (!snapshots_.empty() && Vector3::Distance(snapshots_.back().position, s.position) > teleportDistance);
    seenAny_ = true;
    lastSeenTeleport_ = seq;
    if (teleported) {
        snapshots_.clear();
        snapshots_.push_back(s);
        Snap(s);
        return;
    }
    // Sequenced delivery drops late updates, but a stale one must never rewind the buffer.
    if (!snapshots_.empty() && int32_t(s.timeMs - snapshots_.back().timeMs) <= 0) return;
    snapshots_.push_back(s);
    while (snapshots_.size() > kMaxSnapshots) snapshots_.pop_front();
}

void NetTransformView::Snap(const Snapshot& s) { transform()->SetPositionAndRotation(s.position, s.rotation); }

void NetTransformView::Update() {
    NetView* v = view();
    if (!v || v->isMine() || snapshots_.empty() || !v->client()) return;
    int32_t renderTime = v->client()->ServerTimestamp() - int32_t(interpolationDelayMs);
    // Keep the newest two at least (they give the velocity for a gap) and one before renderTime.
    while (snapshots_.size() >= 3 && int32_t(snapshots_[1].timeMs - renderTime) <= 0) snapshots_.pop_front();
    const Snapshot& a = snapshots_.front();
    if (snapshots_.size() == 1 || int32_t(renderTime - a.timeMs) <= 0) {
        transform()->SetPositionAndRotation(a.position, a.rotation);
        return;
    }
    const Snapshot& b = snapshots_[1];
    float span = float(int32_t(b.timeMs - a.timeMs));
    float past = float(int32_t(renderTime - a.timeMs));
    // Beyond the newest snapshot the motion continues for a while, then holds.
    past = std::min(past, span + extrapolationLimitMs);
    float t = span > 0 ? past / span : 1.0f;
    transform()->SetPositionAndRotation(Vector3::LerpUnclamped(a.position, b.position, t),
                                        t <= 1.0f ? Quaternion::Slerp(a.rotation, b.rotation, t)
                                                  : Quaternion::SlerpUnclamped(a.rotation, b.rotation, t));
}

}  // namespace ft

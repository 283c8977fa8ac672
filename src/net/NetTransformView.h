// NetTransformView.h -- the stock synchronisation of an owned object's position and rotation.
//
// The owner streams quantised state (centimetre positions, a 16-bit heading when the object only
// turns about the vertical, otherwise a 32-bit rotation), leaving out what did not change (see
// NetChange), stamped with its server time at the serialization rate. Every other client renders
// the object behind the server clock from a buffer of those snapshots: by default two update
// intervals plus the arrival jitter it measures, so one lost or late update never starves it;
// across a longer gap it extrapolates for at most `extrapolationLimitMs`, then holds. It snaps
// only on a teleport: the owner's Teleport() call, or a jump longer than `teleportDistance`
// between two snapshots. Put it on the object with the NetView; the view observes it by itself.
#pragma once

#include <cstdint>
#include <deque>

#include "engine/core/Component.h"
#include "net/NetView.h"

namespace ft {

class NetTransformView : public Component, public NetObservable {
public:
    float interpolationDelayMs = 0.0f;  // 0: two update intervals plus the measured jitter
    float extrapolationLimitMs = 250.0f;
    float teleportDistance = 10.0f;  // metres between two snapshots that count as a teleport
    bool syncPosition = true;
    bool syncRotation = true;

    // Owner: the next update makes every other client snap to the current pose.
    void Teleport() { ++teleportSeq_; }

    void OnVarnetSerializeView(NetStream& stream, RpcInfo& info) override;
    void Update() override;

    size_t bufferedSnapshots() const { return snapshots_.size(); }
    // The newest position the owner sent (centimetres as sent); zero before any.
    Vector3 lastReceivedPosition() const {
        return {axisCm_[0] * 0.01f, axisCm_[1] * 0.01f, axisCm_[2] * 0.01f};
    }
    // How far behind the server clock this copy renders now.
    float renderDelayMs() const;

    // 32-bit rotation: the index of the largest component and the other three in 10 bits each.
    static uint32_t PackRotation(const Quaternion& q);
    static Quaternion UnpackRotation(uint32_t packed);
    // A rotation about the vertical only, as a 16-bit heading; false for any other rotation.
    static bool PackHeading(const Quaternion& q, uint16_t& heading);
    static Quaternion UnpackHeading(uint16_t heading);

private:
    struct Snapshot {
        int32_t timeMs;
        Vector3 position;
        Quaternion rotation;
    };
    void Snap(const Snapshot& s);
    float TargetDelayMs() const;
    NetView* view();

    Ref<NetView> view_;
    std::deque<Snapshot> snapshots_;
    uint8_t teleportSeq_ = 0;
    uint8_t lastSeenTeleport_ = 0;
    bool seenAny_ = false;
    // Writer: what went out lately.
    NetChange sentAxis_[3], sentRotation_;
    uint32_t writes_ = 0;
    uint8_t lastWrittenTeleport_ = 0;
    uint8_t teleportKeyframes_ = 0;
    // Reader: the last value of each part, for updates that leave it out.
    int32_t axisCm_[3] = {0, 0, 0};
    bool axisKnown_[3] = {false, false, false};
    Quaternion rotation_;
    bool rotationKnown_ = false;
    // Reader: arrival statistics behind the automatic delay.
    float intervalMs_ = 50.0f;
    float latencies_[16] = {};
    uint8_t latencyCount_ = 0, latencyNext_ = 0;
    float delayMs_ = -1.0f;  // the delay in use, gliding toward renderDelayMs()
};

}  // namespace ft

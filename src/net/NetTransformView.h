// NetTransformView.h -- the stock synchronisation of an owned object's position and rotation.
//
// The owner streams quantised state (millimetre positions, rotations in 32 bits) stamped with
// its server time at the serialization rate. Every other client renders the object
// `interpolationDelayMs` behind the server clock from a buffer of those snapshots,
// extrapolating for at most `extrapolationLimitMs` across a gap, then holding. It snaps only on
// a teleport: the owner's Teleport() call, or a jump longer than `teleportDistance` between two
// snapshots. Put it on the object with the NetView; the view observes it by itself.
#pragma once

#include <cstdint>
#include <deque>

#include "engine/core/Component.h"
#include "net/NetView.h"

namespace ft {

class NetTransformView : public Component, public NetObservable {
public:
    float interpolationDelayMs = 100.0f;
    float extrapolationLimitMs = 250.0f;
    float teleportDistance = 10.0f;  // metres between two snapshots that count as a teleport
    bool syncPosition = true;
    bool syncRotation = true;

    // Owner: the next update makes every other client snap to the current pose.
    void Teleport() { ++teleportSeq_; }

    void OnVarnetSerializeView(NetStream& stream, RpcInfo& info) override;
    void Update() override;

    size_t bufferedSnapshots() const { return snapshots_.size(); }

    // 32-bit rotation: the index of the largest component and the other three in 10 bits each.
    static uint32_t PackRotation(const Quaternion& q);
    static Quaternion UnpackRotation(uint32_t packed);

private:
    struct Snapshot {
        int32_t timeMs;
        Vector3 position;
        Quaternion rotation;
    };
    void Snap(const Snapshot& s);
    NetView* view();

    Ref<NetView> view_;
    std::deque<Snapshot> snapshots_;
    uint8_t teleportSeq_ = 0;
    uint8_t lastSeenTeleport_ = 0;
    bool seenAny_ = false;
};

}  // namespace ft

// VehicleBodySync.h -- keeps a vehicle's body in the same place on every client.
//
// The client that controls `View` (the driver seat's identity: the driver while he holds the
// seat, the master client while it is free) simulates the body and streams its pose and velocity
// stamped with the server time; every other client holds the body kinematic and plays the stream
// `interpolationDelayMs` behind the server clock. A client that becomes the controller first plays
// out what it has received, then takes over the simulation from the last received pose and
// velocity, so the hand-over does not jump. Values from the stream that are not finite or are
// out of the world's bounds are dropped with a log line.
#pragma once

#include <cstdint>
#include <deque>

#include "engine/core/Component.h"
#include "engine/core/Context.h"
#include "net/NetView.h"

namespace ft {

class Rigidbody;

class VehicleBodySync : public Component, public NetObservable {
public:
    Ref<Rigidbody> Body;
    Ref<NetView> View;
    float interpolationDelayMs = 100.0f;
    float takeOverAfterMs = 1000.0f;  // a new controller waits at most this for the old stream to end

    void OnVarnetSerializeView(NetStream& stream, RpcInfo& info) override;
    void Update() override;

    bool simulatingHere() const { return simulating_; }
    // The body's velocity as this client knows it: simulated here, or the last one streamed.
    Vector3 velocity() const;
    size_t bufferedSnapshots() const { return snapshots_.size(); }

private:
    struct Snapshot {
        int32_t timeMs;
        Vector3 position;
        Quaternion rotation;
        Vector3 velocity;
    };
    void Follow(int32_t renderTimeMs);
    void StartSimulating();

    std::deque<Snapshot> snapshots_;
    bool simulating_ = false;
    bool wasController_ = false;
    double controllerSince_ = 0;
};

}  // namespace ft

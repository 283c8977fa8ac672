// RpcInfo.h -- who sent an incoming call or stream update, and when by the server clock.
#pragma once

#include <cstdint>

namespace ft {

class NetPlayer;

struct RpcInfo {
    // Null when the sender has left by the time it is dispatched (or for the service itself).
    NetPlayer* sender = nullptr;
    int32_t senderActor = 0;
    // Server timestamp in milliseconds (32 bits, wraps) at which the service relayed it; for a
    // stream update, the owner's server time when it wrote the state.
    int32_t timestamp = 0;
    double timestampSeconds() const { return double(uint32_t(timestamp)) * 1e-3; }
};

}  // namespace ft

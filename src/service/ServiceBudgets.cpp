// ServiceBudgets.cpp -- what a client may cost: its message and byte buckets, its and its room's relay share.
#include <algorithm>

#include "engine/core/Log.h"
#include "net/wire/CallSplice.h"
#include "net/wire/WireLimits.h"
#include "service/ServiceState.h"

namespace ft::service {

using namespace ft::wire;

// Spends one message token per admitted message and only checks that the byte balance is not
// negative. Neither bucket is refilled here and no bytes are charged here. False means the caller
// must drop the message.
bool Service::AdmitMessage(Peer& p) {
    if (p.messageTokens >= 1 && p.byteTokens >= 0) {
        p.messageTokens -= 1;
        return true;
    }
    ++stats_.rateLimited;
    if (nowMs_ - p.dropWindowStartMs >= 1000) {
        p.dropWindowStartMs = nowMs_;
        p.dropsThisSecond = 0;
    }
    // The window opens at the first drop a second or more after the last one opened. With
    // floodKickDrops at 200, the 201st drop in a window disconnects the peer.
    if (++p.dropsThisSecond > config_.floodKickDrops) {
        ++stats_.kickedFlood;
        Log::Warning("varnet: peer {} ('{}') flooded past its rate limit; disconnected", p.id, p.nickName);
        Kick(p, "disconnected: too many messages");
    }
    return false;
}

bool Service::TakeRelayBudget(Peer& p, Room& r, size_t bytes, size_t recipients) {
    double cost = double(bytes) * double(recipients);
    // With no recipients there is nothing to pay, and leaving here keeps the room from being
    // counted as relaying.
    if (cost == 0) return true;
    p.relayTokens = std::min(config_.relayByteBurst,
                             p.relayTokens + double(nowMs_ - p.lastRelayRefillMs) * 1e-3 * config_.relayBytesPerSecond);
    p.lastRelayRefillMs = nowMs_;
    if (nowMs_ - relayWindowStartMs_ >= 1000) {
        relayWindowStartMs_ = nowMs_;
        // The floor of 1 keeps the division below from ever being by zero.
        roomsRelayingLastSecond_ = std::max<size_t>(1, roomsRelayingThisSecond_);
        roomsRelayingThisSecond_ = 0;
    }
    // The room is stamped with the window's start, so it is counted once per window however many
    // messages it relays.
    if (r.relayWindowMs != relayWindowStartMs_) {
        r.relayWindowMs = relayWindowStartMs_;
        ++roomsRelayingThisSecond_;
    }
    // The larger count is used because this window's count starts small and would give the first
    // rooms too much. With 24 rooms, 48 MiB/s gives each 2 MiB/s and a 4 MiB burst; with 6, the
    // share is 8 and the room's own 4 MiB/s applies.
    double share = config_.serviceRelayBytesPerSecond / double(std::max(roomsRelayingLastSecond_, roomsRelayingThisSecond_));
    double roomRate = std::min(config_.roomRelayBytesPerSecond, share);
    double roomBurst = std::min(config_.roomRelayByteBurst, 2 * share);
    r.relayTokens = std::min(roomBurst, r.relayTokens + double(nowMs_ - r.lastRelayRefillMs) * 1e-3 * roomRate);
    r.lastRelayRefillMs = nowMs_;
    // Both balances are tested before either is charged, so a refused message costs neither the
    // sender nor the room.
    if (p.relayTokens < 0 || r.relayTokens < 0) {
        ++stats_.overBudget;
        if (nowMs_ - p.lastBudgetLogMs >= 1000) {
            p.lastBudgetLogMs = nowMs_;
            Log::Warning("varnet: actor {} in room '{}' is over its relay budget ({}); messages dropped", p.actor, r.name,
                         p.relayTokens < 0 ? "its own share" : "the room's share");
        }
        return false;
    }
    // Like the byte bucket, one message may overdraw; the next waits for the refill.
    p.relayTokens -= cost;
    r.relayTokens -= cost;
    return true;
}

bool Service::FitsRelay(Peer& p, std::span<const uint8_t> framed, const char* what) {
    if (FitsMessage(framed)) return true;
    ++stats_.oversize;
    Log::Warning("varnet: actor {} sent a {} that would be relayed as {} bytes (limit {}); dropped", p.actor, what,
                 FramedBodySize(framed), kMaxMessage);
    return false;
}

}  // namespace ft::service

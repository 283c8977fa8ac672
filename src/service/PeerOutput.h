// PeerOutput.h -- what the service has queued for one peer during the current tick.
//
// Reliable messages arrive already framed and are appended to one buffer, cut into datagrams of
// at most kBatchTarget bytes. Stream updates are kept per view so that a newer update replaces
// an older one of the same view still waiting (a receiver only ever wants the newest pose); they
// are framed when the tick's output leaves. Buffers keep their capacity across ticks, so a peer
// in steady traffic allocates nothing per message.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace ft::service {

class PeerOutput {
public:
    // One datagram ready to leave: the channel and its bytes (valid only during the call).
    using Sink = std::function<void(uint8_t channel, std::span<const uint8_t> bytes)>;

    // Appends framed reliable messages; a datagram that would pass the batch target is completed
    // first. `messages` is how many messages `bytes` holds.
    void AppendReliable(std::span<const uint8_t> bytes, uint32_t messages = 1);
    // Queues one stream entry of `sender` for `viewId`; an update of the same view still waiting
    // is replaced (the older one counts as superseded).
    void PutStream(int32_t sender, uint32_t serverTimeMs, int32_t viewId, std::span<const uint8_t> data);

    bool empty() const { return reliableBytes() == 0 && streams_.empty(); }
    bool hasStreams() const { return !streams_.empty(); }
    size_t reliableBytes() const { return reliable_.size() - datagramStart_; }
    // Stream updates dropped because a newer one of the same view replaced them.
    uint64_t superseded() const { return superseded_; }

    // Hands every completed datagram to `sink`: reliable ones first, then (when `streams`) the
    // waiting stream updates, one StreamEvent per datagram with a part per sender. Returns the
    // number of datagrams.
    size_t Drain(const Sink& sink, bool streams = true);

private:
    struct Stream {
        int32_t sender;
        uint32_t serverTimeMs;
        int32_t viewId;
        uint32_t offset, size;  // into streamBytes_
    };
    void CutReliable();
    void EncodeStreams(const Sink& sink, size_t& datagrams);

    std::vector<uint8_t> reliable_;        // completed datagrams back to back, then the open one
    std::vector<uint32_t> reliableEnds_;   // end offset of each completed datagram
    size_t datagramStart_ = 0;             // where the open datagram begins
    std::vector<Stream> streams_;          // arrival order of each view's first update this tick
    std::vector<uint8_t> streamBytes_;
    std::vector<uint8_t> scratch_;
    std::vector<std::pair<size_t, size_t>> runs_;  // [from, to) of streams_ per StreamUpdate
    uint64_t superseded_ = 0;
};

}  // namespace ft::service

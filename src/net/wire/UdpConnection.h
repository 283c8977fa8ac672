// UdpConnection.h -- one connection's reliability over datagrams: what both ends keep.
//
// A data datagram carries the sender's acknowledgement state and any number of chunks: whole
// unreliable messages, and parts of reliable messages cut to fill the datagram. So a tick's output
// to a peer, its retransmissions and its acknowledgements leave together in as few datagrams as
// fit, and an acknowledgement waits up to ackDelayMs for data to ride on. Sockets and handshakes
// are UdpHost's; this class only sees datagram bodies and the time, so it is deterministic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "net/wire/Ring.h"
#include "net/wire/UdpCrypto.h"

namespace ft::wire {

inline constexpr uint8_t kUdpMagic = 0xA7;
inline constexpr uint16_t kUdpVersion = 3;
// UDP payload we send: a typical path's MTU minus IP and UDP headers, with room to spare.
inline constexpr size_t kUdpMaxDatagram = 1392;
// A connection's datagram before the host seals it (adds its counter and tag).
inline constexpr size_t kUdpMaxPayload = kUdpMaxDatagram - kUdpSealBytes;
// A Connect is padded to this, so that no reply to it (an Accept is 93 bytes) outweighs it.
inline constexpr size_t kUdpConnectBytes = 96;
inline constexpr size_t kUdpDataHeader = 8;    // magic, type, session, ack next
// After the header, only while parts arrived early: a count and that many ranges of them.
inline constexpr size_t kUdpAckRangesMax = 1 + 48;
inline constexpr size_t kUdpChunkHeader = 5;   // at most: kind and flags, sequence, length
inline constexpr uint8_t kUdpHasAckRanges = 0x80;  // in the type byte of a data datagram
// Reliable parts in flight (and held out of order by the receiver).
inline constexpr uint16_t kUdpWindow = 1024;
// The largest reliable part: it must fit a datagram with any header, for its retransmission.
inline constexpr size_t kUdpSegment = kUdpMaxPayload - kUdpDataHeader - kUdpAckRangesMax - kUdpChunkHeader;
// The congestion window, in segments' worth of bytes in flight: so much before the first loss,
// and the least after one, so a burst (a join's replay) does not overrun a slow link and then
// time out all at once. Counted in bytes, a thousand small calls cost what they weigh.
inline constexpr double kUdpInitialWindow = 32;
inline constexpr double kUdpMinWindow = 16;
// What a loss leaves of the window: half when the path shows a queue (congestion, the loss a
// full buffer makes), four fifths when it shows none (the loss a radio link makes at any rate).
inline constexpr double kUdpCongestionCut = 0.5;
inline constexpr double kUdpRandomLossCut = 0.8;
// What an end assumes of its peer's acknowledgement delay until the handshake says.
inline constexpr uint32_t kUdpDefaultPeerAckDelayMs = 50;

enum class UdpType : uint8_t { Connect = 1, Challenge = 2, Accept = 3, Data = 4, Close = 5, Refuse = 6 };

struct UdpTiming {
    uint32_t ackDelayMs = 20;    // an acknowledgement waits this long for data to ride on
    uint32_t keepAliveMs = 500;  // something leaves at least this often
    uint32_t timeoutMs = 10000;  // silence (or an unacknowledged part) this long ends the connection
    uint32_t minRtoMs = 60;
    uint32_t maxRtoMs = 2000;
};

struct UdpConnectionStats {
    uint64_t retransmits = 0;
    uint64_t retransmittedBytes = 0;
    uint64_t lost = 0;           // parts deemed lost (a later one acknowledged, or the timer)
    uint64_t spurious = 0;       // parts sent again whose first copy had arrived after all
    uint64_t timeouts = 0;       // retransmission timer expiries
    uint64_t duplicates = 0;     // reliable parts received twice
    uint64_t staleUnreliable = 0;  // unreliable messages older than one already delivered
    uint64_t earlyRefused = 0;   // parts that arrived early past the held-bytes limit (sent again later)
    uint64_t congestionCuts = 0;  // window reductions for a loss with a queue behind it
    uint64_t randomLossCuts = 0;  // the gentler ones, for a loss without
};

class UdpConnection {
public:
    using Deliver = std::function<void(uint8_t channel, std::span<const uint8_t> message)>;
    using Emit = std::function<void(std::span<const uint8_t> datagram)>;
    enum class Rx { Ok, Malformed, Violation };

    UdpConnection(uint32_t session, const UdpTiming& timing, uint64_t nowMs);

    // Channel 0 reliable and ordered, 1 unreliable and sequenced. An unreliable message too big
    // for one datagram goes reliably. False (nothing queued) when larger than maxMessage.
    bool Queue(uint8_t channel, std::span<const uint8_t> data);
    // A whole data datagram from the other end. Malformed: dropped, nothing changed after the
    // header. Violation: the peer broke the protocol (a message over maxMessage, an acknowledgement
    // of what was never sent); the caller should close the connection.
    Rx OnData(std::span<const uint8_t> datagram, uint64_t nowMs, const Deliver& deliver);
    // Whether Flush would send anything now.
    bool Due(uint64_t nowMs) const;
    // Sends what is due: queued messages, retransmissions, an acknowledgement that waited long
    // enough, a keep-alive. Returns the number of datagrams. Datagrams are built in `scratch` when
    // given: a host flushing many connections keeps one warm buffer instead of one per connection.
    size_t Flush(uint64_t nowMs, const Emit& emit, std::vector<uint8_t>* scratch = nullptr);
    bool TimedOut(uint64_t nowMs) const;
    // Nothing reliable waiting or unacknowledged.
    bool idle() const { return inFlight_.empty() && queue_.empty(); }
    // The earliest time at which Due may turn true without anything arriving or being queued.
    uint64_t NextTimerMs() const;
    // The earliest of NextTimerMs and the time at which TimedOut turns true.
    uint64_t NextEventMs() const;

    // A round trip measured before the connection opened (the handshake's), and the longest the
    // peer holds an acknowledgement back: both shorten or lengthen the retransmission timer.
    void SeedRtt(uint32_t ms);
    void setPeerAckDelay(uint32_t ms) { peerAckDelayMs_ = ms; }

    uint32_t session() const { return session_; }
    // Bytes waiting: reliable ones queued or unacknowledged, unreliable ones not yet sent.
    size_t queuedBytes() const { return queuedBytes_; }
    uint32_t rttMs() const { return uint32_t(srtt_); }
    uint32_t rttVarMs() const { return uint32_t(rttvar_); }
    // When the oldest unacknowledged part is sent again if nothing is acknowledged before.
    uint32_t rtoMs() const;
    double congestionWindow() const { return cwnd_; }  // segments
    size_t partsInFlight() const { return pipe_; }
    size_t bytesInFlight() const { return pipeBytes_; }
    const UdpConnectionStats& stats() const { return stats_; }
    void setMaxMessage(size_t bytes) { maxMessage_ = bytes; }
    // Reliable bytes that arrived ahead of a missing part, held until it comes. Past the limit an
    // early part is not kept (nor acknowledged): its sender sends it again once the gap is filled.
    size_t heldBytes() const { return heldBytes_; }
    void setHeldLimit(size_t bytes) { heldLimit_ = bytes; }

    // Reliable parts a data datagram carries, or -1 when its framing is bad (for link counters).
    static int CountReliableParts(std::span<const uint8_t> datagram);

private:
    struct Part {
        uint16_t seq;
        bool more;
        bool acked = false;
        bool lost = false;      // deemed lost and not yet sent again
        bool timedOut = false;  // lost by the timer: goes again only as the window allows
        uint16_t sends = 1;
        uint64_t firstSentMs, lastSentMs;
        std::vector<uint8_t> bytes;
    };
    struct Pending {
        uint8_t channel;
        size_t offset = 0;  // reliable bytes already cut into parts
        std::vector<uint8_t> bytes;
    };
    struct Slot {
        bool held = false;
        bool more = false;
        std::vector<uint8_t> bytes;
    };
    struct Range {
        uint16_t from, to;  // offsets past ack next, to exclusive
    };

    std::vector<uint8_t> TakeBuffer();
    void Recycle(std::vector<uint8_t>&& b);
    void HandleAck(uint16_t ackNext, std::span<const Range> ranges, uint64_t nowMs);
    Rx ReceiveReliable(uint16_t seq, bool more, std::span<const uint8_t> bytes, const Deliver& deliver);
    Rx Assemble(bool more, std::span<const uint8_t> bytes, const Deliver& deliver);
    void BuildAckBlock();
    void StartDatagram();
    size_t headerBytes_ = kUdpDataHeader;  // of the datagram being built
    void EndDatagram(const Emit& emit, size_t& count, uint64_t nowMs);
    void PutChunk(uint8_t kind, bool more, uint16_t seq, std::span<const uint8_t> bytes);
    uint32_t BaseRto() const;
    uint64_t RtoDeadline() const;
    double LossDelay() const;
    bool LossCandidate(const Part& p) const;
    void NoteAckedSend(uint64_t sentMs, uint16_t seq);
    bool MaySend(const Part& lost) const;
    void DetectLosses(uint64_t nowMs);
    void OnTimeout(uint64_t nowMs, bool peerBack);
    bool WindowOpen() const;
    bool WindowUsed() const;
    void MarkLost(Part& p, bool byTimer);
    void IntoPipe(const Part& p);
    void OutOfPipe(const Part& p);
    double WindowBytes() const { return cwnd_ * double(kUdpSegment); }
    void OnLoss(const Part& p);
    bool LossLooksRandom() const;
    bool LittleInFlight(double flightBytes) const;
    double SendAllowance() const;  // bytes that may leave now
    void TakeRttSample(double rtt);

    uint32_t session_;
    UdpTiming timing_;
    size_t maxMessage_;
    UdpConnectionStats stats_;

    // sending
    uint16_t nextSeq_ = 0;
    uint16_t unrelSeq_ = 0;
    Ring<Part> inFlight_;     // in sequence order
    Ring<Pending> queue_;     // reliable, not yet (wholly) sent
    Ring<std::vector<uint8_t>> unrelQueue_;
    size_t queuedBytes_ = 0;
    uint64_t lastSentMs_;
    double srtt_ = 100, rttvar_ = 50, minRtt_ = 0, latestRtt_ = 0;
    bool rttMeasured_ = false;
    uint32_t peerAckDelayMs_ = kUdpDefaultPeerAckDelayMs;
    double cwnd_ = kUdpInitialWindow, ssthresh_ = kUdpWindow;
    size_t pipe_ = 0;  // parts sent, unacknowledged and not deemed lost
    size_t pipeBytes_ = 0;  // and their bytes, with their chunk headers
    double ssthreshBeforeTimeout_ = kUdpWindow;
    double undoCwnd_ = 0, undoSsthresh_ = 0;  // before the last reduction by a loss: 0 when none to undo
    size_t lost_ = 0;  // parts deemed lost, waiting to go again
    bool recovering_ = false;    // after a loss: the window holds until the recovery point
    bool holdingLosses_ = false;  // after a loss or a timeout: losses of earlier parts reduce nothing
    uint16_t recoverPoint_ = 0;  // recovery ends once everything before this is acknowledged
    uint64_t ackedSentMs_ = 0;   // the latest send among acknowledged parts: what went before may be lost
    uint16_t ackedSeq_ = 0;      // and the newest part acknowledged of those sent then
    double reorderMs_ = 0;       // grown each time a part was sent again needlessly
    uint64_t rtoStartMs_ = 0;
    uint32_t backoff_ = 0;       // doublings of the retransmission timer since the last progress
    uint32_t timeoutsInRow_ = 0;
    // Whether the window was in use lately: it grows only then.
    uint64_t roundStartMs_ = 0;
    size_t roundPeak_ = 0, lastRoundPeak_ = 0;  // bytes in flight
    bool roundBlocked_ = false, lastRoundBlocked_ = false;
    // The least round trip of this round and the last: above the least ever, a queue is building.
    double roundMinRtt_ = 0, lastRoundMinRtt_ = 0;  // 0: no sample
    uint32_t roundSamples_ = 0;
    // Proportional rate reduction: through a recovery, what leaves follows what is delivered, so
    // sending goes on at the reduced rate instead of stopping until the flight drains to it.
    double recoverFlight_ = 0;  // bytes in flight when the recovery began
    double prrDelivered_ = 0, prrOut_ = 0;
    // A gentle cut that the round's further losses show was congestion after all is deepened.
    bool gentleCut_ = false;
    double cutFrom_ = 0;         // the window before the cut
    double roundLostBytes_ = 0;  // lost in this recovery's round
    std::vector<std::vector<uint8_t>> spare_;
    std::vector<uint8_t> ownOut_;
    std::vector<uint8_t>* out_ = nullptr;  // the datagram being built: set during Flush

    // receiving
    uint16_t expected_ = 0;
    std::vector<Slot> slots_;
    size_t held_ = 0;  // slots holding a part that arrived early
    size_t heldBytes_ = 0;
    size_t heldLimit_ = SIZE_MAX;
    std::vector<uint8_t> ackBlock_;  // ranges of held parts, as sent: made once per flush
    std::vector<uint8_t> assembling_;
    bool assemblingActive_ = false;
    bool haveUnrel_ = false;
    uint16_t lastUnrel_ = 0;
    bool ackPending_ = false;
    bool ackNow_ = false;  // a part arrived out of order: the sender should hear of it at once
    uint32_t partsSinceAck_ = 0;
    uint64_t ackPendingSinceMs_ = 0;
    uint64_t lastReceivedMs_;
};

// Little-endian fields of the transport's headers.
namespace udp {
inline void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace udp

// Sequence numbers wrap: a is newer than b when it is less than half the space ahead.
inline bool SeqNewer(uint16_t a, uint16_t b) { return int16_t(uint16_t(a - b)) > 0; }

}  // namespace ft::wire

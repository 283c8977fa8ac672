// UdpConnection.cpp -- acknowledgements, retransmission, cutting and reassembly of reliable parts.
#include "net/wire/UdpConnection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "net/wire/WireLimits.h"

namespace ft::wire {

namespace {

using namespace udp;

constexpr uint8_t kChunkReliable = 1;
constexpr uint8_t kChunkUnreliable = 2;
constexpr uint8_t kChunkKindMask = 0x0F;
constexpr uint8_t kChunkMore = 0x80;
constexpr uint8_t kChunkLongLength = 0x40;  // the length takes two bytes, not one

// Where a chunk's bytes start and how many there are; false when its header runs past the end.
bool ChunkAt(std::span<const uint8_t> d, size_t at, size_t& start, size_t& len) {
    bool wide = (d[at] & kChunkLongLength) != 0;
    size_t header = wide ? 5 : 4;
    if (d.size() - at < header) return false;
    len = wide ? Get16(&d[at + 3]) : d[at + 3];
    start = at + header;
    return len <= d.size() - start;
}
// A reliable remainder is not started in less space than this; the datagram leaves first.
constexpr size_t kMinPart = 64;
constexpr size_t kMaxRanges = (kUdpAckRangesMax - 1) / 2;
// The clock's and the peer's loop's grain: no timer is set finer than this.
constexpr double kGranularityMs = 10;

// Range fields: 7 bits a byte, at most two bytes (a window's offsets fit in 14 bits).
void PutVar(std::vector<uint8_t>& b, uint16_t v) {
    if (v < 0x80) {
        b.push_back(uint8_t(v));
    } else {
        b.push_back(uint8_t(v | 0x80));
        b.push_back(uint8_t(v >> 7));
    }
}
size_t VarBytes(uint16_t v) { return v < 0x80 ? 1 : 2; }
bool GetVar(std::span<const uint8_t> d, size_t& at, uint16_t& v) {
    if (at >= d.size()) return false;
    v = d[at] & 0x7F;
    if (!(d[at++] & 0x80)) return true;
    if (at >= d.size() || d[at] & 0x80) return false;
    v = uint16_t(v | d[at++] << 7);
    return true;
}

// The acknowledgement ranges after the header: where the chunks start, or 0 when malformed.
template <class Out>
size_t ParseAck(std::span<const uint8_t> d, Out&& out) {
    if (!(d[1] & kUdpHasAckRanges)) return kUdpDataHeader;
    size_t at = kUdpDataHeader;
    if (at >= d.size()) return 0;
    size_t n = d[at++];
    if (n == 0 || n > kMaxRanges) return 0;
    uint32_t cursor = 1;  // ack next itself is missing, by its meaning
    for (size_t i = 0; i < n; ++i) {
        uint16_t gap, run;
        if (!GetVar(d, at, gap) || !GetVar(d, at, run) || run == 0) return 0;
        uint32_t from = cursor + gap, to = from + run;
        if (to > kUdpWindow) return 0;
        out(uint16_t(from), uint16_t(to));
        cursor = to + 1;
    }
    return at;
}


}  // namespace

UdpConnection::UdpConnection(uint32_t session, const UdpTiming& timing, uint64_t nowMs)
    : session_(session), timing_(timing), maxMessage_(kMaxDatagram), lastSentMs_(nowMs), lastReceivedMs_(nowMs) {
}

std::vector<uint8_t> UdpConnection::TakeBuffer() {
    if (spare_.empty()) return {};
    std::vector<uint8_t> b = std::move(spare_.back());
    spare_.pop_back();
    b.clear();
    return b;
}

void UdpConnection::Recycle(std::vector<uint8_t>&& b) {
    if (spare_.size() < 8 && b.capacity() > 0 && b.capacity() <= 2 * kUdpMaxPayload) spare_.push_back(std::move(b));
}

bool UdpConnection::Queue(uint8_t channel, std::span<const uint8_t> data) {
    if (data.size() > maxMessage_) return false;
    const size_t unreliableRoom = kUdpMaxPayload - kUdpDataHeader - kUdpAckRangesMax - kUdpChunkHeader;
    if (channel != 0 && data.size() > unreliableRoom) channel = 0;
    std::vector<uint8_t> bytes = TakeBuffer();
    bytes.assign(data.begin(), data.end());
    queuedBytes_ += data.size();
    if (channel != 0) unrelQueue_.push_back(std::move(bytes));
    else queue_.push_back(Pending{0, 0, std::move(bytes)});
    return true;
}

// --- receiving ---------------------------------------------------------------------------------

int UdpConnection::CountReliableParts(std::span<const uint8_t> d) {
    if (d.size() < kUdpDataHeader || (d[1] & ~kUdpHasAckRanges) != uint8_t(UdpType::Data)) return -1;
    size_t header = ParseAck(d, [](uint16_t, uint16_t) {});
    if (header == 0) return -1;
    int parts = 0;
    for (size_t at = header, start = 0, len = 0; at < d.size(); at = start + len) {
        if (!ChunkAt(d, at, start, len)) return -1;
        parts += (d[at] & kChunkKindMask) == kChunkReliable;
    }
    return parts;
}

UdpConnection::Rx UdpConnection::OnData(std::span<const uint8_t> d, uint64_t nowMs, const Deliver& deliver) {
    if (d.size() < kUdpDataHeader || d[0] != kUdpMagic || (d[1] & ~kUdpHasAckRanges) != uint8_t(UdpType::Data) ||
        Get32(&d[2]) != session_)
        return Rx::Malformed;
    Range ranges[kMaxRanges];
    size_t rangeCount = 0;
    size_t header = ParseAck(d, [&](uint16_t from, uint16_t to) { ranges[rangeCount++] = {from, to}; });
    if (header == 0) return Rx::Malformed;
    // Check every chunk's framing before acting on any of it.
    for (size_t at = header, start = 0, len = 0; at < d.size(); at = start + len) {
        uint8_t kind = d[at] & kChunkKindMask;
        if (!ChunkAt(d, at, start, len) || (kind != kChunkReliable && kind != kChunkUnreliable)) return Rx::Malformed;
        if (kind == kChunkUnreliable && (d[at] & kChunkMore)) return Rx::Malformed;
    }
    uint16_t ackNext = Get16(&d[6]);
    // An acknowledgement of a part never sent: a confused or forged peer.
    if (SeqNewer(ackNext, nextSeq_)) return Rx::Violation;
    if (rangeCount > 0 && ranges[rangeCount - 1].to > uint16_t(nextSeq_ - ackNext)) return Rx::Violation;
    lastReceivedMs_ = nowMs;
    HandleAck(ackNext, std::span<const Range>(ranges, rangeCount), nowMs);
    for (size_t at = header, start = 0, len = 0; at < d.size(); at = start + len) {
        uint8_t head = d[at];
        uint16_t seq = Get16(&d[at + 1]);
        ChunkAt(d, at, start, len);
        std::span<const uint8_t> bytes = d.subspan(start, len);
        if ((head & kChunkKindMask) == kChunkUnreliable) {
            if (haveUnrel_ && !SeqNewer(seq, lastUnrel_)) {
                ++stats_.staleUnreliable;
                continue;
            }
            haveUnrel_ = true;
            lastUnrel_ = seq;
            deliver(1, bytes);
            continue;
        }
        if (!ackPending_) ackPendingSinceMs_ = nowMs;
        ackPending_ = true;
        ++partsSinceAck_;
        if (Rx r = ReceiveReliable(seq, (head & kChunkMore) != 0, bytes, deliver); r != Rx::Ok) return r;
    }
    return Rx::Ok;
}

UdpConnection::Rx UdpConnection::ReceiveReliable(uint16_t seq, bool more, std::span<const uint8_t> bytes,
                                                 const Deliver& deliver) {
    uint16_t ahead = uint16_t(seq - expected_);
    if (ahead >= 0x8000) {  // behind: delivered already, our acknowledgement was lost
        ++stats_.duplicates;
        return Rx::Ok;
    }
    if (ahead >= kUdpWindow) return Rx::Violation;
    if (ahead > 0) {
        // The window is made when something first arrives early: most connections never need it.
        if (slots_.empty()) slots_.resize(kUdpWindow);
        Slot& s = slots_[seq % kUdpWindow];
        if (s.held) {
            ++stats_.duplicates;
            return Rx::Ok;
        }
        if (heldBytes_ + bytes.size() > heldLimit_) {
            ++stats_.earlyRefused;
            return Rx::Ok;
        }
        s.held = true;
        ++held_;
        heldBytes_ += bytes.size();
        s.more = more;
        s.bytes.assign(bytes.begin(), bytes.end());
        ackNow_ = true;
        return Rx::Ok;
    }
    if (held_ > 0) ackNow_ = true;  // a hole filled: the ranges change
    if (Rx r = Assemble(more, bytes, deliver); r != Rx::Ok) return r;
    ++expected_;
    while (held_ > 0 && slots_[expected_ % kUdpWindow].held) {
        Slot* s = &slots_[expected_ % kUdpWindow];
        s->held = false;
        --held_;
        heldBytes_ -= s->bytes.size();
        if (Rx r = Assemble(s->more, s->bytes, deliver); r != Rx::Ok) return r;
        ++expected_;
    }
    return Rx::Ok;
}

UdpConnection::Rx UdpConnection::Assemble(bool more, std::span<const uint8_t> bytes, const Deliver& deliver) {
    if (!assemblingActive_ && !more) {
        deliver(0, bytes);  // a whole message in one part: straight from the datagram
        return Rx::Ok;
    }
    if (assembling_.size() + bytes.size() > maxMessage_) return Rx::Violation;
    assembling_.insert(assembling_.end(), bytes.begin(), bytes.end());
    assemblingActive_ = more;
    if (!more) {
        deliver(0, assembling_);
        assembling_.clear();
    }
    return Rx::Ok;
}

void UdpConnection::SeedRtt(uint32_t ms) {
    if (rttMeasured_) return;
    srtt_ = ms;
    rttvar_ = ms / 2.0;
    minRtt_ = ms;
    latestRtt_ = ms;
    rttMeasured_ = true;
}

void UdpConnection::TakeRttSample(double rtt) {
    latestRtt_ = rtt;
    roundMinRtt_ = roundSamples_++ == 0 ? rtt : std::min(roundMinRtt_, rtt);
    if (!rttMeasured_) {
        srtt_ = rtt;
        rttvar_ = rtt / 2;
        minRtt_ = rtt;
        rttMeasured_ = true;
        return;
    }
    minRtt_ = std::min(minRtt_, rtt);
    rttvar_ = 0.75 * rttvar_ + 0.25 * std::fabs(srtt_ - rtt);
    srtt_ = 0.875 * srtt_ + 0.125 * rtt;
}

void UdpConnection::HandleAck(uint16_t ackNext, std::span<const Range> ranges, uint64_t nowMs) {
    const uint32_t beyond = ranges.empty() ? 0 : ranges.back().to;
    size_t newly = 0;
    const Part* sample = nullptr;
    if (nowMs >= roundStartMs_ + uint64_t(std::max(srtt_, kGranularityMs))) {
        lastRoundPeak_ = roundPeak_;
        lastRoundBlocked_ = roundBlocked_;
        roundPeak_ = pipeBytes_;
        roundBlocked_ = false;
        roundStartMs_ = nowMs;
        if (roundSamples_ > 0) lastRoundMinRtt_ = roundMinRtt_;
        roundSamples_ = 0;
    }
    // A recovery holds the window for its round, unless the loss looked random: then it climbs
    // back at once, or every round of a lossy radio link would cut it and none would restore it.
    const bool grow = (!recovering_ || gentleCut_) && WindowUsed();
    for (Part& p : inFlight_) {
        uint16_t past = uint16_t(p.seq - ackNext);
        if (past < 0x8000 && past >= beyond) break;  // parts are in sequence order
        if (p.acked) continue;
        bool acked = past >= 0x8000;
        for (size_t i = 0; !acked && i < ranges.size() && ranges[i].from <= past; ++i) acked = past < ranges[i].to;
        if (!acked) continue;
        p.acked = true;
        ++newly;
        if (p.lost) --lost_;
        else OutOfPipe(p);
        p.lost = false;
        if (recovering_) prrDelivered_ += double(p.bytes.size() + kUdpChunkHeader);
        queuedBytes_ -= std::min(queuedBytes_, p.bytes.size());
        if (p.sends == 1) {
            // Karn: only parts sent once give a clean sample; of those, the latest sent.
            if (!sample || p.lastSentMs > sample->lastSentMs) sample = &p;
            NoteAckedSend(p.lastSentMs, p.seq);
        } else {
            NoteAckedSend(p.firstSentMs, p.seq);
            // Back sooner than any round trip: the first copy arrived, and sending it again was
            // needless. The link reorders more than allowed for: allow for more.
            if (rttMeasured_ && double(nowMs - p.lastSentMs) < minRtt_ * 0.5) {
                ++stats_.spurious;
                reorderMs_ = std::min(std::max(srtt_, 0.0), reorderMs_ + std::max(srtt_ / 8, kGranularityMs));
                // Nothing was lost: the reduction it caused is taken back.
                if (undoCwnd_ > 0) {
                    cwnd_ = std::max(cwnd_, undoCwnd_);
                    ssthresh_ = std::max(ssthresh_, undoSsthresh_);
                    recovering_ = gentleCut_ = false;
                    undoCwnd_ = 0;
                }
            }
        }
        // Counted by bytes acknowledged, so small parts open the window by what they weigh.
        const double segments = double(p.bytes.size() + kUdpChunkHeader) / double(kUdpSegment);
        if (grow) cwnd_ = std::min(double(kUdpWindow), cwnd_ + segments * (cwnd_ < ssthresh_ ? 1.0 : 1.0 / cwnd_));
    }
    if (sample) TakeRttSample(double(nowMs - sample->lastSentMs));
    while (!inFlight_.empty() && inFlight_.front().acked) {
        Recycle(std::move(inFlight_.front().bytes));
        inFlight_.pop_front();
    }
    if (holdingLosses_ && !SeqNewer(recoverPoint_, ackNext)) recovering_ = holdingLosses_ = false;
    if (newly > 0) {
        // Progress: the timer starts again from here, at its base length.
        rtoStartMs_ = nowMs;
        backoff_ = 0;
        if (timeoutsInRow_ > 0) cwnd_ = std::max(cwnd_, kUdpMinWindow);
        // Timeouts in a row were silence, not a full path: the threshold from before stands.
        if (timeoutsInRow_ > 1) ssthresh_ = std::max(ssthresh_, ssthreshBeforeTimeout_);
        timeoutsInRow_ = 0;
    } else if (timeoutsInRow_ > 0 && !inFlight_.empty()) {
        // The peer is heard again but has not had what we sent: probe now, not at the backed-off time.
        OnTimeout(nowMs, true);
    }
    DetectLosses(nowMs);
}

// --- sending -----------------------------------------------------------------------------------

uint32_t UdpConnection::BaseRto() const {
    // Before any sample the round trip is unknown: a second, as for any transport.
    if (!rttMeasured_) return std::clamp(1000u, timing_.minRtoMs, timing_.maxRtoMs);
    double rto = srtt_ + std::max(4.0 * rttvar_, kGranularityMs) + peerAckDelayMs_;
    return uint32_t(std::clamp(rto, double(timing_.minRtoMs), double(timing_.maxRtoMs)));
}

uint32_t UdpConnection::rtoMs() const {
    return uint32_t(std::min<uint64_t>(timing_.maxRtoMs, uint64_t(BaseRto()) << std::min(backoff_, 16u)));
}

uint64_t UdpConnection::RtoDeadline() const { return rtoStartMs_ + rtoMs(); }

double UdpConnection::LossDelay() const {
    // A part is lost once a later one is acknowledged and it is overdue by more than the link's
    // jitter: reordering alone must not send it again.
    double rtt = std::max(srtt_, latestRtt_);
    return std::max(1.125 * rtt, srtt_ + 2 * rttvar_) + reorderMs_ + kGranularityMs;
}

void UdpConnection::NoteAckedSend(uint64_t sentMs, uint16_t seq) {
    if (sentMs > ackedSentMs_ || (sentMs == ackedSentMs_ && SeqNewer(seq, ackedSeq_))) {
        ackedSentMs_ = sentMs;
        ackedSeq_ = seq;
    }
}

bool UdpConnection::LossCandidate(const Part& p) const {
    // Sent before an acknowledged part: earlier, or in the same flush ahead of it (a flush sends
    // retransmissions and then new parts, each in sequence order), as the end of a burst is.
    return !p.acked && !p.lost &&
           (p.lastSentMs < ackedSentMs_ || (p.lastSentMs == ackedSentMs_ && SeqNewer(ackedSeq_, p.seq)));
}

bool UdpConnection::MaySend(const Part& p) const {
    // A part lost while later ones arrive replaces one that left the network, and everything
    // after it waits at the receiver: it goes at once (through a recovery it counts against what
    // the acknowledgements release for new data). After a timeout nothing is known to have left,
    // so they go only as the (reduced) window allows.
    return !p.timedOut || double(pipeBytes_) < WindowBytes();
}

void UdpConnection::IntoPipe(const Part& p) {
    ++pipe_;
    pipeBytes_ += p.bytes.size() + kUdpChunkHeader;
    if (recovering_) prrOut_ += double(p.bytes.size() + kUdpChunkHeader);
}

void UdpConnection::OutOfPipe(const Part& p) {
    --pipe_;
    pipeBytes_ -= std::min(pipeBytes_, p.bytes.size() + kUdpChunkHeader);
}

void UdpConnection::MarkLost(Part& p, bool byTimer) {
    if (!p.lost) {
        p.lost = true;
        OutOfPipe(p);
        ++lost_;
        ++stats_.lost;
    }
    p.timedOut = p.timedOut || byTimer;
}

void UdpConnection::DetectLosses(uint64_t nowMs) {
    if (ackedSentMs_ == 0 || pipe_ == 0) return;
    const double delay = LossDelay();
    for (Part& p : inFlight_)
        if (LossCandidate(p) && double(nowMs) >= double(p.lastSentMs) + delay) {
            MarkLost(p, false);
            OnLoss(p);
        }
}

void UdpConnection::OnTimeout(uint64_t nowMs, bool peerBack) {
    if (!peerBack) ++stats_.timeouts;
    if (peerBack) {
        // Silence, then an answer: the path broke rather than filled, so the threshold it had
        // before stands, and the waiting parts go from the least window, growing fast.
        if (timeoutsInRow_ > 1) ssthresh_ = std::max(ssthresh_, ssthreshBeforeTimeout_);
        cwnd_ = kUdpMinWindow;
    } else {
        if (timeoutsInRow_ == 0) {
            undoCwnd_ = 0;
            ssthreshBeforeTimeout_ = ssthresh_;
            size_t flight = 0;
            for (const Part& p : inFlight_)
                if (!p.acked) flight += p.bytes.size() + kUdpChunkHeader;
            if (!LittleInFlight(double(flight))) ssthresh_ = std::max(kUdpMinWindow, cwnd_ / 2);
        }
        // One segment per timeout, not a window into the void; the least window returns as soon
        // as anything is acknowledged.
        cwnd_ = 1;
    }
    // After a timeout the window grows in slow start at once (nothing is left to hold it for),
    // but the losses it found reduce it no further.
    recovering_ = gentleCut_ = false;
    holdingLosses_ = true;
    recoverPoint_ = nextSeq_;
    if (peerBack) {
        backoff_ = 0;
    } else {
        ++timeoutsInRow_;
        backoff_ = std::min(backoff_ + 1, 16u);
    }
    // Only what is itself overdue: a part sent a moment ago is not lost because an older one is.
    const uint64_t base = BaseRto();
    for (Part& p : inFlight_)
        if (!p.acked && (p.lost || p.lastSentMs + base <= nowMs || &p == &inFlight_.front())) {
            if (p.lost) p.timedOut = true;
            else MarkLost(p, true);
        }
    rtoStartMs_ = nowMs;
}

double UdpConnection::SendAllowance() const {
    const double pipe = double(pipeBytes_);
    if (!recovering_) return WindowBytes() - pipe;
    // While more is in flight than the reduced window, send in proportion to what arrives; once
    // less is, grow back to it no faster than slow start would.
    if (pipe > WindowBytes()) return std::ceil(prrDelivered_ * WindowBytes() / std::max(recoverFlight_, 1.0)) - prrOut_;
    return std::min(WindowBytes() - pipe, std::max(prrDelivered_ - prrOut_, 0.0) + double(kUdpSegment));
}

bool UdpConnection::WindowOpen() const {
    if (SendAllowance() <= 0) return false;
    return inFlight_.empty() || uint16_t(nextSeq_ - inFlight_.front().seq) < kUdpWindow;
}

bool UdpConnection::WindowUsed() const {
    // Slow start doubles what is in use, so half the window in use earns growth; past the
    // threshold only a window that held data back does.
    if (roundBlocked_ || lastRoundBlocked_) return true;
    return cwnd_ < ssthresh_ && 2.0 * double(std::max(roundPeak_, lastRoundPeak_)) >= WindowBytes();
}

bool UdpConnection::LittleInFlight(double flightBytes) const {
    // A loss among a few small calls says the path lost something, not what it carries: the
    // next burst (a join's replay) still slow-starts as far as it did, from the least window.
    return flightBytes < 0.5 * kUdpInitialWindow * double(kUdpSegment);
}

bool UdpConnection::LossLooksRandom() const {
    // The least round trip of the latest samples against the least ever: a full buffer drops
    // what arrives at it after the queue in front of it has grown; a radio link drops at any
    // time. What the link's jitter adds is no queue. A buffer too shallow to show is taken for
    // none, and the round's further losses then tell.
    if (!rttMeasured_ || minRtt_ <= 0) return false;
    double recent = roundMinRtt_;
    if (roundSamples_ < 8 && lastRoundMinRtt_ > 0) recent = roundSamples_ ? std::min(recent, lastRoundMinRtt_) : lastRoundMinRtt_;
    if (recent <= 0) return false;
    const double allowance = std::max({minRtt_ / 4, 2 * rttvar_, kGranularityMs});
    return recent - minRtt_ <= allowance;
}

void UdpConnection::OnLoss(const Part& p) {
    const double bytes = double(p.bytes.size() + kUdpChunkHeader);
    // One reduction per round of losses: parts sent before the last one do not count again,
    // unless they show that a gentle cut was wrong: more lost in one round than chance loses.
    if (holdingLosses_ && SeqNewer(recoverPoint_, p.seq)) {
        if (!recovering_ || !gentleCut_) return;
        roundLostBytes_ += bytes;
        if (roundLostBytes_ <= std::max(2.0, 0.1 * cutFrom_) * double(kUdpSegment)) return;
        gentleCut_ = false;
        ssthresh_ = std::max(kUdpMinWindow, cutFrom_ * kUdpCongestionCut);
        cwnd_ = std::min(cwnd_, ssthresh_);
        --stats_.randomLossCuts;
        ++stats_.congestionCuts;
        return;
    }
    undoCwnd_ = cwnd_;
    undoSsthresh_ = ssthresh_;
    gentleCut_ = LossLooksRandom();
    ++(gentleCut_ ? stats_.randomLossCuts : stats_.congestionCuts);
    cutFrom_ = cwnd_;
    roundLostBytes_ = bytes;
    recoverFlight_ = double(pipeBytes_) + bytes;
    const double threshold = ssthresh_;
    cwnd_ = std::max(kUdpMinWindow, cwnd_ * (gentleCut_ ? kUdpRandomLossCut : kUdpCongestionCut));
    // Without a queue the window that lost is what the path carries: back to it in slow start.
    ssthresh_ = gentleCut_ ? std::max(cwnd_, cutFrom_) : cwnd_;
    if (LittleInFlight(recoverFlight_)) ssthresh_ = std::max(ssthresh_, threshold);
    recovering_ = holdingLosses_ = true;
    recoverPoint_ = nextSeq_;
    prrDelivered_ = prrOut_ = 0;
}

bool UdpConnection::Due(uint64_t nowMs) const {
    if (!unrelQueue_.empty()) return true;
    if (!queue_.empty() && WindowOpen()) return true;
    if (ackPending_ && (ackNow_ || nowMs >= ackPendingSinceMs_ + timing_.ackDelayMs || partsSinceAck_ >= 16)) return true;
    if (nowMs >= lastSentMs_ + timing_.keepAliveMs) return true;
    if (inFlight_.empty()) return false;
    if (nowMs >= RtoDeadline()) return true;
    const double delay = LossDelay();
    for (const Part& p : inFlight_) {
        if (p.lost && MaySend(p)) return true;
        if (LossCandidate(p) && double(nowMs) >= double(p.lastSentMs) + delay) return true;
    }
    return false;
}

uint64_t UdpConnection::NextTimerMs() const {
    uint64_t t = lastSentMs_ + timing_.keepAliveMs;
    if (ackPending_) t = std::min(t, ackNow_ || partsSinceAck_ >= 16 ? 0 : ackPendingSinceMs_ + timing_.ackDelayMs);
    if (inFlight_.empty()) return t;
    t = std::min(t, RtoDeadline());
    const double delay = LossDelay();
    for (const Part& p : inFlight_) {
        if (p.lost && MaySend(p)) return 0;
        if (LossCandidate(p)) t = std::min(t, uint64_t(std::ceil(double(p.lastSentMs) + delay)));
    }
    return t;
}

uint64_t UdpConnection::NextEventMs() const {
    uint64_t t = std::min(NextTimerMs(), lastReceivedMs_ + timing_.timeoutMs);
    if (!inFlight_.empty()) t = std::min(t, inFlight_.front().firstSentMs + timing_.timeoutMs);
    return t;
}

bool UdpConnection::TimedOut(uint64_t nowMs) const {
    if (nowMs >= lastReceivedMs_ + timing_.timeoutMs) return true;
    // Acknowledged parts leave the front at once, so the front is the oldest waiting one.
    return !inFlight_.empty() && nowMs >= inFlight_.front().firstSentMs + timing_.timeoutMs;
}

void UdpConnection::BuildAckBlock() {
    ackBlock_.clear();
    if (held_ == 0) return;
    ackBlock_.push_back(0);
    size_t found = 0, count = 0;
    uint16_t cursor = 1;
    auto held = [&](uint16_t off) { return slots_[uint16_t(expected_ + off) % kUdpWindow].held; };
    for (uint16_t off = 1; off < kUdpWindow && found < held_ && count < kMaxRanges;) {
        if (!held(off)) {
            ++off;
            continue;
        }
        uint16_t from = off;
        while (off < kUdpWindow && held(off)) ++off;
        uint16_t gap = uint16_t(from - cursor), run = uint16_t(off - from);
        // The nearest ranges first: those holes are the ones the sender fills next.
        if (ackBlock_.size() + VarBytes(gap) + VarBytes(run) > kUdpAckRangesMax) break;
        PutVar(ackBlock_, gap);
        PutVar(ackBlock_, run);
        ++count;
        found += run;
        cursor = uint16_t(off + 1);
    }
    ackBlock_[0] = uint8_t(count);
}

void UdpConnection::StartDatagram() {
    out_->clear();
    out_->push_back(kUdpMagic);
    out_->push_back(uint8_t(uint8_t(UdpType::Data) | (ackBlock_.empty() ? 0 : kUdpHasAckRanges)));
    Put32(*out_, session_);
    Put16(*out_, expected_);
    out_->insert(out_->end(), ackBlock_.begin(), ackBlock_.end());
    headerBytes_ = out_->size();
}

void UdpConnection::EndDatagram(const Emit& emit, size_t& count, uint64_t nowMs) {
    emit(*out_);
    ++count;
    lastSentMs_ = nowMs;
    ackPending_ = false;
    ackNow_ = false;
    partsSinceAck_ = 0;
}

void UdpConnection::PutChunk(uint8_t kind, bool more, uint16_t seq, std::span<const uint8_t> bytes) {
    out_->push_back(uint8_t(kind | (more ? kChunkMore : 0)));
    Put16(*out_, seq);
    if (bytes.size() < 256) {
        out_->push_back(uint8_t(bytes.size()));
    } else {
        (*out_)[out_->size() - 3] |= kChunkLongLength;
        Put16(*out_, uint16_t(bytes.size()));
    }
    out_->insert(out_->end(), bytes.begin(), bytes.end());
}

size_t UdpConnection::Flush(uint64_t nowMs, const Emit& emit, std::vector<uint8_t>* scratch) {
    if (!Due(nowMs)) return 0;
    if (!inFlight_.empty() && nowMs >= RtoDeadline()) OnTimeout(nowMs, false);
    DetectLosses(nowMs);
    out_ = scratch ? scratch : &ownOut_;
    size_t count = 0;
    BuildAckBlock();
    StartDatagram();
    auto room = [&] { return out_->size() < kUdpMaxPayload ? kUdpMaxPayload - out_->size() : 0; };
    auto full = [&](size_t need) {
        if (room() >= need || out_->size() == headerBytes_) return;
        EndDatagram(emit, count, nowMs);
        StartDatagram();
    };
    const bool wasIdle = pipe_ == 0 && lost_ == 0;
    // Retransmissions first: the receiver holds everything after them.
    if (lost_ > 0)
        for (Part& p : inFlight_) {
            if (!p.lost) continue;
            if (!MaySend(p)) break;  // in order: the oldest go first as the window opens
            p.lost = p.timedOut = false;
            --lost_;
            IntoPipe(p);
            full(kUdpChunkHeader + p.bytes.size());
            PutChunk(kChunkReliable, p.more, p.seq, p.bytes);
            p.lastSentMs = nowMs;
            ++p.sends;
            ++stats_.retransmits;
            stats_.retransmittedBytes += p.bytes.size();
            if (lost_ == 0) break;
        }
    // Then the reliable queue in order, cut to fill each datagram, as far as the window allows.
    while (!queue_.empty() && WindowOpen()) {
        Pending& m = queue_.front();
        while ((m.offset < m.bytes.size() || m.bytes.empty()) && WindowOpen()) {
            size_t left = m.bytes.size() - m.offset;
            if (room() < kUdpChunkHeader + std::min(left, kMinPart)) full(kUdpMaxPayload);
            size_t take = std::min({left, room() - kUdpChunkHeader, kUdpSegment});
            Part p{nextSeq_++, m.offset + take < m.bytes.size(), false, false, false, 1, nowMs, nowMs, {}};
            if (m.offset == 0 && take == m.bytes.size()) {
                p.bytes = std::move(m.bytes);  // a message in one part keeps its buffer
            } else {
                p.bytes = TakeBuffer();
                p.bytes.assign(m.bytes.begin() + std::ptrdiff_t(m.offset),
                               m.bytes.begin() + std::ptrdiff_t(m.offset + take));
            }
            PutChunk(kChunkReliable, p.more, p.seq, p.bytes);
            m.offset += take;
            IntoPipe(p);
            inFlight_.push_back(std::move(p));
            if (m.offset >= m.bytes.size()) break;
        }
        if (m.offset < m.bytes.size()) break;  // the window is full: the rest waits for acknowledgements
        Recycle(std::move(m.bytes));
        queue_.pop_front();
    }
    if (!queue_.empty()) roundBlocked_ = true;
    roundPeak_ = std::max(roundPeak_, pipeBytes_);
    if (wasIdle && (pipe_ > 0 || lost_ > 0)) rtoStartMs_ = nowMs;
    // Unreliable messages never wait for the window: they are the freshest state there is.
    while (!unrelQueue_.empty()) {
        std::vector<uint8_t>& m = unrelQueue_.front();
        full(kUdpChunkHeader + m.size());
        PutChunk(kChunkUnreliable, false, unrelSeq_++, m);
        queuedBytes_ -= std::min(queuedBytes_, m.size());
        Recycle(std::move(m));
        unrelQueue_.pop_front();
    }
    if (out_->size() > headerBytes_ || count == 0) EndDatagram(emit, count, nowMs);
    return count;
}

}  // namespace ft::wire

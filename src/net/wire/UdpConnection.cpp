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
    const size_t unreliableRoom = kUdpMaxPayload - kUdpDataHeader - kUdpAckBits - kUdpChunkHeader;
    if (channel != 0 && data.size() > unreliableRoom) channel = 0;
    Pending p{channel, 0, TakeBuffer()};
    p.bytes.assign(data.begin(), data.end());
    if (channel == 0) queuedBytes_ += data.size();
    queue_.push_back(std::move(p));
    return true;
}

// --- receiving ---------------------------------------------------------------------------------

UdpConnection::Rx UdpConnection::OnData(std::span<const uint8_t> d, uint64_t nowMs, const Deliver& deliver) {
    if (d.size() < kUdpDataHeader || d[0] != kUdpMagic || (d[1] & ~kUdpHasAckBits) != uint8_t(UdpType::Data) ||
        Get32(&d[2]) != session_)
        return Rx::Malformed;
    size_t header = kUdpDataHeader + ((d[1] & kUdpHasAckBits) ? kUdpAckBits : 0);
    if (d.size() < header) return Rx::Malformed;
    // Check every chunk's framing before acting on any of it.
    for (size_t at = header, start = 0, len = 0; at < d.size(); at = start + len) {
        uint8_t kind = d[at] & kChunkKindMask;
        if (!ChunkAt(d, at, start, len) || (kind != kChunkReliable && kind != kChunkUnreliable)) return Rx::Malformed;
        if (kind == kChunkUnreliable && (d[at] & kChunkMore)) return Rx::Malformed;
    }
    uint16_t ackNext = Get16(&d[6]);
    // An acknowledgement of a part never sent: a confused or forged peer.
    if (SeqNewer(ackNext, nextSeq_)) return Rx::Violation;
    lastReceivedMs_ = nowMs;
    HandleAck(ackNext, header > kUdpDataHeader ? Get32(&d[kUdpDataHeader]) : 0, nowMs);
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
        return Rx::Ok;
    }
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

void UdpConnection::HandleAck(uint16_t ackNext, uint32_t ackBits, uint64_t nowMs) {
    // A part the receiver is missing while it holds later ones goes again at the next flush
    // rather than at its timeout, unless it went out less than a round trip ago.
    if (ackBits != 0)
        for (Part& p : inFlight_) {
            uint16_t past = uint16_t(p.seq - ackNext);
            if (past >= 0x8000 || p.acked) continue;
            if (past >= 32 || (ackBits >> past) == 0) break;  // nothing acknowledged beyond it
            if (!(past >= 1 && (ackBits >> (past - 1) & 1u)) && nowMs >= p.lastSentMs + uint64_t(srtt_)) p.hole = true;
        }
    for (Part& p : inFlight_) {
        uint16_t past = uint16_t(p.seq - ackNext);
        bool acked = past >= 0x8000 || (past >= 1 && past <= 32 && (ackBits >> (past - 1) & 1u));
        if (!acked || p.acked) continue;
        p.acked = true;
        p.hole = false;
        --unacked_;
        // Slow start below the threshold, then one part more per window's worth acknowledged.
        cwnd_ = std::min(double(kUdpWindow), cwnd_ + (cwnd_ < ssthresh_ ? 1.0 : 1.0 / cwnd_));
        queuedBytes_ -= std::min(queuedBytes_, p.bytes.size());
        if (!p.resent) {
            // Karn: only parts sent once give a clean sample.
            double sample = double(nowMs - p.firstSentMs);
            if (!rttMeasured_) {
                srtt_ = sample;
                rttvar_ = sample / 2;
                rttMeasured_ = true;
            } else {
                rttvar_ = 0.75 * rttvar_ + 0.25 * std::fabs(srtt_ - sample);
                srtt_ = 0.875 * srtt_ + 0.125 * sample;
            }
        }
    }
    while (!inFlight_.empty() && inFlight_.front().acked) {
        Recycle(std::move(inFlight_.front().bytes));
        inFlight_.pop_front();
    }
}

// --- sending -----------------------------------------------------------------------------------

uint32_t UdpConnection::Rto() const {
    double rto = srtt_ + std::max(4.0 * rttvar_, double(timing_.ackDelayMs));
    return uint32_t(std::clamp(rto, double(timing_.minRtoMs), double(timing_.maxRtoMs)));
}

bool UdpConnection::RetransmitDue(uint64_t nowMs) const {
    for (const Part& p : inFlight_)
        if (!p.acked && (p.hole || nowMs >= p.lastSentMs + p.rtoMs)) return true;
    return false;
}

bool UdpConnection::WindowOpen() const {
    if (double(unacked_) >= cwnd_) return false;
    return inFlight_.empty() || uint16_t(nextSeq_ - inFlight_.front().seq) < kUdpWindow;
}

void UdpConnection::OnLoss(uint16_t seq) {
    // One halving per round of losses: parts sent before the last halving do not count again.
    if (recovering_ && SeqNewer(recoverFrom_, seq)) return;
    ssthresh_ = std::max(kUdpMinWindow, cwnd_ / 2);
    cwnd_ = ssthresh_;
    recovering_ = true;
    recoverFrom_ = nextSeq_;
}

bool UdpConnection::Due(uint64_t nowMs) const {
    if (!queue_.empty() && (queue_.front().channel != 0 || WindowOpen())) return true;
    // A bulk transfer is acknowledged every 16 parts, so the sender's window keeps moving.
    if (ackPending_ && (nowMs >= ackPendingSinceMs_ + timing_.ackDelayMs || partsSinceAck_ >= 16)) return true;
    if (nowMs >= lastSentMs_ + timing_.keepAliveMs) return true;
    return RetransmitDue(nowMs);
}

uint64_t UdpConnection::NextTimerMs() const {
    uint64_t t = lastSentMs_ + timing_.keepAliveMs;
    if (ackPending_) t = std::min(t, partsSinceAck_ >= 16 ? 0 : ackPendingSinceMs_ + timing_.ackDelayMs);
    for (const Part& p : inFlight_)
        if (!p.acked) t = std::min(t, p.hole ? p.lastSentMs : p.lastSentMs + p.rtoMs);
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

void UdpConnection::StartDatagram() {
    uint32_t bits = 0;
    if (held_ > 0)
        for (uint32_t i = 0; i < 32; ++i)
            if (slots_[uint16_t(expected_ + 1 + i) % kUdpWindow].held) bits |= 1u << i;
    out_->clear();
    out_->push_back(kUdpMagic);
    out_->push_back(uint8_t(uint8_t(UdpType::Data) | (bits ? kUdpHasAckBits : 0)));
    Put32(*out_, session_);
    Put16(*out_, expected_);
    if (bits) Put32(*out_, bits);
    headerBytes_ = out_->size();
}

void UdpConnection::EndDatagram(const Emit& emit, size_t& count, uint64_t nowMs) {
    emit(*out_);
    ++count;
    lastSentMs_ = nowMs;
    ackPending_ = false;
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
    out_ = scratch ? scratch : &ownOut_;
    size_t count = 0;
    StartDatagram();
    auto room = [&] { return out_->size() < kUdpMaxPayload ? kUdpMaxPayload - out_->size() : 0; };
    // A part must fit a datagram with any header, for its retransmission.
    constexpr size_t kMaxPart = kUdpMaxPayload - kUdpDataHeader - kUdpAckBits - kUdpChunkHeader;
    auto full = [&](size_t need) {
        if (room() >= need || out_->size() == headerBytes_) return;
        EndDatagram(emit, count, nowMs);
        StartDatagram();
    };
    // Retransmissions first: the receiver holds everything after them.
    for (Part& p : inFlight_) {
        if (p.acked || (!p.hole && nowMs < p.lastSentMs + p.rtoMs)) continue;
        p.hole = false;
        OnLoss(p.seq);
        full(kUdpChunkHeader + p.bytes.size());
        PutChunk(kChunkReliable, p.more, p.seq, p.bytes);
        p.lastSentMs = nowMs;
        p.resent = true;
        p.rtoMs = std::min(timing_.maxRtoMs, p.rtoMs * 2);
        ++stats_.retransmits;
    }
    // Then the queue in order; reliable messages are cut to fill each datagram.
    while (!queue_.empty()) {
        Pending& m = queue_.front();
        if (m.channel != 0) {
            full(kUdpChunkHeader + m.bytes.size());
            PutChunk(kChunkUnreliable, false, unrelSeq_++, m.bytes);
        } else {
            bool stalled = false;
            while (m.offset < m.bytes.size() || m.bytes.empty()) {
                if (!WindowOpen()) {
                    stalled = true;  // the window is full: the rest waits for acknowledgements
                    break;
                }
                size_t left = m.bytes.size() - m.offset;
                if (room() < kUdpChunkHeader + std::min(left, kMinPart)) full(kUdpMaxPayload);
                size_t take = std::min({left, room() - kUdpChunkHeader, kMaxPart});
                Part p{nextSeq_++, m.offset + take < m.bytes.size(), false, false, false, nowMs, nowMs, Rto(), {}};
                if (m.offset == 0 && take == m.bytes.size()) {
                    p.bytes = std::move(m.bytes);  // a message in one part keeps its buffer
                } else {
                    p.bytes = TakeBuffer();
                    p.bytes.assign(m.bytes.begin() + std::ptrdiff_t(m.offset),
                                   m.bytes.begin() + std::ptrdiff_t(m.offset + take));
                }
                PutChunk(kChunkReliable, p.more, p.seq, p.bytes);
                m.offset += take;
                inFlight_.push_back(std::move(p));
                ++unacked_;
                if (m.offset >= m.bytes.size()) break;
            }
            if (stalled) break;
        }
        Recycle(std::move(m.bytes));
        queue_.pop_front();
    }
    if (out_->size() > headerBytes_ || count == 0) EndDatagram(emit, count, nowMs);
    return count;
}

}  // namespace ft::wire

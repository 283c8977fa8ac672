// PeerOutput.cpp -- one peer's tick of output: reliable batches and the newest stream update per view.
#include "service/PeerOutput.h"

#include "net/wire/ByteIo.h"
#include "net/wire/CallSplice.h"
#include "net/wire/Messages.h"
#include "net/wire/WireLimits.h"

namespace ft::service {

using namespace ft::wire;

namespace {
// Collects one peer's output between drains and hands it to a sink as datagrams, reliable ones on
// channel 0 first, then streams on channel 1. Reliable messages are packed in order into one
// buffer with recorded cut points. Stream updates keep one entry per view, whose bytes sit in a
// shared buffer until they are encoded.
constexpr uint8_t kStreamEventType = kMessageType<StreamEvent>;
// Maps small negative numbers to small codes so that they stay short as varints: 3 becomes 6 and
// -2 becomes 3.
uint32_t ZigZag(uint32_t v) { return (v << 1) ^ uint32_t(int32_t(v) >> 31); }
// Seven bits per byte: 127 takes one byte, 128 takes two.
size_t VarLen(uint32_t v) {
    size_t n = 1;
    while (v >= 0x80) { v >>= 7; ++n; }
    return n;
}
}  // namespace

// Closes the open datagram by recording its end offset; an empty one is skipped, so no zero-length
// datagram is sent.
void PeerOutput::CutReliable() {
    if (reliable_.size() == datagramStart_) return;
    reliableEnds_.push_back(uint32_t(reliable_.size()));
    datagramStart_ = reliable_.size();
}

// Messages are never split: one larger than kBatchTarget gets a datagram of its own.
void PeerOutput::AppendReliable(std::span<const uint8_t> bytes, uint32_t) {
    if (reliableBytes() > 0 && reliableBytes() + bytes.size() > kBatchTarget) CutReliable();
    reliable_.insert(reliable_.end(), bytes.begin(), bytes.end());
}

void PeerOutput::PutStream(int32_t sender, uint32_t serverTimeMs, int32_t viewId, std::span<const uint8_t> data) {
    // A handful of views per tick: a linear look-up beats any map here.
    for (auto& s : streams_)
        if (s.viewId == viewId) {
            ++superseded_;
            s.sender = sender;
            s.serverTimeMs = serverTimeMs;
            if (data.size() <= s.size) {
                std::copy(data.begin(), data.end(), streamBytes_.begin() + s.offset);
            } else {
                // The old bytes stay unused until Drain clears the buffer. Fit is judged by the
                // current size, so after 20 then 12 bytes, an update of 15 is appended.
                s.offset = uint32_t(streamBytes_.size());
                streamBytes_.insert(streamBytes_.end(), data.begin(), data.end());
            }
            s.size = uint32_t(data.size());
            return;
        }
    streams_.push_back({sender, serverTimeMs, viewId, uint32_t(streamBytes_.size()), uint32_t(data.size())});
    streamBytes_.insert(streamBytes_.end(), data.begin(), data.end());
}

size_t PeerOutput::Drain(const Sink& sink, bool streams) {
    size_t datagrams = 0;
    CutReliable();
    size_t begin = 0;
    for (uint32_t end : reliableEnds_) {
        sink(0, std::span<const uint8_t>(reliable_.data() + begin, end - begin));
        ++datagrams;
        begin = end;
    }
    reliable_.clear();
    reliableEnds_.clear();
    datagramStart_ = 0;
    // With streams false the entries stay, and later updates for the same views still replace
    // them.
    if (streams && !streams_.empty()) {
        EncodeStreams(sink, datagrams);
        streams_.clear();
        streamBytes_.clear();
    }
    return datagrams;
}

// One StreamEvent per datagram holding a StreamUpdate per run of entries with the same sender
// and time, framed as the codec frames it (tests decode the result), with no message object
// built per update.
void PeerOutput::EncodeStreams(const Sink& sink, size_t& datagrams) {
    // Must match what the write loop below emits, because the body length is sent before the body.
    // View ids go relative to the sender's first id, so that id plus 3 costs one byte.
    auto entryBytes = [&](const Stream& s) {
        uint32_t rel = uint32_t(s.viewId) - uint32_t(s.sender) * uint32_t(kViewIdsPerActor);
        return VarLen(ZigZag(rel)) + VarLen(s.size) + s.size;
    };
    size_t i = 0;
    while (i < streams_.size()) {
        // Gather runs while the datagram stays under the target (a lone huge entry still goes).
        runs_.clear();
        size_t body = 0, j = i;
        while (j < streams_.size() && runs_.size() < kMaxList) {
            const Stream& first = streams_[j];
            size_t k = j, run = VarLen(uint32_t(first.sender)) + 2, entries = 0;
            while (k < streams_.size() && k - j < kMaxStreamEntries && streams_[k].sender == first.sender &&
                   streams_[k].serverTimeMs == first.serverTimeMs) {
                size_t e = entryBytes(streams_[k]);
                // The 8 leaves room for the type, length and counts, which are not yet in the sum.
                if ((k > j || !runs_.empty()) && body + run + entries + e + 8 > kBatchTarget) break;
                entries += e;
                ++k;
            }
            // Happens only when a run is already gathered, since the first entry of a datagram is
            // always taken; so each pass advances i.
            if (k == j) break;
            run += VarLen(uint32_t(k - j)) + entries;
            runs_.push_back({j, k});
            body += run;
            j = k;
        }
        body += VarLen(uint32_t(runs_.size()));
        scratch_.clear();
        WireWriter w(scratch_);
        w.U8(kStreamEventType);
        w.VarU(uint32_t(body));
        w.VarU(uint32_t(runs_.size()));
        for (auto [from, to] : runs_) {
            w.VarU(uint32_t(streams_[from].sender));
            // Only the low 16 bits of the time are sent: 70000 goes out as 4464.
            w.U16(uint16_t(streams_[from].serverTimeMs));
            w.VarU(uint32_t(to - from));
            for (size_t k = from; k < to; ++k) {
                const Stream& s = streams_[k];
                w.VarU(ZigZag(uint32_t(s.viewId) - uint32_t(s.sender) * uint32_t(kViewIdsPerActor)));
                w.Blob(std::span<const uint8_t>(streamBytes_.data() + s.offset, s.size));
            }
        }
        sink(1, scratch_);
        ++datagrams;
        i = j;
    }
}

}  // namespace ft::service

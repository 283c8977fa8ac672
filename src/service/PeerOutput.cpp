// PeerOutput.cpp -- one peer's tick of output: reliable batches and the newest stream update per view.
#include "service/PeerOutput.h"

#include "net/wire/ByteIo.h"
#include "net/wire/Messages.h"
#include "net/wire/WireLimits.h"

namespace ft::service {

using namespace ft::wire;

namespace {
constexpr uint8_t kStreamEventType = uint8_t(Message(std::in_place_type<StreamEvent>).index());
size_t VarLen(uint32_t v) {
    size_t n = 1;
    while (v >= 0x80) { v >>= 7; ++n; }
    return n;
}
}  // namespace

void PeerOutput::CutReliable() {
    if (reliable_.size() == datagramStart_) return;
    reliableEnds_.push_back(uint32_t(reliable_.size()));
    datagramStart_ = reliable_.size();
}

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
    if (streams && !streams_.empty()) {
        EncodeStreams(sink, datagrams);
        streams_.clear();
        streamBytes_.clear();
    }
    return datagrams;
}

// One StreamEvent per run of updates from the same sender and time, framed as the codec frames
// it (tests decode the result), so no message object is built per update.
void PeerOutput::EncodeStreams(const Sink& sink, size_t& datagrams) {
    scratch_.clear();
    WireWriter w(scratch_);
    auto emit = [&] {
        if (scratch_.empty()) return;
        sink(1, scratch_);
        ++datagrams;
        scratch_.clear();
    };
    size_t i = 0;
    while (i < streams_.size()) {
        const Stream& first = streams_[i];
        size_t j = i, body = VarLen(uint32_t(first.sender)) + 2;
        size_t entryBytes = 0;
        while (j < streams_.size() && j - i < kMaxStreamEntries && streams_[j].sender == first.sender &&
               streams_[j].serverTimeMs == first.serverTimeMs) {
            const Stream& s = streams_[j];
            size_t e = VarLen(uint32_t(s.viewId)) + VarLen(s.size) + s.size;
            // Keep a datagram near the target unless this single entry must stand alone.
            if (j > i && body + VarLen(uint32_t(j - i + 1)) + entryBytes + e + 4 > kBatchTarget) break;
            entryBytes += e;
            ++j;
        }
        body += VarLen(uint32_t(j - i)) + entryBytes;
        size_t framed = 1 + VarLen(uint32_t(body)) + body;
        if (!scratch_.empty() && scratch_.size() + framed > kBatchTarget) emit();
        w.U8(kStreamEventType);
        w.VarU(uint32_t(body));
        w.VarU(uint32_t(first.sender));
        w.U16(uint16_t(first.serverTimeMs));
        w.VarU(uint32_t(j - i));
        for (size_t k = i; k < j; ++k) {
            const Stream& s = streams_[k];
            w.VarU(uint32_t(s.viewId));
            w.Blob(std::span<const uint8_t>(streamBytes_.data() + s.offset, s.size));
        }
        i = j;
    }
    emit();
}

}  // namespace ft::service

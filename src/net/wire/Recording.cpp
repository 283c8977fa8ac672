// Recording.cpp -- the recording file's codec.
#include "net/wire/Recording.h"

#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "net/wire/ByteIo.h"
#include "net/wire/Messages.h"
#include "net/wire/WireValue.h"

namespace ft::wire {

namespace {
// Turns a match recording into bytes and back: a fixed prefix, a length-prefixed header body, then
// timed records up to one of kind End. The encoders only append to the caller's buffer, so the
// header has to be written first and the End record last. Reading goes from Open to Parse, which
// fills the reader's header, records, end reason and problem text.
constexpr uint8_t kMagic[4] = {'V', 'R', 'E', 'C'};
constexpr size_t kMaxHeader = 64 * 1024;
constexpr size_t kMaxRecord = 1 << 20;
}  // namespace

// Both version numbers stay outside the length-prefixed body, so Parse can refuse another format
// or protocol before it interprets any field that may differ there.
void EncodeRecordingHeader(const RecordingHeader& h, std::vector<uint8_t>& out) {
    out.insert(out.end(), std::begin(kMagic), std::end(kMagic));
    WireWriter w(out);
    w.U16(h.format);
    w.U16(h.protocolVersion);
    std::vector<uint8_t> body;
    WireWriter b(body);
    b.Str(h.gameVersion);
    b.Str(h.room);
    b.U8(h.maxPlayers);
    PutTable(b, h.props);
    b.U32(uint32_t(h.startWallMs & 0xffffffffu));
    b.U32(uint32_t(h.startWallMs >> 32));
    b.U32(h.startServerMs);
    w.Blob(body);
}

void EncodeRecord(uint32_t serverTimeMs, RecordKind kind, std::span<const uint8_t> bytes, std::vector<uint8_t>& out) {
    WireWriter w(out);
    w.U32(serverTimeMs);
    w.U8(uint8_t(kind));
    w.Blob(bytes);
}

bool RecordingReader::Open(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem_ = "cannot be opened";
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Parse(bytes);
}

// False means the header was unusable. Damage further on still returns true with problem_ set, and
// the records before it are kept: a file cut inside its third record yields two records and "cut
// off after 2 records".
bool RecordingReader::Parse(std::span<const uint8_t> bytes) {
    records_.clear();
    endReason_.clear();
    problem_.clear();
    if (bytes.size() < 8 || !std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin())) {
        problem_ = "not a match recording";
        return false;
    }
    WireReader r(bytes.subspan(4));
    header_.format = r.U16();
    header_.protocolVersion = r.U16();
    if (r.ok() && header_.format != kRecordingFormat) {
        problem_ = fmt::format("recording format {}, this build reads {}", header_.format, kRecordingFormat);
        return false;
    }
    if (r.ok() && header_.protocolVersion != kProtocolVersion) {
        problem_ = fmt::format("recorded with protocol {}, this build speaks {}", header_.protocolVersion, kProtocolVersion);
        return false;
    }
    auto body = r.Blob(kMaxHeader);
    WireReader b(body);
    header_.gameVersion = b.Str(kMaxName);
    header_.room = b.Str(kMaxName);
    header_.maxPlayers = b.U8();
    header_.props = GetTable(b);
    // The low word comes first, as written. Both are 64-bit so the shift by 32 is defined:
    // 0x100000005 is stored as 5, then 1, and rebuilt here.
    uint64_t lo = b.U32(), hi = b.U32();
    header_.startWallMs = lo | (hi << 32);
    header_.startServerMs = b.U32();
    if (!r.ok() || !b.ok() || !b.atEnd()) {
        problem_ = "the header is damaged";
        return false;
    }
    size_t index = 0;
    while (!r.atEnd()) {
        RecordEntry e;
        e.serverTimeMs = r.U32();
        uint8_t kind = r.U8();
        auto payload = r.Blob(kMaxRecord);
        if (!r.ok()) {
            problem_ = fmt::format("cut off after {} records", index);
            break;
        }
        // Tested before the batch check because this payload is text, not messages. An empty
        // reason becomes "ended", since an empty endReason_ after the loop means no End record was
        // found.
        if (kind == uint8_t(RecordKind::End)) {
            endReason_.assign(payload.begin(), payload.end());
            if (endReason_.empty()) endReason_ = "ended";
            if (!r.atEnd()) problem_ = "data after the end of the recording";
            break;
        }
        if (kind > uint8_t(RecordKind::Unreliable)) {
            problem_ = fmt::format("record {} is of no known kind", index);
            break;
        }
        // The decoded messages are discarded; only the raw bytes are kept, so each stored record
        // is known to decode. An empty payload fails here too.
        std::vector<Message> check;
        if (!DecodeBatch(payload, check).ok()) {
            problem_ = fmt::format("record {} is damaged", index);
            break;
        }
        e.kind = RecordKind(kind);
        e.bytes.assign(payload.begin(), payload.end());
        records_.push_back(std::move(e));
        ++index;
    }
    if (problem_.empty() && endReason_.empty()) problem_ = fmt::format("cut off after {} records", index);
    return true;
}

}  // namespace ft::wire

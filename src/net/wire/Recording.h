// Recording.h -- the file a service writes of one room's match, and its reader (docs/protocol.md,
// "Recordings").
//
// A header (magic "VREC", the format and protocol versions, the room as it was created, when),
// then records back to back: [server time u32][kind u8][length varint][bytes]. A record's bytes
// are framed messages exactly as the service sent them to the room's players; the last record of
// a file that was closed in order is an End whose bytes say why. A file without one was cut off
// (the service stopped, the disk filled) and is read as far as it goes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/wire/PropertyTable.h"

namespace ft::wire {

inline constexpr uint16_t kRecordingFormat = 1;

struct RecordingHeader {
    uint16_t format = kRecordingFormat;
    uint16_t protocolVersion = 0;
    std::string gameVersion;
    std::string room;
    uint8_t maxPlayers = 0;
    PropertyTable props;          // the room's properties when recording began
    uint64_t startWallMs = 0;     // Unix time
    uint32_t startServerMs = 0;   // the service clock at the first record
};

enum class RecordKind : uint8_t { Reliable = 0, Unreliable = 1, End = 0xFF };

struct RecordEntry {
    uint32_t serverTimeMs = 0;
    RecordKind kind = RecordKind::Reliable;
    std::vector<uint8_t> bytes;
};

void EncodeRecordingHeader(const RecordingHeader& h, std::vector<uint8_t>& out);
void EncodeRecord(uint32_t serverTimeMs, RecordKind kind, std::span<const uint8_t> bytes, std::vector<uint8_t>& out);

// Reads a whole file. A file of another format or protocol, or with a damaged header, is
// refused (Open false, problem() says why); a damaged or cut-off tail leaves the records before
// it, and problem() says what was wrong.
class RecordingReader {
public:
    bool Open(const std::string& path);
    bool Parse(std::span<const uint8_t> bytes);
    const RecordingHeader& header() const { return header_; }
    const std::vector<RecordEntry>& records() const { return records_; }
    // The End record's reason; empty when the file has none (cut off).
    const std::string& endReason() const { return endReason_; }
    bool complete() const { return !endReason_.empty() && problem_.empty(); }
    const std::string& problem() const { return problem_; }

private:
    RecordingHeader header_;
    std::vector<RecordEntry> records_;
    std::string endReason_, problem_;
};

}  // namespace ft::wire

// WireLimits.h -- protocol version and the hard size limits every decoder enforces.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ft::wire {

// Bumped on every incompatible change of the encoding or of a message (docs/protocol.md).
inline constexpr uint16_t kProtocolVersion = 4;
inline constexpr uint32_t kHelloMagic = 0x4E524156;  // "VARN" little-endian

inline constexpr size_t kMaxDatagram = 64 * 1024;    // one transport packet (a batch of messages)
inline constexpr size_t kMaxMessage = 16 * 1024;     // one message body
inline constexpr size_t kMaxString = 1024;           // bytes of one UTF-8 string
inline constexpr size_t kMaxName = 64;               // room names, nick names, keys, method names
inline constexpr size_t kMaxTableEntries = 64;       // keys of one property table
inline constexpr size_t kMaxArgs = 16;               // arguments of one call
inline constexpr size_t kMaxList = 256;              // any other list (rooms of a listing use kMaxRooms)
inline constexpr size_t kMaxRoomsListed = 512;
inline constexpr size_t kMaxBlob = 1024;             // one view's per-tick stream data
inline constexpr size_t kMaxStreamEntries = 64;      // views in one stream message

// What the service keeps, so that everything it must send in one message (a join's room state,
// one listing, one player) still fits kMaxMessage with its envelope.
inline constexpr size_t kMaxRoomTableBytes = 8 * 1024;    // a room's encoded property table
inline constexpr size_t kMaxPlayerTableBytes = 2 * 1024;  // one player's encoded property table
inline constexpr size_t kMaxListedBytes = 1024;           // a room's listed keys, in each lobby listing
inline constexpr size_t kMaxWriteRules = 64;              // keys a room may declare rules for

// Batches are cut before they exceed one typical MTU, so most datagrams need no fragmenting.
inline constexpr size_t kBatchTarget = 1200;

// View ids: a scene view has 1..999; actor n owns the block n*1000+1 .. n*1000+999.
inline constexpr int32_t kViewIdsPerActor = 1000;

}  // namespace ft::wire

// OutgoingChecks.h -- what the client refuses before sending, because the codec or the service would.
#pragma once

#include <string>
#include <vector>

#include "net/wire/Messages.h"
#include "net/wire/WireLimits.h"
#include "net/wire/WireValue.h"

namespace ft::wire {

inline bool FitsName(const std::string& s) { return !s.empty() && s.size() <= kMaxName && IsValidUtf8(s); }

// The codec would encode an over-long field, and the service would drop the whole datagram as
// malformed; refusing here keeps the rest of the frame's messages.
inline bool FitsWire(const PropertyTable& t, std::string* why) {
    if (t.size() > kMaxTableEntries) { *why = "more than " + std::to_string(kMaxTableEntries) + " keys"; return false; }
    for (auto& [k, v] : t) {
        if (!FitsName(k)) { *why = "key '" + k + "' is empty, too long or not UTF-8"; return false; }
        if (auto* s = v.tryGet<std::string>(); s && (s->size() > kMaxString || !IsValidUtf8(*s))) {
            *why = "value of '" + k + "' is too long or not UTF-8";
            return false;
        }
    }
    return true;
}

// The service keeps tables within these bytes so that a joiner's state always fits one message.
inline bool FitsTableBytes(const PropertyTable& stored, const PropertyTable& changes, size_t limit, std::string* why) {
    PropertyTable merged = stored;
    merged.Merge(changes);
    std::vector<uint8_t> bytes;
    WireWriter w(bytes);
    PutTable(w, merged);
    if (bytes.size() <= limit) return true;
    *why = "the table would hold " + std::to_string(bytes.size()) + " bytes (limit " + std::to_string(limit) + ")";
    return false;
}

// What the service relays carries the sender and the clock besides what was sent, and must still
// fit what every receiver accepts.
inline bool FitsRelayed(const Message& relayed, std::string* why) {
    std::vector<uint8_t> bytes;
    EncodeMessage(relayed, bytes);
    if (FitsMessage(bytes)) return true;
    *why = "it would reach other clients as " + std::to_string(FramedBodySize(bytes)) + " bytes (limit " +
           std::to_string(kMaxMessage) + ")";
    return false;
}

inline bool FitsWire(const std::vector<Value>& args, std::string* why) {
    if (args.size() > kMaxArgs) { *why = "more than " + std::to_string(kMaxArgs) + " arguments"; return false; }
    for (auto& v : args)
        if (auto* s = v.tryGet<std::string>(); s && (s->size() > kMaxString || !IsValidUtf8(*s))) {
            *why = "a string argument is too long or not UTF-8";
            return false;
        }
    return true;
}

}  // namespace ft::wire

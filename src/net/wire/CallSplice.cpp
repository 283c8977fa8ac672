// CallSplice.cpp -- a non-allocating check of RpcCall bodies and the splice into RpcEvent.
#include "net/wire/CallSplice.h"

#include <cstring>

#include "engine/core/Value.h"
#include "net/wire/WireLimits.h"

namespace ft::wire {

namespace {

// The decoder's rules over raw bytes; the first error sticks and ends the reading.
struct Cursor {
    const uint8_t* p;
    const uint8_t* end;
    WireError error = WireError::None;

    bool ok() const { return error == WireError::None; }
    size_t left() const { return size_t(end - p); }
    void Fail(WireError e) {
        if (ok()) error = e;
        // With nothing left to read, a loop over values cannot go on consuming bytes after an
        // error.
        p = end;
    }
    void Skip(size_t n) {
        if (left() < n) return Fail(WireError::Truncated);
        p += n;
    }
    uint8_t U8() {
        if (left() < 1) { Fail(WireError::Truncated); return 0; }
        return *p++;
    }
    // Must accept and refuse the same bytes as WireReader::VarU. AC 02 gives 0x2C + (2 << 7) =
    // 300.
    uint32_t VarU() {
        uint32_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (p == end) { Fail(WireError::Truncated); return 0; }
            uint8_t b = *p++;
            if (shift == 28 && (b & 0xF0)) { Fail(WireError::BadVarint); return 0; }
            v |= uint32_t(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        Fail(WireError::BadVarint);
        return 0;
    }
    uint32_t Count(size_t limit, size_t minElementBytes) {
        uint32_t n = VarU();
        if (!ok()) return 0;
        if (n > limit) { Fail(WireError::TooLong); return 0; }
        // A count of 10 one-byte elements with 6 bytes left fails here, before the caller loops
        // over them.
        if (minElementBytes && size_t(n) * minElementBytes > left()) { Fail(WireError::Truncated); return 0; }
        return n;
    }
    // The returned view points into the body, so checking a name or a string argument copies
    // nothing.
    std::string_view Str(size_t limit) {
        uint32_t n = Count(limit, 1);
        if (!ok()) return {};
        std::string_view s(reinterpret_cast<const char*>(p), n);
        p += n;
        if (!IsValidUtf8(s)) { Fail(WireError::BadUtf8); return {}; }
        return s;
    }
    // Steps over one tagged value. Only Bool and String have contents that can be wrong; for the
    // fixed-size types the length is the whole check. A tag that matches no case leaves the switch
    // and becomes BadTag.
    void Value() {
        uint8_t tag = U8();
        // U8 returns 0 on failure, which must not be taken for a tag.
        if (!ok()) return;
        switch (ValueType(tag)) {
            case ValueType::Null: return;
            case ValueType::Bool:
                if (U8() > 1) Fail(WireError::BadBool);
                return;
            case ValueType::Byte: return Skip(1);
            case ValueType::Int:
            case ValueType::Float:
            case ValueType::Player: return Skip(4);
            case ValueType::String: Str(kMaxString); return;
            case ValueType::Vector3: return Skip(12);
            case ValueType::Quaternion: return Skip(16);
        }
        Fail(WireError::BadTag);
    }
};

void PutVarU(std::vector<uint8_t>& out, uint32_t v) {
    while (v >= 0x80) {
        out.push_back(uint8_t(v | 0x80));
        v >>= 7;
    }
    out.push_back(uint8_t(v));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
}

}  // namespace

// Fills `out` only once the whole body has passed, so on an error the caller's view is unchanged.
// The method and methodAndArgs it hands back point into `body` and must not outlive it.
WireError PeekRpcCall(std::span<const uint8_t> body, RpcCallView& out) {
    Cursor c{body.data(), body.data() + body.size()};
    if (c.left() < 4) return WireError::Truncated;
    int32_t viewId;
    std::memcpy(&viewId, c.p, 4);
    c.p += 4;
    uint8_t target = c.U8();
    if (!c.ok()) return c.error;
    if (target >= kWireTargetCount) return WireError::BadTag;
    // Marked before the method is read, so the relayed bytes include the name's length prefix, the
    // name, the argument count and the arguments.
    const uint8_t* rest = c.p;
    std::string_view method = c.Str(kMaxName);
    uint32_t n = c.Count(kMaxArgs, 1);
    for (uint32_t i = 0; i < n && c.ok(); ++i) c.Value();
    if (!c.ok()) return c.error;
    if (c.left() != 0) return WireError::TrailingBytes;
    out.viewId = viewId;
    out.target = WireTarget(target);
    out.method = method;
    out.methodAndArgs = std::span<const uint8_t>(rest, size_t(c.end - rest));
    return WireError::None;
}

// The target is not part of the event. `out` must not be the buffer that `call` points into, since
// growing it could move those bytes.
void AppendRpcEvent(std::vector<uint8_t>& out, int32_t senderActor, uint32_t serverTimeMs, const RpcCallView& call) {
    out.push_back(kRpcEventType);
    // 12 is the size of the three 4-byte fields below. With 8 bytes of method and arguments the
    // length is 20, which fits one varint byte, and the whole event takes 22 bytes.
    PutVarU(out, uint32_t(12 + call.methodAndArgs.size()));
    PutU32(out, uint32_t(senderActor));
    PutU32(out, serverTimeMs);
    PutU32(out, uint32_t(call.viewId));
    out.insert(out.end(), call.methodAndArgs.begin(), call.methodAndArgs.end());
}

}  // namespace ft::wire

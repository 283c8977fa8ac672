// ByteIo.cpp -- the checked reads of the wire format.
#include "net/wire/ByteIo.h"

namespace ft::wire {

// Implements the variable-length reads of WireReader, with the UTF-8 check and the error names
// they use. Str and Blob get their length from Count, which gets its number from VarU, so a length
// has passed the caller's limit and the remaining bytes before anything is copied or viewed. A
// failed read returns zero or empty, which a good read can return too, so only ok() tells them
// apart.
const char* WireErrorName(WireError e) {
    switch (e) {
        case WireError::None: return "none";
        case WireError::Truncated: return "truncated";
        case WireError::TooLong: return "too long";
        case WireError::BadUtf8: return "bad utf-8";
        case WireError::BadTag: return "bad tag";
        case WireError::BadBool: return "bad bool";
        case WireError::TrailingBytes: return "trailing bytes";
        case WireError::BadVarint: return "bad varint";
    }
    return "?";
}

bool IsValidUtf8(std::string_view s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        uint8_t c = uint8_t(s[i]);
        if (c < 0x80) { ++i; continue; }
        size_t len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            uint8_t cc = uint8_t(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC takes cp through 0x2 and 0x82 to
            // 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

uint32_t WireReader::VarU() {
    uint32_t v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (p_ == end_) { Fail(WireError::Truncated); return 0; }
        uint8_t b = *p_++;
        // The fifth byte has room for only the top four of 32 bits, so a value above 0x0F,
        // continuation bit included, is an error.
        if (shift == 28 && (b & 0xF0)) { Fail(WireError::BadVarint); return 0; }
        v |= uint32_t(b & 0x7F) << shift;
        if (!(b & 0x80)) return v;
    }
    Fail(WireError::BadVarint);
    return 0;
}

uint32_t WireReader::Count(size_t limit, size_t minElementBytes) {
    uint32_t n = VarU();
    if (!ok()) return 0;
    if (n > limit) { Fail(WireError::TooLong); return 0; }
    if (minElementBytes && size_t(n) * minElementBytes > remaining()) { Fail(WireError::Truncated); return 0; }
    return n;
}

std::string WireReader::Str(size_t limit) {
    uint32_t n = Count(limit);
    if (!ok()) return {};
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    if (!IsValidUtf8(s)) { Fail(WireError::BadUtf8); return {}; }
    return s;
}

std::span<const uint8_t> WireReader::Blob(size_t limit) {
    uint32_t n = Count(limit);
    if (!ok()) return {};
    // The span points into the reader's input and is valid only while those bytes are.
    std::span<const uint8_t> s(p_, n);
    p_ += n;
    return s;
}

WireReader WireReader::Sub(size_t n) {
    // The error lands on the parent, while the empty reader returned still reports ok(). A later
    // failure inside a sub-reader does not reach the parent either, so check both.
    if (remaining() < n) { Fail(WireError::Truncated); return WireReader(p_, 0); }
    WireReader r(p_, n);
    p_ += n;
    return r;
}

}  // namespace ft::wire

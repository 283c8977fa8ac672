// ByteIo.h -- little-endian writer and bounds-checked reader for the wire format.
//
// The reader never trusts a length: every read checks the remaining bytes and the limit for its
// kind, and the first failure sticks (later reads return defaults), so decoders can read a whole
// message and test `ok()` once.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ft::wire {

enum class WireError : uint8_t {
    None = 0,
    Truncated,        // fewer bytes than a field needs
    TooLong,          // a length over its limit
    BadUtf8,          // a string that is not valid UTF-8
    BadTag,           // an unknown value tag or message type
    BadBool,          // a bool byte other than 0 or 1
    TrailingBytes,    // a message body longer than its fields
    BadVarint,        // a length with more than 5 bytes or over 32 bits
};
const char* WireErrorName(WireError e);

bool IsValidUtf8(std::string_view s);

class WireWriter {
public:
    explicit WireWriter(std::vector<uint8_t>& out) : out_(out) {}
    void U8(uint8_t v) { out_.push_back(v); }
    void U16(uint16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void I32(int32_t v) { Raw(&v, 4); }
    void F32(float v) { Raw(&v, 4); }
    void VarU(uint32_t v) {
        while (v >= 0x80) { out_.push_back(uint8_t(v | 0x80)); v >>= 7; }
        out_.push_back(uint8_t(v));
    }
    void Str(std::string_view s) { VarU(uint32_t(s.size())); Raw(s.data(), s.size()); }
    void Blob(std::span<const uint8_t> b) { VarU(uint32_t(b.size())); Raw(b.data(), b.size()); }
    void Raw(const void* p, size_t n) {
        auto* b = static_cast<const uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }
    size_t size() const { return out_.size(); }
    std::vector<uint8_t>& buffer() { return out_; }

private:
    std::vector<uint8_t>& out_;  // appended to, never cleared
};

class WireReader {
public:
    WireReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    explicit WireReader(std::span<const uint8_t> s) : WireReader(s.data(), s.size()) {}

    bool ok() const { return error_ == WireError::None; }
    WireError error() const { return error_; }
    void Fail(WireError e) { if (ok()) error_ = e; p_ = end_; }
    size_t remaining() const { return size_t(end_ - p_); }
    bool atEnd() const { return p_ == end_; }

    uint8_t U8() { uint8_t v = 0; Raw(&v, 1); return v; }
    uint16_t U16() { uint16_t v = 0; Raw(&v, 2); return v; }
    uint32_t U32() { uint32_t v = 0; Raw(&v, 4); return v; }
    int32_t I32() { int32_t v = 0; Raw(&v, 4); return v; }
    float F32() { float v = 0; Raw(&v, 4); return v; }
    bool Bool() {
        uint8_t b = U8();
        if (b > 1) Fail(WireError::BadBool);
        return b == 1;
    }
    uint32_t VarU();
    // A length checked against `limit` and against the bytes left (each element at least
    // `minElementBytes` long), so a lying count cannot make the caller reserve memory.
    uint32_t Count(size_t limit, size_t minElementBytes = 1);
    std::string Str(size_t limit);
    std::span<const uint8_t> Blob(size_t limit);
    // A sub-reader over the next `n` bytes; the parent skips them.
    WireReader Sub(size_t n);

private:
    void Raw(void* out, size_t n) {
        if (size_t(end_ - p_) < n) { Fail(WireError::Truncated); return; }
        std::memcpy(out, p_, n);
        p_ += n;
    }
    const uint8_t* p_;
    const uint8_t* end_;
    WireError error_ = WireError::None;
};

}  // namespace ft::wire

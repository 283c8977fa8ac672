// NetStream.h -- the per-tick stream of one view: the owner writes values in order, every other
// client reads them back in the same order.
//
// Typed values (SendNext/ReceiveNext, Serialize) carry their type; the raw calls carry none and
// are for compact quantised state. Reading past the end yields nulls/zeros and sets `overrun`
// (logged once), never undefined behaviour.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/Value.h"
#include "net/wire/ByteIo.h"

namespace ft {

// Compact per-tick state leaves out what did not change. A value that changed goes out in this
// and the next kRepeats updates, so losing one update (the channel is unreliable) still gets it
// across, and every kKeyframeEvery-th update carries everything, for joiners and bad links.
class NetChange {
public:
    static constexpr uint8_t kRepeats = 2;
    static constexpr uint32_t kKeyframeEvery = 10;
    // Whether `value` (already quantised) goes into this update; remembers it when it does.
    bool Send(int64_t value, bool keyframe) {
        if (!known_ || value != last_) {
            known_ = true;
            last_ = value;
            repeats_ = kRepeats;
            return true;
        }
        if (repeats_ > 0) {
            --repeats_;
            return true;
        }
        return keyframe;
    }

private:
    int64_t last_ = 0;
    uint8_t repeats_ = 0;
    bool known_ = false;
};

class NetStream {
public:
    // A writing stream.
    NetStream();
    // A reading stream over `data` (copied).
    explicit NetStream(std::span<const uint8_t> data);

    bool isWriting() const { return writing_; }
    bool isReading() const { return !writing_; }

    void SendNext(const Value& v);
    Value ReceiveNext();
    // Writes `v` when writing; reads into `v` when reading (unchanged on a type mismatch).
    template <class T>
    void Serialize(T& v) {
        if (writing_) {
            SendNext(ValueTraits<T>::To(v));
        } else {
            Value x = ReceiveNext();
            ValueTraits<T>::From(x, v);
        }
    }

    void WriteU8(uint8_t v) { w_.U8(v); }
    void WriteU16(uint16_t v) { w_.U16(v); }
    void WriteVarU(uint32_t v) { w_.VarU(v); }
    // Zigzag: small magnitudes of either sign take one byte.
    void WriteVarI(int32_t v) { w_.VarU((uint32_t(v) << 1) ^ uint32_t(v >> 31)); }
    void WriteU32(uint32_t v) { w_.U32(v); }
    void WriteI32(int32_t v) { w_.I32(v); }
    void WriteF32(float v) { w_.F32(v); }
    uint8_t ReadU8() { return Check(r_.U8()); }
    uint16_t ReadU16() { return Check(r_.U16()); }
    uint32_t ReadVarU() { return Check(r_.VarU()); }
    int32_t ReadVarI() {
        uint32_t z = Check(r_.VarU());
        return int32_t((z >> 1) ^ (~(z & 1) + 1));
    }
    uint32_t ReadU32() { return Check(r_.U32()); }
    int32_t ReadI32() { return Check(r_.I32()); }
    float ReadF32() { return Check(r_.F32()); }

    bool hasMore() const { return !writing_ && r_.remaining() > 0; }
    bool overrun() const { return overrun_; }
    const std::vector<uint8_t>& bytes() const { return data_; }
    bool empty() const { return data_.empty(); }

private:
    template <class T>
    T Check(T v) {
        if (!r_.ok()) overrun_ = true;
        return v;
    }
    bool writing_;
    std::vector<uint8_t> data_;
    wire::WireWriter w_;
    wire::WireReader r_;
    bool overrun_ = false;
};

}  // namespace ft

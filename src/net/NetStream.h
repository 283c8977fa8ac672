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
    void WriteU32(uint32_t v) { w_.U32(v); }
    void WriteI32(int32_t v) { w_.I32(v); }
    void WriteF32(float v) { w_.F32(v); }
    uint8_t ReadU8() { return Check(r_.U8()); }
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

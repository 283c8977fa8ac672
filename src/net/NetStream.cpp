// NetStream.cpp -- value writes and checked reads of a view's per-tick data.
#include "net/NetStream.h"

#include "net/wire/WireValue.h"

namespace ft {

NetStream::NetStream() : writing_(true), w_(data_), r_(nullptr, 0) {}

NetStream::NetStream(std::span<const uint8_t> data)
    : writing_(false), data_(data.begin(), data.end()), w_(data_), r_(data_.data(), data_.size()) {}

void NetStream::SendNext(const Value& v) {
    if (writing_) wire::PutValue(w_, v);
}

Value NetStream::ReceiveNext() {
    if (writing_ || !r_.ok()) {
        overrun_ = true;
        return {};
    }
    Value v = wire::GetValue(r_);
    if (!r_.ok()) overrun_ = true;
    return v;
}

}  // namespace ft

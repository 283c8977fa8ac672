// CallSplice.h -- relaying a call without building it: the service checks an RpcCall body
// exactly as the decoder would and splices the event it relays from the same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "net/wire/ByteIo.h"
#include "net/wire/Messages.h"

namespace ft::wire {

// The type byte of message T: its index in the Message variant.
template <class T, class V> struct MessageIndex;
template <class T, class... Ts> struct MessageIndex<T, std::variant<Ts...>> {
    static constexpr size_t value = [] {
        size_t i = 0;
        bool hit = false;
        ((hit = hit || std::is_same_v<T, Ts>, i += hit ? 0 : 1), ...);
        return i;
    }();
};
template <class T> inline constexpr uint8_t kMessageType = uint8_t(MessageIndex<T, Message>::value);

inline constexpr uint8_t kRpcCallType = kMessageType<RpcCall>;
inline constexpr uint8_t kRpcEventType = kMessageType<RpcEvent>;

struct RpcCallView {
    int32_t viewId = 0;
    WireTarget target = WireTarget::All;
    std::string_view method;
    std::span<const uint8_t> methodAndArgs;  // the body after the target byte
};

// Checks one RpcCall body (what follows its type and length) as DecodeMessage would, allocating
// nothing. On failure returns the error DecodeMessage reports for the same bytes.
WireError PeekRpcCall(std::span<const uint8_t> body, RpcCallView& out);

// Appends the framed RpcEvent that relays `call` from `senderActor`, byte for byte what
// EncodeMessage makes of the decoded call.
void AppendRpcEvent(std::vector<uint8_t>& out, int32_t senderActor, uint32_t serverTimeMs, const RpcCallView& call);

}  // namespace ft::wire

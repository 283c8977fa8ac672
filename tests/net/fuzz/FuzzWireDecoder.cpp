// FuzzWireDecoder.cpp -- libFuzzer target: any bytes decode or fail cleanly, and whatever decodes
// re-encodes to bytes that decode to the same encoding.
#include <cstdlib>
#include <vector>

#include "net/wire/Messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ft::wire;
    std::vector<Message> first;
    DecodeBatch(std::span(data, size), first);
    if (first.empty()) return 0;
    std::vector<uint8_t> once;
    for (auto& m : first) EncodeMessage(m, once);
    std::vector<Message> second;
    if (!DecodeBatch(once, second).ok() || second.size() != first.size()) std::abort();
    std::vector<uint8_t> twice;
    for (auto& m : second) EncodeMessage(m, twice);
    if (once != twice) std::abort();
    return 0;
}

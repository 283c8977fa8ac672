// CallSpliceTest.cpp -- the service's in-place call check agrees with the decoder, and its splice with the encoder.
#include <gtest/gtest.h>

#include <random>

#include "net/wire/CallSplice.h"

namespace ft::test {
namespace {

using namespace ft::wire;

// The frame comes off again by reading the type byte and the length; the last len bytes are then
// the body, however many bytes the length itself took.
std::vector<uint8_t> Body(const RpcCall& c) {
    std::vector<uint8_t> framed;
    EncodeMessage(c, framed);
    WireReader r(framed);
    r.U8();
    uint32_t len = r.VarU();
    return std::vector<uint8_t>(framed.end() - len, framed.end());
}

// The length is computed from the body as given, so a damaged body still sits in a matching frame
// and an error comes from its content. out is written only when decoding succeeds.
WireError Decoded(std::span<const uint8_t> body, RpcCall* out = nullptr) {
    std::vector<uint8_t> framed{kRpcCallType};
    WireWriter w(framed);
    w.VarU(uint32_t(body.size()));
    framed.insert(framed.end(), body.begin(), body.end());
    WireReader r(framed);
    Message m;
    if (!DecodeMessage(r, m)) return r.error();
    if (out) *out = std::get<RpcCall>(m);
    return WireError::None;
}

// Decoded writes kRpcCallType by hand as the frame's first byte. A message inserted ahead of it in
// the list would shift the number, and this stops the build.
static_assert(kRpcCallType == 25 && kRpcEventType == 26 && kMessageType<Hello> == 0, "type bytes follow the message list");

TEST(CallSplice, SplicedEventIsWhatTheEncoderMakes) {
    RpcCall call{1001, WireTarget::OthersBuffered, "Hit",
                 {Value(int32_t(5)), Value(std::string(300, 'x')), Value(PlayerRef{3}), Value(true), Value(Vector3{1, 2, 3}),
                  Value(Quaternion{0, 0, 0, 1}), Value(uint8_t(7)), Value(1.5f), Value()}};
    auto body = Body(call);
    RpcCallView view;
    ASSERT_EQ(PeekRpcCall(body, view), WireError::None);
    EXPECT_EQ(view.viewId, 1001);
    EXPECT_EQ(view.target, WireTarget::OthersBuffered);
    EXPECT_EQ(view.method, "Hit");
    // The splice works from the view, the encoder from the original call, so equal bytes mean that
    // frame, fields and arguments all match.
    std::vector<uint8_t> spliced, encoded;
    AppendRpcEvent(spliced, 4, 123456, view);
    EncodeMessage(RpcEvent{4, 123456, call.viewId, call.method, call.args}, encoded);
    EXPECT_EQ(spliced, encoded);
}

// Every cut and every single-byte change of valid bodies: the check and the decoder agree on
// whether it is valid and on the error.
TEST(CallSplice, CheckAgreesWithTheDecoderOnDamagedBodies) {
    std::vector<RpcCall> seeds{
        {1, WireTarget::All, "Mark", {Value(std::string("héllo"))}},
        {2001, WireTarget::MasterClient, "Shot", {Value(int32_t(-1)), Value(false), Value(Vector3{0, 1, 0})}},
        {7, WireTarget::Others, "", {}},
    };
    // The fixed seed keeps the cases the same from run to run, so the number in checked finds a
    // failing one again.
    std::mt19937 rng(5);
    int checked = 0;
    for (auto& seed : seeds) {
        auto body = Body(seed);
        std::vector<std::vector<uint8_t>> cases;
        // Takes each prefix from empty to whole, then the whole body with a stray zero behind it:
        // a 10-byte body gives lengths 0 to 10, then 11.
        for (size_t cut = 0; cut <= body.size() + 1; ++cut) {
            auto b = body;
            b.resize(std::min(cut, body.size()));
            if (cut > body.size()) b.push_back(0);
            cases.push_back(b);
        }
        for (size_t i = 0; i < body.size(); ++i)
            for (uint8_t v : {uint8_t(0x00), uint8_t(0x01), uint8_t(0x02), uint8_t(0x7F), uint8_t(0x80), uint8_t(0xC0), uint8_t(0xFF),
                              uint8_t(rng())}) {
                auto b = body;
                b[i] = v;
                cases.push_back(b);
            }
        for (auto& b : cases) {
            RpcCallView view;
            RpcCall decoded;
            WireError peek = PeekRpcCall(b, view);
            WireError dec = Decoded(b, &decoded);
            ASSERT_EQ(peek, dec) << "case " << checked;
            if (dec == WireError::None) {
                EXPECT_EQ(view.viewId, decoded.viewId);
                EXPECT_EQ(view.method, decoded.method);
            }
            ++checked;
        }
    }
}

}  // namespace
}  // namespace ft::test

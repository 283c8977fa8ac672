// NetRawClient.h -- a bare protocol client for service tests: sends messages as written and
// collects what comes back, with no client logic in between (it can send what NetClient never would).
//
// Header-only so that test_support need not link the wire codec; the test program links net_wire.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/wire/LoopbackNetwork.h"
#include "net/wire/Messages.h"

namespace ft::test {

class NetRawClient {
public:
    NetRawClient(wire::LoopbackNetwork& net, const wire::LinkConditions& link = {})
        : transport_(net.Connect(link)), peer_(net.lastPeer()) {}

    uint32_t peer() const { return peer_; }
    bool connected() const { return transport_->connected(); }
    bool disconnected() const { return disconnected_; }

    void Send(const wire::Message& m, wire::Channel ch = wire::Channel::Reliable) {
        std::vector<uint8_t> bytes;
        wire::EncodeMessage(m, bytes);
        SendRaw(bytes, ch);
    }
    // Several messages in one datagram, as a client batches them.
    void SendBatch(const std::vector<wire::Message>& ms, wire::Channel ch = wire::Channel::Reliable) {
        std::vector<uint8_t> bytes;
        for (auto& m : ms) wire::EncodeMessage(m, bytes);
        SendRaw(bytes, ch);
    }
    void SendRaw(std::span<const uint8_t> bytes, wire::Channel ch = wire::Channel::Reliable) {
        transport_->Send(uint8_t(ch), bytes);
    }
    void Disconnect() { transport_->Disconnect(); }

    // Moves everything that has arrived into the inbox.
    void Poll() {
        transport_->Poll([&](const wire::TransportEvent& ev) {
            if (ev.kind == wire::TransportEvent::Kind::Disconnected) disconnected_ = true;
            if (ev.kind != wire::TransportEvent::Kind::Received) return;
            auto res = wire::DecodeBatch(ev.data, inbox);
            EXPECT_TRUE(res.ok()) << "the service sent a malformed datagram: " << wire::WireErrorName(res.error);
        });
    }

    template <class T>
    std::vector<T> All() const {
        std::vector<T> out;
        for (auto& m : inbox)
            if (auto* t = std::get_if<T>(&m)) out.push_back(*t);
        return out;
    }
    template <class T>
    std::optional<T> Last() const {
        for (auto it = inbox.rbegin(); it != inbox.rend(); ++it)
            if (auto* t = std::get_if<T>(&*it)) return *t;
        return std::nullopt;
    }
    template <class T>
    size_t Count() const { return All<T>().size(); }
    // Names of the inbox's messages in arrival order, for order assertions.
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (auto& m : inbox) out.push_back(wire::MessageName(m));
        return out;
    }
    void Clear() { inbox.clear(); }

    std::vector<wire::Message> inbox;

private:
    std::unique_ptr<wire::ClientTransport> transport_;
    uint32_t peer_;
    bool disconnected_ = false;
};

}  // namespace ft::test

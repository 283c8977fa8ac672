// Transport.h -- the datagram transports the client and the service run over (UDP or in-process).
//
// Two channels: 0 reliable and ordered, 1 unreliable and sequenced (late packets dropped).
// Buffers passed to Send are copied before it returns; spans handed to a poll handler are valid
// only during the call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace ft::wire {

struct TransportEvent {
    enum class Kind { Connected, Received, Disconnected };
    Kind kind = Kind::Received;
    uint32_t peer = 0;        // the service's handle of the remote end (0 on the client side)
    uint8_t channel = 0;
    std::span<const uint8_t> data;
    // Disconnected: the other end closed on purpose (not a timeout or a lost link).
    bool graceful = false;
    // Disconnected: why, when the transport knows better than "no answer" (valid during the call).
    std::string_view reason;
};

using TransportHandler = std::function<void(const TransportEvent&)>;

// What crossed the socket, for the service's stats line.
struct TransportCounters {
    uint64_t datagramsIn = 0, datagramsOut = 0;
    uint64_t retransmits = 0;
    uint64_t malformed = 0;  // datagrams dropped unread
    uint64_t stray = 0;      // for no open connection
    // The per-source limits: Connects over a handshake budget (not answered), connects refused
    // for their address or network, silent new connections closed for newer ones, early reliable
    // parts not held.
    uint64_t handshakesDropped = 0, refusedSource = 0, freshEvicted = 0, earlyRefused = 0;
    // Sealed datagrams that did not open, that were replayed, and connections moved to a new
    // address by an authentic datagram.
    uint64_t unauthenticated = 0, replayed = 0, migrations = 0;
};

// The service's end: many peers.
class ServerTransport {
public:
    virtual ~ServerTransport() = default;
    // Delivers every pending event to `handler`, waiting up to `waitMs` for the first one.
    virtual void Poll(int waitMs, const TransportHandler& handler) = 0;
    virtual void Send(uint32_t peer, uint8_t channel, std::span<const uint8_t> data) = 0;
    // Closes the connection after queued data is sent; a Disconnected event follows.
    virtual void Disconnect(uint32_t peer) = 0;
    // Pushes queued datagrams onto the wire now.
    virtual void Flush() {}
    virtual uint16_t port() const { return 0; }
    // Reliable bytes handed to Send for this peer that it has not yet acknowledged (UDP) or
    // taken (in-process): what a peer that stops reading makes the service hold.
    virtual size_t QueuedBytes(uint32_t peer) const { (void)peer; return 0; }
    virtual TransportCounters counters() const { return {}; }
};

// A client's end: one connection to the service.
class ClientTransport {
public:
    virtual ~ClientTransport() = default;
    virtual void Poll(const TransportHandler& handler) = 0;
    // False when not connected (the data is dropped).
    virtual bool Send(uint8_t channel, std::span<const uint8_t> data) = 0;
    virtual void Disconnect() = 0;
    virtual void Flush() {}
    virtual bool connected() const = 0;
    // After a change of network (Wi-Fi to mobile data): carries on from a new local socket, the
    // connection kept. False when the transport cannot (or the socket cannot be opened).
    virtual bool Rebind(std::string* error) {
        (void)error;
        return false;
    }
};

}  // namespace ft::wire

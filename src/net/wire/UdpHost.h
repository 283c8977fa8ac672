// UdpHost.h -- one UDP socket carrying many connections: the service's (accepting) or a client's.
//
// Datagrams are read and written in batches (recvmmsg / sendmmsg). A connection is opened by a
// three-way handshake whose middle step is a stateless cookie, so a forged source address gets
// no state and no more bytes back than it sent. The handshake also agrees on session keys
// (UdpCrypto.h): every later datagram is sealed, and one that does not open is dropped. An
// accepting host knows a connection by its session, so a client whose address changes (a phone
// moving to another network) carries on: its first authentic datagram from the new address moves
// the connection there. Events are handed out during Service(); a Received span is valid only
// during the handler call. Not thread-safe.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/wire/AddressTable.h"
#include "net/wire/Transport.h"
#include "net/wire/UdpCrypto.h"
#include "net/wire/UdpConnection.h"

namespace ft::wire {

// What one source may take of an accepting host, so that one machine (or one network) cannot hold
// every slot, the memory or the thread. 0 turns a limit off.
struct UdpLimits {
    size_t connectionsPerAddress = 32;   // one IP address (a household or a small NAT)
    size_t connectionsPerPrefix = 128;   // one /24 of IPv4 or /64 of IPv6
    // Connections that have not delivered their first message (the service's hello) share this
    // pool; when it is full the oldest of them is closed, so slots cannot be held by silence.
    size_t freshConnections = 512;
    // Handshake datagrams (Connect) answered, per IP address and in all; past the bucket a
    // Connect is dropped unanswered and counted, before any hashing or reply.
    double handshakesPerSecondPerAddress = 20;
    double handshakeBurstPerAddress = 40;
    // The one for all counts only Connects without a valid cookie (a forged source cannot bring
    // one back), so a client that got its challenge is not held up by a flood from elsewhere.
    double handshakesPerSecond = 20000;
    double handshakeBurst = 20000;
    // Reliable bytes held out of order (ahead of a missing part), per connection and in all.
    size_t heldBytesPerConnection = 256 * 1024;
    size_t heldBytes = 64 * 1024 * 1024;
};

struct UdpHostOptions {
    bool accept = false;          // take connections (the service)
    size_t maxConnections = 64;   // accepted ones beyond this are refused
    UdpLimits limits;             // for accepted connections
    UdpTiming timing;
    uint32_t connectTimeoutMs = 5000;
    uint32_t closeTimeoutMs = 3000;  // a graceful close waits this long for queued data
    int socketBufferBytes = 4 << 20;
    // The service's long-term key (an accepting host): a key for this run alone when unset.
    std::optional<UdpKeyPair> identity;
    // Milliseconds, monotonic; the steady clock unless set (tests judge timeouts on their own).
    std::function<uint64_t()> clock;
};

struct UdpHostStats {
    uint64_t datagramsIn = 0, datagramsOut = 0;
    uint64_t bytesIn = 0, bytesOut = 0;
    uint64_t malformed = 0;      // datagrams dropped unread
    uint64_t stray = 0;          // well-formed, for no open connection
    uint64_t violations = 0;     // connections closed for breaking the protocol
    uint64_t retransmits = 0;
    uint64_t sendErrors = 0;
    // Refusals of the per-source limits.
    uint64_t handshakesDropped = 0;   // Connects over a handshake budget, not answered
    uint64_t refusedPerAddress = 0;   // connects refused: the address or its prefix holds its share
    uint64_t freshEvicted = 0;        // silent new connections closed to make room for newer ones
    uint64_t earlyRefused = 0;        // early reliable parts not held (over a held-bytes limit)
    // Sealed datagrams.
    uint64_t unauthenticated = 0;  // did not open: tampered, truncated, forged or under another key
    uint64_t replayed = 0;         // opened before, or older than the replay window
    uint64_t migrations = 0;       // connections moved to a new address by an authentic datagram
};

// "1.2.3.4:5" for an IPv4 peer, "[2001:db8::1]:5" for an IPv6 one.
std::string FormatAddress(const sockaddr_in6& a);

class UdpHost {
public:
    // Binds `host:port` (port 0: ephemeral). An IPv4 address binds an IPv4 socket; "::" binds
    // both families (IPv4 peers appear as ::ffff:a.b.c.d); "" or "*" is "::" where the machine
    // has IPv6 and 0.0.0.0 where it has not. Null, with the reason in `error`, on failure.
    static std::unique_ptr<UdpHost> Bind(const std::string& host, uint16_t port, const UdpHostOptions& options,
                                         std::string* error);
    ~UdpHost();

    // Starts a connection (Connected or Disconnected follows); 0 when `host` does not resolve
    // or is IPv6 and this socket IPv4 alone. `pinned`: the service must prove it holds this key,
    // else the connection fails (Disconnected with the reason); unset, any key is taken and
    // ServiceKey tells which.
    uint32_t Connect(const std::string& host, uint16_t port, std::string* error = nullptr,
                     const std::optional<UdpKey>& pinned = std::nullopt);
    // `to` is IPv6, an IPv4 peer as ::ffff:a.b.c.d.
    uint32_t Connect(const sockaddr_in6& to, const std::optional<UdpKey>& pinned = std::nullopt);
    // False when the connection is unknown, not yet open, or the message too large.
    bool Send(uint32_t conn, uint8_t channel, std::span<const uint8_t> data);
    // Closes after queued reliable data is acknowledged (or closeTimeoutMs); Disconnected follows
    // with graceful = false. `now`: closes at once, tells the other end, and no event follows.
    void Close(uint32_t conn, bool graceful, bool now = false);

    // Reads what is waiting (waiting up to `waitMs` for the first datagram), runs the timers, and
    // hands out the events.
    void Service(int waitMs, const TransportHandler& handler);
    // Sends everything due on every connection.
    void Flush();

    size_t QueuedBytes(uint32_t conn) const;
    bool IsOpen(uint32_t conn) const;
    // The key the service of an open outgoing connection proved it holds.
    std::optional<UdpKey> ServiceKey(uint32_t conn) const;
    // An accepting host's long-term public key: what clients pin.
    const UdpKey& publicKey() const { return identity_.publicKey; }
    // Moves to a new socket on a new ephemeral port, keeping every connection (what a network
    // change does to a client; its next datagram tells the service). False, unchanged, on failure.
    bool Rebind(std::string* error = nullptr);
    uint16_t port() const { return port_; }
    bool ipv6() const { return family_ == AF_INET6; }
    size_t connectionCount() const { return conns_.size(); }
    const UdpHostStats& stats() const { return stats_; }

private:
    struct Conn;
    // Many connections may share an address (a client host with many connections to one
    // service): they are told apart by the nonce while connecting and the session once open.
    UdpHost(int fd, int family, uint16_t port, const UdpHostOptions& options);
    uint64_t Now() const;
    Conn* Find(uint32_t id) const;
    void MarkDirty(Conn& c);
    // `d` is opened in place.
    void HandleDatagram(const sockaddr_in6& from, std::span<uint8_t> d, const TransportHandler& handler);
    void HandleConnect(const sockaddr_in6& from, std::span<const uint8_t> d, const TransportHandler& handler);
    void RunTimers(uint64_t now, const TransportHandler& handler);
    void Malformed(const sockaddr_in6& from, const char* why);
    void Unauthenticated(const sockaddr_in6& from, const char* why);
    void LogDropped(const sockaddr_in6& from, const char* why);
    void HandleAccept(Conn& c, const sockaddr_in6& from, std::span<const uint8_t> d, const TransportHandler& handler);
    // A datagram that authenticated under `c` came from another address.
    void Migrate(Conn& c, const sockaddr_in6& to);
    void Stray(const sockaddr_in6& from);
    // Forgets the connection; Drop also tells the handler.
    void Kill(Conn& c);
    // The timer pass walks timers_ and looks only at connections whose wake time has come.
    void Track(Conn& c);
    void Rewake(Conn& c);
    void Drop(Conn& c, bool graceful, const TransportHandler& handler);
    void Reap();
    void SendConnect(Conn& c);
    void SendClose(Conn& c, bool graceful);
    void SendRaw(const sockaddr_in6& to, std::span<const uint8_t> bytes);
    // A datagram of `bytes` bytes in the batch to `to`, to be written in place; null when too large.
    uint8_t* Reserve(const sockaddr_in6& to, size_t bytes);
    // Seals `body` (what follows the session) under the connection's send key, with its next counter.
    void SendSealed(Conn& c, uint8_t type, std::span<const uint8_t> body);
    void SendBatch();
    uint32_t Cookie(const sockaddr_in6& from, uint32_t nonce, uint64_t epoch) const;
    void FlushConn(Conn& c, uint64_t now);
    // IPv4 peers keep their address and port as the key; IPv6 ones are folded with a secret, and
    // a look-up checks the whole address, so no peer can pick an address that poses as another.
    uint64_t AddressKey(const sockaddr_in6& a) const;
    Conn* Lookup(const AddressTable<Conn>& table, const sockaddr_in6& from, uint32_t id) const;
    // The address without the port, and its /24 (IPv4) or /64 (IPv6), for the per-source limits.
    uint64_t HostKey(const sockaddr_in6& a) const;
    uint64_t PrefixKey(const sockaddr_in6& a) const;
    // `inAll`: the Connect also spends from the budget for all addresses.
    bool HandshakeAllowed(const sockaddr_in6& from, uint64_t now, bool inAll);
    void Unfresh(Conn& c);
    void EvictOldestFresh(const TransportHandler& handler);

    int fd_;
    int family_;  // of the socket: AF_INET or AF_INET6
    uint16_t port_;
    UdpHostOptions options_;
    UdpHostStats stats_;
    sockaddr_in6 bindAddress_{};  // what the socket was bound to, the port 0 (for Rebind)
    UdpKeyPair identity_;
    uint64_t secret_[2];
    uint32_t nextId_ = 1;
    std::unordered_map<uint32_t, std::unique_ptr<Conn>> conns_;
    // Only live connections: Kill takes a connection out of both before it is erased. Many
    // connections may share an address (a client host with many connections to one service):
    // they are told apart by the nonce while connecting and the session once open.
    AddressTable<Conn> byNonce_, bySession_;
    size_t accepted_ = 0;
    // An accepting host's sessions are unique, so a datagram from an unknown address can find its
    // connection (to move it there once it authenticates).
    std::unordered_map<uint32_t, Conn*> sessions_;
    struct Bucket {
        double tokens;
        uint64_t lastMs;
    };
    std::vector<Bucket> handshakeBuckets_;  // by a keyed hash of HostKey
    Bucket allHandshakes_{0, 0};
    uint64_t nextBucketSweepMs_ = 0;
    std::unordered_map<uint64_t, uint32_t> perHost_, perPrefix_;  // accepted connections
    size_t fresh_ = 0;
    std::deque<uint32_t> freshOrder_;  // oldest first; ids no longer fresh are skipped
    size_t heldBytes_ = 0;  // over every connection
    std::vector<Conn*> dirty_;        // Reap takes the dead out
    std::vector<uint32_t> dead_;      // killed, erased after the current pass
    std::vector<uint32_t> expired_;   // scratch of RunTimers
    struct Timer {
        uint64_t wakeMs;  // nothing of the connection's is due before this
        Conn* conn;
    };
    std::vector<Timer> timers_;       // every connection not dead, in no order
    uint64_t nextTimersMs_ = 0;
    uint64_t nextMalformedLogMs_ = 0, malformedUnlogged_ = 0;
    std::vector<uint8_t> scratch_;
    std::vector<uint8_t> flushScratch_;  // every connection's datagrams are built here
    // datagrams waiting for one sendmmsg
    std::vector<uint8_t> sendArena_;
    std::vector<size_t> sendLen_;
    std::vector<sockaddr_in6> sendTo_;
    std::vector<sockaddr_in> sendTo4_;  // the same, for an IPv4 socket
    size_t sendCount_ = 0;
    std::vector<uint8_t> recvArena_;
};

}  // namespace ft::wire

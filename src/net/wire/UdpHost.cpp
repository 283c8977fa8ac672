// UdpHost.cpp -- sockets, the handshake, timers and batched reads and writes.
#include "net/wire/UdpHost.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "engine/core/Log.h"
#include "net/wire/SecureRandom.h"

#include <sodium.h>

namespace ft::wire {

namespace {

using namespace udp;

constexpr size_t kBatch = 64;
constexpr size_t kRecvSlot = 2048;
// One Service() reads at most this many batches, and for this long: a full 4 MiB buffer of
// small datagrams, and the longest output waits behind input.
constexpr int kMaxReadRounds = 256;
constexpr uint64_t kReadBudgetMs = 4;
// Connect: magic, type, version, nonce, cookie, ack delay, echoed time, the client's ephemeral
// key, the ciphers it offers, then zeros: padded, so no reply outweighs its request.
constexpr size_t kConnectKeyAt = 16;
constexpr size_t kConnectOfferAt = kConnectKeyAt + kUdpKeyBytes;
constexpr size_t kConnectOldBytes = 16;  // what every version has: enough to answer another one
// Accept: magic, type, nonce, session, ack delay, the service's ephemeral and long-term keys, the
// cipher, tag.
constexpr size_t kAcceptKeysAt = 12;
constexpr size_t kAcceptCipherAt = kAcceptKeysAt + 2 * kUdpKeyBytes;
constexpr size_t kAcceptBytes = kAcceptCipherAt + 1 + kUdpTagBytes;
// Data and Close: magic, type, session, counter in the clear (authenticated), then sealed.
constexpr size_t kSealedHeader = 6 + kUdpCounterBytes;
constexpr uint32_t kConnectRetryMs = 250;
constexpr uint32_t kTimerStepMs = 10;
constexpr uint64_t kCookieEpochMs = 10000;
constexpr uint8_t kRefuseFull = 1;
constexpr uint8_t kRefuseVersion = 2;
constexpr uint8_t kRefuseSource = 3;  // the sender's address or network holds its share


// SipHash-2-4 of two words: the cookie must not be predictable from cookies an attacker has seen.
uint64_t Rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
uint64_t SipHash(const uint64_t key[2], uint64_t m0, uint64_t m1) {
    uint64_t v0 = 0x736f6d6570736575ULL ^ key[0], v1 = 0x646f72616e646f6dULL ^ key[1];
    uint64_t v2 = 0x6c7967656e657261ULL ^ key[0], v3 = 0x7465646279746573ULL ^ key[1];
    auto round = [&] {
        v0 += v1; v1 = Rotl(v1, 13); v1 ^= v0; v0 = Rotl(v0, 32);
        v2 += v3; v3 = Rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = Rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = Rotl(v1, 17); v1 ^= v2; v2 = Rotl(v2, 32);
    };
    // The third word is SipHash's closing length block: the message is two 8-byte words, so the
    // length 16 goes in the top byte.
    for (uint64_t m : {m0, m1, uint64_t(16) << 56}) {
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    }
    v2 ^= 0xff;
    for (int i = 0; i < 4; ++i) round();
    return v0 ^ v1 ^ v2 ^ v3;
}

bool IsMapped(const in6_addr& a) { return IN6_IS_ADDR_V4MAPPED(&a); }

uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32; }

sockaddr_in6 Mapped(const sockaddr_in& v4) {
    sockaddr_in6 out{};
    out.sin6_family = AF_INET6;
    out.sin6_port = v4.sin_port;
    out.sin6_addr.s6_addr[10] = 0xff;
    out.sin6_addr.s6_addr[11] = 0xff;
    std::memcpy(&out.sin6_addr.s6_addr[12], &v4.sin_addr, 4);
    return out;
}

sockaddr_in Unmapped(const sockaddr_in6& a) {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = a.sin6_port;
    std::memcpy(&out.sin_addr, &a.sin6_addr.s6_addr[12], 4);
    return out;
}

// Dual stack for "::" (IPv4 peers too, whatever net.ipv6.bindv6only says) and buffers sized for
// one socket that carries every connection: a few milliseconds of stall at the default size
// overflow it. The kernel caps the request at net.core.rmem_max / wmem_max.
void PrepareSocket(int fd, int family, int bufferBytes) {
    if (family == AF_INET6) {
        int v6only = 0;
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
    }
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
}

// The port the kernel chose (for port 0) or was given.
uint16_t BoundPort(int fd, int family) {
    if (family == AF_INET) {
        sockaddr_in v4{};
        socklen_t len = sizeof v4;
        getsockname(fd, reinterpret_cast<sockaddr*>(&v4), &len);
        return ntohs(v4.sin_port);
    }
    sockaddr_in6 v6{};
    socklen_t len = sizeof v6;
    getsockname(fd, reinterpret_cast<sockaddr*>(&v6), &len);
    return ntohs(v6.sin6_port);
}

int BindSocket(int fd, int family, const sockaddr_in6& addr) {
    if (family == AF_INET) {
        sockaddr_in v4 = Unmapped(addr);
        return bind(fd, reinterpret_cast<const sockaddr*>(&v4), sizeof v4);
    }
    return bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
}

bool SameAddress(const sockaddr_in6& a, const sockaddr_in6& b) {
    return a.sin6_port == b.sin6_port && std::memcmp(&a.sin6_addr, &b.sin6_addr, sizeof a.sin6_addr) == 0 &&
           (IsMapped(a.sin6_addr) || a.sin6_scope_id == b.sin6_scope_id);
}

// Literals first; a name takes its first IPv4 address, else its first IPv6 one, so a name with
// both reaches a service bound to IPv4 alone.
bool Resolve(const std::string& host, uint16_t port, sockaddr_in6& out) {
    std::memset(&out, 0, sizeof out);
    out.sin6_family = AF_INET6;
    out.sin6_port = htons(port);
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
        out = Mapped(v4);
        return true;
    }
    std::string literal = host;
    if (literal.size() > 2 && literal.front() == '[' && literal.back() == ']') literal = literal.substr(1, literal.size() - 2);
    addrinfo hints{}, *res = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    if (getaddrinfo(literal.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
    const addrinfo* pick = nullptr;
    for (const addrinfo* r = res; r; r = r->ai_next)
        if (r->ai_family == AF_INET && !pick) pick = r;
    for (const addrinfo* r = res; r && !pick; r = r->ai_next)
        if (r->ai_family == AF_INET6) pick = r;
    if (pick && pick->ai_family == AF_INET) {
        v4.sin_addr = reinterpret_cast<const sockaddr_in*>(pick->ai_addr)->sin_addr;
        out = Mapped(v4);
    } else if (pick) {
        const auto* a6 = reinterpret_cast<const sockaddr_in6*>(pick->ai_addr);
        out.sin6_addr = a6->sin6_addr;
        out.sin6_scope_id = a6->sin6_scope_id;
    }
    freeaddrinfo(res);
    return pick != nullptr;
}

}  // namespace

std::string FormatAddress(const sockaddr_in6& a) {
    char text[INET6_ADDRSTRLEN] = {};
    if (IsMapped(a.sin6_addr)) {
        sockaddr_in v4 = Unmapped(a);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        return fmt::format("{}:{}", text, ntohs(a.sin6_port));
    }
    inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    return fmt::format("[{}]:{}", text, ntohs(a.sin6_port));
}

struct UdpHost::Conn {
    enum class State { Connecting, Open, Closing, Dead };
    uint32_t id = 0;
    sockaddr_in6 addr{};
    State state = State::Connecting;
    bool outgoing = false;
    bool dirty = false;
    bool closeGraceful = false;
    uint32_t nonce = 0;
    uint32_t cookie = 0;
    uint64_t startedMs = 0, lastConnectMs = 0, closeDeadlineMs = 0;
    uint64_t firstCookieMs = 0;   // the first Connect with the current cookie: the handshake's round trip
    uint32_t handshakeRttMs = 0;  // the shortest measured, 0 while none
    uint16_t challengeTime = 0;   // echoed to the service, so it measures the round trip too
    size_t timerSlot = 0;  // in timers_
    // Accepted connections: the per-source counts they are in, whether they have yet to deliver
    // a message, and the held bytes the host has counted for them.
    uint64_t hostKey = 0, prefixKey = 0;
    bool fresh = false;
    size_t heldCounted = 0;
    std::optional<UdpConnection> link;
    // Keys. An outgoing connection keeps its ephemeral pair until the Accept, and the service's
    // key it proved; an accepted one keeps its Accept, said again to a repeated Connect.
    UdpKeyPair ephemeral;
    std::optional<UdpKey> pinned;
    UdpKey serviceKey{};
    UdpSealer sealer, opener;  // this end's direction, the peer's
    uint64_t sendCounter = 1;  // 0 is the Accept's
    ReplayWindow replay;
    std::vector<uint8_t> accept;
    std::string closeReason;  // told with Disconnected
};

std::unique_ptr<UdpHost> UdpHost::Bind(const std::string& host, uint16_t port, const UdpHostOptions& options,
                                       std::string* error) {
    sockaddr_in6 addr;
    const bool any = host.empty() || host == "*";
    if (any) {
        addr = {};
        addr.sin6_family = AF_INET6;
        addr.sin6_port = htons(port);
        addr.sin6_addr = in6addr_any;
    } else if (!Resolve(host, port, addr)) {
        if (error) *error = "cannot resolve bind address '" + host + "'";
        return nullptr;
    }
    int family = IsMapped(addr.sin6_addr) ? AF_INET : AF_INET6;
    int fd = socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 && any) {  // a kernel without IPv6
        family = AF_INET;
        addr = Mapped(sockaddr_in{AF_INET, htons(port), {htonl(INADDR_ANY)}, {}});
        fd = socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    }
    if (fd < 0) {
        if (error) *error = std::string("cannot open a UDP socket") + (family == AF_INET6 ? " for IPv6: " : ": ") + std::strerror(errno);
        return nullptr;
    }
    int bytes = options.socketBufferBytes;
    PrepareSocket(fd, family, bytes);
    if (options.accept) {
        // The kernel reports twice what it grants. Past net.core.rmem_max only a privileged
        // process gets more; a service told to use more than it got says so once.
        int granted = 0;
        socklen_t len = sizeof granted;
        getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &len);
        if (granted / 2 < bytes) {
            setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes);
            getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &len);
            if (granted / 2 < bytes)
                Log::Warning("varnet transport: the socket's receive buffer is {} KiB, not the {} KiB asked for "
                             "(raise net.core.rmem_max); a burst of datagrams may overflow it",
                             granted / 2 / 1024, bytes / 1024);
        }
    }
    if (BindSocket(fd, family, addr) != 0) {
        if (error) *error = "cannot bind " + (any ? std::string("*") : host) + ":" + std::to_string(port) +
                            " (in use, or not an address of this machine)";
        close(fd);
        return nullptr;
    }
    auto h = std::unique_ptr<UdpHost>(new UdpHost(fd, family, BoundPort(fd, family), options));
    h->bindAddress_ = addr;
    h->bindAddress_.sin6_port = 0;
    return h;
}

bool UdpHost::Rebind(std::string* error) {
    SendBatch();
    int fd = socket(family_, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = std::string("cannot open a UDP socket: ") + std::strerror(errno);
        return false;
    }
    PrepareSocket(fd, family_, options_.socketBufferBytes);
    if (BindSocket(fd, family_, bindAddress_) != 0) {
        if (error) *error = std::string("cannot bind a new socket: ") + std::strerror(errno);
        close(fd);
        return false;
    }
    port_ = BoundPort(fd, family_);
    close(fd_);
    fd_ = fd;
    return true;
}

UdpHost::UdpHost(int fd, int family, uint16_t port, const UdpHostOptions& options)
    : fd_(fd), family_(family), port_(port), options_(options) {
    SecureRandomBytes(secret_, sizeof secret_);
    if (options_.accept) identity_ = options_.identity ? *options_.identity : UdpKeyPair::Generate();
    options_.identity.reset();  // one copy of the secret is enough
    byNonce_ = AddressTable<Conn>(SecureRandom64());
    bySession_ = AddressTable<Conn>(SecureRandom64());
    allHandshakes_ = {options_.limits.handshakeBurst, Now()};
    sendArena_.resize(kBatch * kUdpMaxDatagram);
    sendLen_.resize(kBatch);
    sendTo_.resize(kBatch);
    sendTo4_.resize(kBatch);
    recvArena_.resize(kBatch * kRecvSlot);
    flushScratch_.reserve(kUdpMaxPayload);
}

// Tells the peers of open and closing connections that they are gone. Data still queued is not
// flushed, and no handler is called. The batch must go out before the descriptor is closed.
UdpHost::~UdpHost() {
    for (auto& [id, c] : conns_)
        if (c->state == Conn::State::Open || c->state == Conn::State::Closing) SendClose(*c, false);
    SendBatch();
    close(fd_);
}

uint64_t UdpHost::Now() const {
    if (options_.clock) return options_.clock();
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

uint64_t UdpHost::AddressKey(const sockaddr_in6& a) const {
    uint32_t v4;
    if (IsMapped(a.sin6_addr)) {
        std::memcpy(&v4, &a.sin6_addr.s6_addr[12], 4);
        return uint64_t(v4) << 16 | a.sin6_port;
    }
    uint64_t hi, lo;
    std::memcpy(&hi, &a.sin6_addr.s6_addr[0], 8);
    std::memcpy(&lo, &a.sin6_addr.s6_addr[8], 8);
    return SipHash(secret_, hi ^ a.sin6_scope_id, lo + a.sin6_port) | uint64_t(1) << 63;  // IPv4 keys stay below 2^48
}

uint64_t UdpHost::HostKey(const sockaddr_in6& a) const {
    if (IsMapped(a.sin6_addr)) {
        uint32_t v4;
        std::memcpy(&v4, &a.sin6_addr.s6_addr[12], 4);
        return v4;
    }
    uint64_t hi, lo;
    std::memcpy(&hi, &a.sin6_addr.s6_addr[0], 8);
    std::memcpy(&lo, &a.sin6_addr.s6_addr[8], 8);
    return SipHash(secret_, hi ^ a.sin6_scope_id, lo) | uint64_t(1) << 63;
}

uint64_t UdpHost::PrefixKey(const sockaddr_in6& a) const {
    if (IsMapped(a.sin6_addr)) {
        uint32_t v4;
        std::memcpy(&v4, &a.sin6_addr.s6_addr[12], 4);
        return ntohl(v4) >> 8;
    }
    uint64_t hi;
    std::memcpy(&hi, &a.sin6_addr.s6_addr[0], 8);
    return SipHash(secret_, hi, 64) | uint64_t(1) << 63;
}

// Token buckets: per address in a fixed table of keyed slots (forged sources cannot grow it;
// two addresses may share a slot), then one for all.
bool UdpHost::HandshakeAllowed(const sockaddr_in6& from, uint64_t now, bool inAll) {
    const UdpLimits& l = options_.limits;
    auto take = [now](Bucket& b, double rate, double burst) {
        if (rate <= 0) return true;
        b.tokens = std::min(burst, b.tokens + double(now - std::min(now, b.lastMs)) * rate * 1e-3);
        b.lastMs = now;
        if (b.tokens < 1) return false;
        b.tokens -= 1;
        return true;
    };
    if (l.handshakesPerSecondPerAddress > 0 && l.handshakeTable > 0) {
        // A shared bucket would let a flood from one address drop another's connects.
        if (handshakeBuckets_.empty()) handshakeBuckets_.assign(std::bit_ceil(l.handshakeTable), Bucket{0, now, 0});
        const uint64_t mask = handshakeBuckets_.size() - 1, owner = HostKey(from) + 1;
        const uint64_t h = SipHash(secret_, owner, 0x68616e64);
        Bucket* mine = nullptr;
        for (uint64_t slot : {h & mask, (h >> 32) & mask}) {
            Bucket& b = handshakeBuckets_[slot];
            if (b.owner == owner) {
                mine = &b;
                break;
            }
            // A bucket that has filled up again is as good as none: its address may have it.
            const bool idle = b.owner == 0 || b.tokens + double(now - std::min(now, b.lastMs)) * l.handshakesPerSecondPerAddress * 1e-3 >=
                                                  l.handshakeBurstPerAddress;
            if (!mine && idle) mine = &b;
        }
        if (mine && mine->owner != owner) *mine = {l.handshakeBurstPerAddress, now, owner};
        if (mine && !take(*mine, l.handshakesPerSecondPerAddress, l.handshakeBurstPerAddress)) return false;
    }
    return !inAll || take(allHandshakes_, l.handshakesPerSecond, l.handshakeBurst);
}

void UdpHost::CountFresh(uint64_t prefixKey, bool add) {
    uint32_t& n = freshPerPrefix_[prefixKey];
    if (prefixesWithFresh_.size() <= n + 1) prefixesWithFresh_.resize(n + 2, 0);
    if (n) --prefixesWithFresh_[n];
    n = add ? n + 1 : n - 1;
    if (n) ++prefixesWithFresh_[n];
    else freshPerPrefix_.erase(prefixKey);
    // Counts move by one, so the largest moves by one at most.
    if (add) mostFresh_ = std::max(mostFresh_, n);
    else if (mostFresh_ && prefixesWithFresh_[mostFresh_] == 0) --mostFresh_;
}

void UdpHost::Unfresh(Conn& c) {
    if (!c.fresh) return;
    c.fresh = false;
    --fresh_;
    CountFresh(c.prefixKey, false);
}

void UdpHost::Settle(uint32_t id) {
    if (Conn* c = Find(id)) Unfresh(*c);
}

void UdpHost::EvictOldestFresh(const TransportHandler& handler) {
    // The oldest of the network that holds the most: a newcomer from a network of its own
    // outlives any number of connections from a few busy ones.
    for (size_t i = 0; i < freshOrder_.size();) {
        Conn* c = Find(freshOrder_[i]);
        if (!c || !c->fresh) {
            if (i == 0) freshOrder_.pop_front();
            else ++i;
            continue;
        }
        if (freshPerPrefix_[c->prefixKey] < mostFresh_) {
            ++i;
            continue;
        }
        freshOrder_.erase(freshOrder_.begin() + std::ptrdiff_t(i));
        ++stats_.freshEvicted;
        Log::Debug("varnet transport: {} said nothing while the pool of new connections filled; closed", FormatAddress(c->addr));
        SendClose(*c, false);
        Drop(*c, false, handler);
        return;
    }
}

UdpHost::Conn* UdpHost::Lookup(const AddressTable<Conn>& table, const sockaddr_in6& from, uint32_t id) const {
    Conn* c = table.Find(AddressKey(from), id);
    return c && SameAddress(c->addr, from) ? c : nullptr;
}

uint32_t UdpHost::Cookie(const sockaddr_in6& from, uint32_t nonce, uint64_t epoch) const {
    uint64_t c = SipHash(secret_, AddressKey(from), uint64_t(nonce) << 32 ^ epoch);
    return uint32_t(c) | 1u;  // never 0: 0 asks for a challenge
}

// --- connections -------------------------------------------------------------------------------

uint32_t UdpHost::Connect(const std::string& host, uint16_t port, std::string* error, const std::optional<UdpKey>& pinned) {
    sockaddr_in6 to;
    if (!Resolve(host, port, to)) {
        if (error) *error = "cannot resolve the service host '" + host + "'";
        return 0;
    }
    if (family_ == AF_INET && !IsMapped(to.sin6_addr)) {
        if (error) *error = "cannot reach the IPv6 address of '" + host + "' from an IPv4 socket";
        return 0;
    }
    return Connect(to, pinned);
}

uint32_t UdpHost::Connect(const sockaddr_in6& to, const std::optional<UdpKey>& pinned) {
    auto c = std::make_unique<Conn>();
    c->id = nextId_++;
    c->addr = to;
    c->outgoing = true;
    c->ephemeral = UdpKeyPair::Generate();
    c->pinned = pinned;
    c->nonce = SecureRandom32() | 1u;
    c->startedMs = Now();
    uint32_t id = c->id;
    byNonce_.Put(AddressKey(to), c->nonce, c.get());
    SendConnect(*c);
    Track(*c);
    conns_[id] = std::move(c);
    SendBatch();
    return id;
}

void UdpHost::SendConnect(Conn& c) {
    std::vector<uint8_t>& b = scratch_;
    b.clear();
    b.push_back(kUdpMagic);
    b.push_back(uint8_t(UdpType::Connect));
    Put16(b, kUdpVersion);
    Put32(b, c.nonce);
    Put32(b, c.cookie);
    Put16(b, uint16_t(std::min<uint32_t>(options_.timing.ackDelayMs, 0xFFFF)));
    Put16(b, c.challengeTime);
    b.insert(b.end(), c.ephemeral.publicKey.begin(), c.ephemeral.publicKey.end());
    b.push_back(UdpAesGcmAvailable() ? kUdpOfferAesGcm : 0);
    b.resize(kUdpConnectBytes, 0);
    c.lastConnectMs = Now();
    if (c.firstCookieMs == 0) c.firstCookieMs = c.lastConnectMs;
    SendRaw(c.addr, b);
}

void UdpHost::SendClose(Conn& c, bool graceful) {
    if (!c.link) return;
    const uint8_t body = graceful ? 1 : 0;
    SendSealed(c, uint8_t(UdpType::Close), std::span<const uint8_t>(&body, 1));
}

// Hides dead connections that Reap has not erased yet, so a handler that uses an id it has just
// closed gets the same answer as for an unknown id.
UdpHost::Conn* UdpHost::Find(uint32_t id) const {
    auto it = conns_.find(id);
    if (it == conns_.end() || it->second->state == Conn::State::Dead) return nullptr;
    return it->second.get();
}

// A closing connection takes no new data, otherwise its queue might never drain.
bool UdpHost::Send(uint32_t id, uint8_t channel, std::span<const uint8_t> data) {
    Conn* c = Find(id);
    if (!c || c->state != Conn::State::Open || !c->link->Queue(channel, data)) return false;
    MarkDirty(*c);
    return true;
}

void UdpHost::MarkDirty(Conn& c) {
    if (c.dirty) return;
    c.dirty = true;
    dirty_.push_back(&c);
}

void UdpHost::Close(uint32_t id, bool graceful, bool now) {
    Conn* c = Find(id);
    if (!c) return;
    // This branch also covers a connection still connecting, which has nothing to drain, and a
    // second Close of one already closing, which ends the wait. It raises no event.
    if (now || c->state != Conn::State::Open) {
        if (c->link) {
            // Queued data is flushed before the Close, so that it is sent ahead of it.
            FlushConn(*c, Now());
            SendClose(*c, graceful);
        }
        Kill(*c);
        SendBatch();
        return;
    }
    // From here RunTimers finishes the job: it sends the Close once the link is idle, timed out or
    // past the deadline.
    c->state = Conn::State::Closing;
    c->closeDeadlineMs = Now() + options_.closeTimeoutMs;
    c->closeGraceful = graceful;
    // Must come after the state change: for a closing connection it sets the wake time to 0, so
    // the next timer pass looks at it.
    Rewake(*c);
    MarkDirty(*c);
}

// Adds the timer entry with wake time 0, so the next pass examines the connection whatever its
// state.
void UdpHost::Track(Conn& c) {
    c.timerSlot = timers_.size();
    timers_.push_back({0, &c});
}

void UdpHost::Rewake(Conn& c) {
    // Only an open connection's timers are all the link's; the others are looked at every pass.
    timers_[c.timerSlot].wakeMs = c.state == Conn::State::Open ? c.link->NextEventMs() : 0;
}

void UdpHost::Kill(Conn& c) {
    if (c.state == Conn::State::Dead) return;
    Timer& last = timers_.back();
    last.conn->timerSlot = c.timerSlot;
    timers_[c.timerSlot] = last;
    timers_.pop_back();
    // A connection that moved may share its nonce with another at its new address.
    if (Lookup(byNonce_, c.addr, c.nonce) == &c) byNonce_.Erase(AddressKey(c.addr), c.nonce);
    if (c.link) bySession_.Erase(AddressKey(c.addr), c.link->session());
    if (!c.outgoing) {
        if (c.link) sessions_.erase(c.link->session());
        --accepted_;
        auto less = [](std::unordered_map<uint64_t, uint32_t>& m, uint64_t key) {
            auto it = m.find(key);
            if (it != m.end() && --it->second == 0) m.erase(it);
        };
        less(perHost_, c.hostKey);
        less(perPrefix_, c.prefixKey);
        Unfresh(c);
        heldBytes_ -= c.heldCounted;
        c.heldCounted = 0;
    }
    dead_.push_back(c.id);
    c.state = Conn::State::Dead;
}

void UdpHost::Drop(Conn& c, bool graceful, const TransportHandler& handler) {
    if (c.state == Conn::State::Dead) return;
    bool wasOpen = c.state == Conn::State::Open || c.state == Conn::State::Closing || c.outgoing;
    Kill(c);
    if (!wasOpen) return;
    TransportEvent ev;
    ev.kind = TransportEvent::Kind::Disconnected;
    ev.peer = c.id;
    ev.graceful = graceful;
    ev.reason = c.closeReason;
    handler(ev);
}

// dirty_ has to be cleaned before conns_, since the test reads the state through pointers that the
// erase would leave dangling.
void UdpHost::Reap() {
    if (dead_.empty()) return;
    dirty_.erase(std::remove_if(dirty_.begin(), dirty_.end(), [](Conn* c) { return c->state == Conn::State::Dead; }),
                 dirty_.end());
    for (uint32_t id : dead_) conns_.erase(id);
    dead_.clear();
}

// 0 can mean an empty queue, a connection still connecting, or an unknown id.
size_t UdpHost::QueuedBytes(uint32_t id) const {
    Conn* c = Find(id);
    return c && c->link ? c->link->queuedBytes() : 0;
}

bool UdpHost::IsOpen(uint32_t id) const {
    Conn* c = Find(id);
    return c && c->state == Conn::State::Open;
}

std::optional<UdpKey> UdpHost::ServiceKey(uint32_t id) const {
    Conn* c = Find(id);
    if (!c || !c->outgoing || !c->link) return std::nullopt;
    return c->serviceKey;
}

// --- receiving ---------------------------------------------------------------------------------

// Late datagrams of a connection just closed, or of a service restarted: normal, so not warned of.
void UdpHost::Stray(const sockaddr_in6& from) {
    ++stats_.stray;
    Log::Debug("varnet transport: a datagram from {} for no open connection", FormatAddress(from));
}

void UdpHost::Malformed(const sockaddr_in6& from, const char* why) {
    ++stats_.malformed;
    LogDropped(from, why);
}

void UdpHost::Unauthenticated(const sockaddr_in6& from, const char* why) {
    ++stats_.unauthenticated;
    LogDropped(from, why);
}

void UdpHost::LogDropped(const sockaddr_in6& from, const char* why) {
    // One line per 10 s at most: a flood of junk must not become a flood of log lines.
    uint64_t now = Now();
    if (now < nextMalformedLogMs_) {
        ++malformedUnlogged_;
        return;
    }
    Log::Warning("varnet transport: dropped a datagram from {} ({}){}", FormatAddress(from), why,
                 malformedUnlogged_ ? fmt::format("; {} more since the last such line", malformedUnlogged_) : std::string());
    malformedUnlogged_ = 0;
    nextMalformedLogMs_ = now + 10000;
}

void UdpHost::Service(int waitMs, const TransportHandler& handler) {
    if (waitMs > 0) {
        pollfd p{fd_, POLLIN, 0};
        poll(&p, 1, waitMs);
    }
    mmsghdr msgs[kBatch];
    iovec iov[kBatch];
    // Both sizes fit: an IPv4 socket writes a sockaddr_in at the start, converted below.
    sockaddr_in6 from[kBatch];
    // Whatever waits is read, or the kernel drops the rest (honest datagrams with a flood's);
    // only the time bound lets output fall due behind a socket that never empties.
    const uint64_t readUntil = Now() + kReadBudgetMs;
    for (int round = 0; round < kMaxReadRounds && (round == 0 || Now() < readUntil); ++round) {
        for (size_t i = 0; i < kBatch; ++i) {
            iov[i] = {recvArena_.data() + i * kRecvSlot, kRecvSlot};
            msgs[i] = {};
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
            msgs[i].msg_hdr.msg_name = &from[i];
            msgs[i].msg_hdr.msg_namelen = sizeof from[i];
        }
        int n = recvmmsg(fd_, msgs, kBatch, MSG_DONTWAIT, nullptr);
        if (n <= 0) break;
        for (int i = 0; i < n; ++i) {
            ++stats_.datagramsIn;
            stats_.bytesIn += msgs[i].msg_len;
            if (family_ == AF_INET) {
                sockaddr_in v4;
                std::memcpy(&v4, &from[i], sizeof v4);
                from[i] = Mapped(v4);
            }
            const socklen_t want = family_ == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
            if ((msgs[i].msg_hdr.msg_flags & MSG_TRUNC) || msgs[i].msg_hdr.msg_namelen != want) {
                Malformed(from[i], "truncated, or from no IP address");
                continue;
            }
            HandleDatagram(from[i], std::span<uint8_t>(recvArena_.data() + size_t(i) * kRecvSlot, msgs[i].msg_len), handler);
        }
        if (size_t(n) < kBatch) break;
    }
    uint64_t now = Now();
    if (now >= nextTimersMs_) {
        RunTimers(now, handler);
        nextTimersMs_ = now + kTimerStepMs;
    }
    SendBatch();
    Reap();
}

void UdpHost::HandleDatagram(const sockaddr_in6& from, std::span<uint8_t> d, const TransportHandler& handler) {
    if (d.size() < 2 || d[0] != kUdpMagic) {
        Malformed(from, "not this transport");
        return;
    }
    auto type = UdpType(d[1] & ~kUdpHasAckRanges);  // the flag only qualifies a data datagram
    if (type == UdpType::Connect) {
        if (options_.accept) HandleConnect(from, d, handler);
        else Malformed(from, "a connect to a client");
        return;
    }
    if (uint8_t(type) < uint8_t(UdpType::Challenge) || uint8_t(type) > uint8_t(UdpType::Refuse)) {
        Malformed(from, "an unknown type");
        return;
    }
    if (d.size() < 6) {
        Malformed(from, "truncated");
        return;
    }
    bool handshake = type == UdpType::Challenge || type == UdpType::Accept || type == UdpType::Refuse;
    const uint32_t id = Get32(&d[2]);
    Conn* c = Lookup(handshake ? byNonce_ : bySession_, from, id);
    if (!c && !handshake && options_.accept) {
        // Perhaps a client whose address changed: only an authentic datagram may say so.
        auto it = sessions_.find(id);
        if (it != sessions_.end()) c = it->second;
    }
    if (!c) {
        Stray(from);
        return;
    }
    switch (type) {
        case UdpType::Challenge:
        case UdpType::Accept:
        case UdpType::Refuse: {
            // A retried Connect draws a second reply once the round trip is longer than the retry:
            // nothing wrong, nothing to do.
            if (c->outgoing && c->link && type != UdpType::Refuse && d.size() >= 10 && Get32(&d[2]) == c->nonce &&
                (type == UdpType::Challenge || Get32(&d[6]) == c->link->session()))
                return;
            if (!c->outgoing || c->state != Conn::State::Connecting || d.size() < 6 + (type == UdpType::Refuse ? 1 : 4) ||
                Get32(&d[2]) != c->nonce) {
                Malformed(from, "a handshake reply that matches no connect");
                return;
            }
            uint64_t now = Now();
            auto sample = [&] {
                uint32_t rtt = uint32_t(std::max<uint64_t>(1, now - c->firstCookieMs));
                c->handshakeRttMs = c->handshakeRttMs ? std::min(c->handshakeRttMs, rtt) : rtt;
            };
            if (type == UdpType::Challenge) {
                uint32_t cookie = Get32(&d[6]) | 1u;
                if (cookie != c->cookie) {
                    sample();
                    c->cookie = cookie;
                    c->challengeTime = d.size() >= 12 ? Get16(&d[10]) : 0;
                    c->firstCookieMs = 0;
                    SendConnect(*c);  // a repeated challenge: the retry timer resends
                }
            } else if (type == UdpType::Accept) {
                sample();
                HandleAccept(*c, from, d, handler);
            } else {
                Log::Warning("varnet transport: {} refused the connection ({})", FormatAddress(from),
                             d[6] == kRefuseFull ? "full"
                             : d[6] == kRefuseVersion ? "another transport version"
                             : d[6] == kRefuseSource ? "too many connections from this address or network"
                                                     : "no reason");
                if (d[6] == kRefuseVersion)
                    c->closeReason = "the service speaks another transport version (a newer or older build)";
                Drop(*c, false, handler);
            }
            return;
        }
        case UdpType::Close:
        case UdpType::Data: {
            if (!c->link || (c->state != Conn::State::Open && c->state != Conn::State::Closing)) {
                Stray(from);
                return;
            }
            if (d.size() < kSealedHeader + kUdpTagBytes + (type == UdpType::Close ? 1 : 2)) {
                Unauthenticated(from, "a sealed datagram too short to open");
                return;
            }
            const uint64_t counter = Get64(&d[6]);
            if (!c->replay.Fresh(counter)) {
                ++stats_.replayed;
                return;
            }
            // Opened in place: the body lands where its ciphertext was.
            uint8_t* body = d.data() + kSealedHeader;
            const size_t bodyBytes = d.size() - kSealedHeader - kUdpTagBytes;
            if (!c->opener.Open(counter, d.first(kSealedHeader), d.subspan(kSealedHeader), body)) {
                Unauthenticated(from, "a datagram that does not authenticate");
                return;
            }
            const bool newest = counter > c->replay.newest();
            c->replay.Accept(counter);
            // Only the newest datagram moves a connection: a copy of an older one, sent from
            // elsewhere before the original arrives, cannot take it away for long. A late one
            // from elsewhere is still the peer's own: it is read, and the connection stays.
            if (newest && !SameAddress(c->addr, from)) Migrate(*c, from);
            if (type == UdpType::Close) {
                Drop(*c, body[0] == 1, handler);
                return;
            }
            // What the connection parses: the clear header, then the body.
            std::memmove(body - 6, d.data(), 6);
            std::span<const uint8_t> plain(body - 6, 6 + bodyBytes);
            // One captured pointer fits the function object's own storage: no allocation per datagram.
            struct Target {
                Conn* c;
                UdpHost* host;
                const TransportHandler* handler;
            } to{c, this, &handler};
            const UdpLimits& l = options_.limits;
            const uint64_t refusedBefore = c->link->stats().earlyRefused;
            if (!c->outgoing) {
                size_t limit = l.heldBytesPerConnection ? l.heldBytesPerConnection : SIZE_MAX;
                if (l.heldBytes) limit = std::min(limit, c->heldCounted + (l.heldBytes > heldBytes_ ? l.heldBytes - heldBytes_ : 0));
                c->link->setHeldLimit(limit);
            }
            auto r = c->link->OnData(plain, Now(), [&to](uint8_t channel, std::span<const uint8_t> m) {
                // A handler may close this connection: later messages of the datagram are dropped.
                if (to.c->state == Conn::State::Dead) return;
                if (!to.host->options_.settleByCall) to.host->Unfresh(*to.c);
                TransportEvent ev;
                ev.kind = TransportEvent::Kind::Received;
                ev.peer = to.c->id;
                ev.channel = channel;
                ev.data = m;
                (*to.handler)(ev);
            });
            if (r == UdpConnection::Rx::Malformed) Malformed(from, "bad chunk framing");
            if (r == UdpConnection::Rx::Violation && c->state != Conn::State::Dead) {
                ++stats_.violations;
                Log::Warning("varnet transport: {} broke the protocol; connection closed", FormatAddress(from));
                SendClose(*c, false);
                Drop(*c, false, handler);
                return;
            }
            if (c->state == Conn::State::Dead) return;
            if (!c->outgoing) {
                heldBytes_ += c->link->heldBytes() - c->heldCounted;
                c->heldCounted = c->link->heldBytes();
                stats_.earlyRefused += c->link->stats().earlyRefused - refusedBefore;
            }
            MarkDirty(*c);  // its flush sets its next wake time too
            return;
        }
        default: return;  // Connect went to HandleConnect; other types were refused above
    }
}

void UdpHost::HandleAccept(Conn& c, const sockaddr_in6& from, std::span<const uint8_t> d, const TransportHandler& handler) {
    if (d.size() < kAcceptBytes) {
        Malformed(from, "a short accept");
        return;
    }
    UdpKey serviceEphemeral, serviceKey;
    std::memcpy(serviceEphemeral.data(), &d[kAcceptKeysAt], kUdpKeyBytes);
    std::memcpy(serviceKey.data(), &d[kAcceptKeysAt + kUdpKeyBytes], kUdpKeyBytes);
    if (c.pinned && serviceKey != *c.pinned) {
        Log::Warning("varnet transport: {} presents the key {}, not the one expected ({}); not connecting", FormatAddress(from),
                     UdpKeyText(serviceKey), UdpKeyText(*c.pinned));
        c.closeReason = "the service at " + FormatAddress(from) + " presents the key " + UdpKeyText(serviceKey) +
                        ", not the one expected (" + UdpKeyText(*c.pinned) +
                        "): it is another service, or someone on the way poses as it";
        Drop(c, false, handler);
        return;
    }
    const uint32_t session = Get32(&d[6]);
    UdpSessionKeys keys;
    if (!DeriveClientKeys(c.ephemeral, serviceEphemeral, serviceKey, c.nonce, session, keys) ||
        !UdpOpen(keys.receive, 0, d.first(kAcceptBytes - kUdpTagBytes), d.subspan(kAcceptBytes - kUdpTagBytes, kUdpTagBytes),
                 nullptr)) {
        // Not from the holder of the key it names: a forgery, which the real reply may follow.
        Unauthenticated(from, "an accept that does not authenticate");
        return;
    }
    const auto cipher = UdpCipher(d[kAcceptCipherAt]);
    if (cipher != UdpCipher::ChaCha20Poly1305 && !(cipher == UdpCipher::Aes256Gcm && UdpAesGcmAvailable())) {
        Unauthenticated(from, "an accept with a cipher this client does not have");
        return;
    }
    c.sealer.Init(cipher, keys.send);
    c.opener.Init(cipher, keys.receive);
    sodium_memzero(&keys, sizeof keys);
    c.serviceKey = serviceKey;
    sodium_memzero(c.ephemeral.secretKey.data(), c.ephemeral.secretKey.size());
    c.link.emplace(session, options_.timing, Now());
    c.link->setPeerAckDelay(Get16(&d[10]));
    c.link->SeedRtt(c.handshakeRttMs);
    bySession_.Put(AddressKey(from), c.link->session(), &c);
    c.state = Conn::State::Open;
    TransportEvent ev;
    ev.kind = TransportEvent::Kind::Connected;
    ev.peer = c.id;
    handler(ev);
}

void UdpHost::Migrate(Conn& c, const sockaddr_in6& to) {
    ++stats_.migrations;
    Log::Info("varnet transport: connection {} moved from {} to {}", c.id, FormatAddress(c.addr), FormatAddress(to));
    if (Lookup(byNonce_, c.addr, c.nonce) == &c) byNonce_.Erase(AddressKey(c.addr), c.nonce);
    bySession_.Erase(AddressKey(c.addr), c.link->session());
    if (!c.outgoing) {
        // The per-source counts follow the connection: its old address gets its share back. The
        // new one may go over its share: the connection is proven, and refusing it would end a
        // match that was already let in.
        auto less = [](std::unordered_map<uint64_t, uint32_t>& m, uint64_t key) {
            auto it = m.find(key);
            if (it != m.end() && --it->second == 0) m.erase(it);
        };
        less(perHost_, c.hostKey);
        less(perPrefix_, c.prefixKey);
        c.hostKey = HostKey(to);
        c.prefixKey = PrefixKey(to);
        ++perHost_[c.hostKey];
        ++perPrefix_[c.prefixKey];
    }
    c.addr = to;
    if (!Lookup(byNonce_, to, c.nonce)) byNonce_.Put(AddressKey(to), c.nonce, &c);
    bySession_.Put(AddressKey(to), c.link->session(), &c);
}

void UdpHost::HandleConnect(const sockaddr_in6& from, std::span<const uint8_t> d, const TransportHandler& handler) {
    if (d.size() < kConnectOldBytes) {
        Malformed(from, "a short connect");
        return;
    }
    const uint64_t now = Now();
    uint32_t nonce = Get32(&d[4]), cookie = Get32(&d[8]);
    uint64_t epoch = now / kCookieEpochMs;
    // A Connect that brings its cookie back has shown its address is real: a forged flood
    // cannot, so only the budget of its own address applies to it, and a flood from elsewhere
    // cannot lock out a client half way through its handshake.
    const bool proven = cookie != 0 && (cookie == Cookie(from, nonce, epoch) || cookie == Cookie(from, nonce, epoch - 1));
    // Before any reply: past the budgets a flood of Connects costs little more than junk.
    if (!HandshakeAllowed(from, now, !proven)) {
        ++stats_.handshakesDropped;
        return;
    }
    uint16_t peerAckDelay = Get16(&d[12]), echoed = Get16(&d[14]);
    const uint16_t ownAckDelay = uint16_t(std::min<uint32_t>(options_.timing.ackDelayMs, 0xFFFF));
    std::vector<uint8_t>& b = scratch_;
    b.clear();
    b.push_back(kUdpMagic);
    if (Get16(&d[2]) != kUdpVersion) {
        b.push_back(uint8_t(UdpType::Refuse));
        Put32(b, nonce);
        b.push_back(kRefuseVersion);
        SendRaw(from, b);
        return;
    }
    if (d.size() < kUdpConnectBytes) {
        Malformed(from, "a short connect");
        return;
    }
    if (!proven) {
        b.push_back(uint8_t(UdpType::Challenge));
        Put32(b, nonce);
        Put32(b, Cookie(from, nonce, epoch));
        // Our clock, echoed in the Connect that follows: the round trip without keeping state.
        Put16(b, uint16_t(Now() | 1u));
        SendRaw(from, b);
        return;
    }
    if (Conn* old = Lookup(byNonce_, from, nonce)) {  // our accept was lost: say it again
        if (!old->outgoing && !old->accept.empty()) SendRaw(from, old->accept);
        return;
    }
    const UdpLimits& l = options_.limits;
    const uint64_t hostKey = HostKey(from), prefixKey = PrefixKey(from);
    auto count = [](const std::unordered_map<uint64_t, uint32_t>& m, uint64_t key) {
        auto it = m.find(key);
        return it == m.end() ? size_t(0) : size_t(it->second);
    };
    if ((l.connectionsPerAddress && count(perHost_, hostKey) >= l.connectionsPerAddress) ||
        (l.connectionsPerPrefix && count(perPrefix_, prefixKey) >= l.connectionsPerPrefix)) {
        ++stats_.refusedPerAddress;
        Log::Debug("varnet transport: refused {}: its address or network holds its share of connections", FormatAddress(from));
        b.push_back(uint8_t(UdpType::Refuse));
        Put32(b, nonce);
        b.push_back(kRefuseSource);
        SendRaw(from, b);
        return;
    }
    // Full, or the pool of new connections is: a new one that has said nothing yet gives way,
    // so connections that stay silent cannot lock a newcomer out.
    if (accepted_ >= options_.maxConnections && fresh_ == 0) {
        b.push_back(uint8_t(UdpType::Refuse));
        Put32(b, nonce);
        b.push_back(kRefuseFull);
        SendRaw(from, b);
        return;
    }
    uint32_t session = SecureRandom32() | 1u;
    while (sessions_.count(session)) session = SecureRandom32() | 1u;
    UdpKey clientKey;
    std::memcpy(clientKey.data(), &d[kConnectKeyAt], kUdpKeyBytes);
    UdpKeyPair ephemeral = UdpKeyPair::Generate();
    UdpSessionKeys keys;
    const bool keyed = DeriveServiceKeys(identity_, ephemeral, clientKey, nonce, session, keys);
    sodium_memzero(ephemeral.secretKey.data(), ephemeral.secretKey.size());
    if (!keyed) {
        Malformed(from, "a connect with an unusable key");
        return;
    }
    if (accepted_ >= options_.maxConnections || (l.freshConnections && fresh_ >= l.freshConnections))
        EvictOldestFresh(handler);
    auto c = std::make_unique<Conn>();
    c->id = nextId_++;
    c->addr = from;
    c->state = Conn::State::Open;
    c->nonce = nonce;
    c->startedMs = Now();
    const UdpCipher cipher = (d[kConnectOfferAt] & kUdpOfferAesGcm) && UdpAesGcmAvailable() ? UdpCipher::Aes256Gcm
                                                                                          : UdpCipher::ChaCha20Poly1305;
    c->sealer.Init(cipher, keys.send);
    c->opener.Init(cipher, keys.receive);
    c->link.emplace(session, options_.timing, c->startedMs);
    if (peerAckDelay) c->link->setPeerAckDelay(peerAckDelay);
    // An echo is only the client's word: it bears on its own connection's timer alone, and a
    // figure past any real round trip is not taken.
    if (int16_t rtt = int16_t(uint16_t(c->startedMs) - echoed); echoed != 0 && rtt >= -1 && rtt < 3000)
        c->link->SeedRtt(uint32_t(std::max<int>(1, rtt)));
    uint32_t id = c->id;
    byNonce_.Put(AddressKey(from), nonce, c.get());
    bySession_.Put(AddressKey(from), session, c.get());
    sessions_[session] = c.get();
    ++accepted_;
    c->hostKey = hostKey;
    c->prefixKey = prefixKey;
    ++perHost_[hostKey];
    ++perPrefix_[prefixKey];
    c->fresh = true;
    ++fresh_;
    CountFresh(prefixKey, true);
    freshOrder_.push_back(id);
    Track(*c);
    conns_[id] = std::move(c);
    if (freshOrder_.size() > 2 * fresh_ + 64)  // ids that spoke since: dropped now and then, not one by one
        std::erase_if(freshOrder_, [this](uint32_t f) {
            Conn* fc = Find(f);
            return !fc || !fc->fresh;
        });
    // The tag proves the keys to the client: only the holder of the long-term secret has them.
    std::vector<uint8_t>& a = conns_[id]->accept;
    a.reserve(kAcceptBytes);
    a.push_back(kUdpMagic);
    a.push_back(uint8_t(UdpType::Accept));
    Put32(a, nonce);
    Put32(a, session);
    Put16(a, ownAckDelay);
    a.insert(a.end(), ephemeral.publicKey.begin(), ephemeral.publicKey.end());
    a.insert(a.end(), identity_.publicKey.begin(), identity_.publicKey.end());
    a.push_back(uint8_t(cipher));
    a.resize(kAcceptBytes);
    UdpSeal(keys.send, 0, std::span<const uint8_t>(a.data(), kAcceptBytes - kUdpTagBytes), {}, a.data() + kAcceptBytes - kUdpTagBytes);
    SendRaw(from, a);
    sodium_memzero(&keys, sizeof keys);
    TransportEvent ev;
    ev.kind = TransportEvent::Kind::Connected;
    ev.peer = id;
    handler(ev);
}

// Visits the connections whose wake time has come and collects the expired ids. Data that falls
// due is only marked dirty here; Flush sends it and sets the next wake time.
void UdpHost::RunTimers(uint64_t now, const TransportHandler& handler) {
    // Handlers may open or close connections, so none runs while the table is walked.
    expired_.clear();
    for (const Timer& t : timers_) {
        if (now < t.wakeMs) continue;
        Conn& c = *t.conn;
        uint32_t id = c.id;
        switch (c.state) {
            case Conn::State::Connecting:
                if (now >= c.startedMs + options_.connectTimeoutMs) expired_.push_back(id);
                else if (now >= c.lastConnectMs + kConnectRetryMs) SendConnect(c);
                break;
            case Conn::State::Open:
                if (c.link->TimedOut(now)) expired_.push_back(id);
                else if (c.link->NextTimerMs() <= now) MarkDirty(c);
                else Rewake(c);
                break;
            case Conn::State::Closing:
                if (c.link->idle() || now >= c.closeDeadlineMs || c.link->TimedOut(now)) {
                    SendClose(c, c.closeGraceful);
                    expired_.push_back(id);
                } else if (c.link->NextTimerMs() <= now) {
                    MarkDirty(c);
                }
                break;
            case Conn::State::Dead: break;
        }
    }
    // Ids are kept, not pointers, and looked up again, because the handler of one may close
    // another on this list.
    for (uint32_t id : expired_)
        if (Conn* c = Find(id)) Drop(*c, false, handler);
}

// --- sending -----------------------------------------------------------------------------------

void UdpHost::FlushConn(Conn& c, uint64_t now) {
    if (!c.link) return;
    const uint64_t before = c.link->stats().retransmits;
    c.link->Flush(now, [&](std::span<const uint8_t> datagram) { SendSealed(c, datagram[1], datagram.subspan(6)); }, &flushScratch_);
    stats_.retransmits += c.link->stats().retransmits - before;
    if (c.state != Conn::State::Dead) Rewake(c);
}

// Clears each dirty flag before flushing, then sends whatever is left in the batch. Connections
// killed since they were marked are skipped; their objects still exist until Reap.
void UdpHost::Flush() {
    uint64_t now = Now();
    for (size_t i = 0; i < dirty_.size(); ++i) {
        Conn& c = *dirty_[i];
        c.dirty = false;
        if (c.state == Conn::State::Open || c.state == Conn::State::Closing) FlushConn(c, now);
    }
    dirty_.clear();
    SendBatch();
}

uint8_t* UdpHost::Reserve(const sockaddr_in6& to, size_t bytes) {
    if (bytes > kUdpMaxDatagram) return nullptr;
    if (family_ == AF_INET && !IsMapped(to.sin6_addr)) return nullptr;  // Connect refuses these; nothing else makes one
    if (sendCount_ == kBatch) SendBatch();
    uint8_t* slot = sendArena_.data() + sendCount_ * kUdpMaxDatagram;
    sendLen_[sendCount_] = bytes;
    if (family_ == AF_INET) sendTo4_[sendCount_] = Unmapped(to);
    else sendTo_[sendCount_] = to;
    ++sendCount_;
    return slot;
}

void UdpHost::SendRaw(const sockaddr_in6& to, std::span<const uint8_t> bytes) {
    if (uint8_t* slot = Reserve(to, bytes.size())) std::memcpy(slot, bytes.data(), bytes.size());
}

void UdpHost::SendSealed(Conn& c, uint8_t type, std::span<const uint8_t> body) {
    uint8_t* slot = Reserve(c.addr, kSealedHeader + body.size() + kUdpTagBytes);
    if (!slot) return;
    const uint64_t counter = c.sendCounter++;
    const uint32_t session = c.link->session();
    slot[0] = kUdpMagic;
    slot[1] = type;
    for (int i = 0; i < 4; ++i) slot[2 + i] = uint8_t(session >> (8 * i));
    for (int i = 0; i < 8; ++i) slot[6 + i] = uint8_t(counter >> (8 * i));
    c.sealer.Seal(counter, std::span<const uint8_t>(slot, kSealedHeader), body, slot + kSealedHeader);
}

void UdpHost::SendBatch() {
    if (sendCount_ == 0) return;
    mmsghdr msgs[kBatch];
    iovec iov[kBatch];
    for (size_t i = 0; i < sendCount_; ++i) {
        iov[i] = {sendArena_.data() + i * kUdpMaxDatagram, sendLen_[i]};
        msgs[i] = {};
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
        if (family_ == AF_INET) {
            msgs[i].msg_hdr.msg_name = &sendTo4_[i];
            msgs[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
        } else {
            msgs[i].msg_hdr.msg_name = &sendTo_[i];
            msgs[i].msg_hdr.msg_namelen = sizeof(sockaddr_in6);
        }
    }
    size_t done = 0;
    while (done < sendCount_) {
        int n = sendmmsg(fd_, msgs + done, unsigned(sendCount_ - done), 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            // A full socket buffer (or an unreachable address) loses these; retransmission covers
            // the reliable parts.
            ++stats_.sendErrors;
            ++done;
            continue;
        }
        for (int i = 0; i < n; ++i) stats_.bytesOut += sendLen_[done + size_t(i)];
        stats_.datagramsOut += uint64_t(n);
        done += size_t(n);
    }
    sendCount_ = 0;
}

}  // namespace ft::wire

// UdpHost.cpp -- sockets, the handshake, timers and batched reads and writes.
#include "net/wire/UdpHost.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>

#include "engine/core/Log.h"

namespace ft::wire {

namespace {

using namespace udp;

constexpr size_t kBatch = 64;
constexpr size_t kRecvSlot = 2048;
constexpr size_t kConnectBytes = 32;  // padded, so a challenge never outweighs its request
constexpr uint32_t kConnectRetryMs = 250;
constexpr uint32_t kTimerStepMs = 10;
constexpr uint64_t kCookieEpochMs = 10000;
constexpr uint8_t kRefuseFull = 1;
constexpr uint8_t kRefuseVersion = 2;


uint64_t AddressKey(const sockaddr_in& a) { return uint64_t(a.sin_addr.s_addr) << 16 | a.sin_port; }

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

bool Resolve(const std::string& host, uint16_t port, sockaddr_in& out) {
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    if (host.empty() || host == "*") {
        out.sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    if (inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1) return true;
    addrinfo hints{}, *res = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
    out.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    freeaddrinfo(res);
    return true;
}

}  // namespace

struct UdpHost::Conn {
    enum class State { Connecting, Open, Closing, Dead };
    uint32_t id = 0;
    sockaddr_in addr{};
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
    std::optional<UdpConnection> link;
};

std::unique_ptr<UdpHost> UdpHost::Bind(const std::string& host, uint16_t port, const UdpHostOptions& options,
                                       std::string* error) {
    sockaddr_in addr;
    if (!Resolve(host, port, addr)) {
        if (error) *error = "cannot resolve bind address '" + host + "'";
        return nullptr;
    }
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = std::string("cannot open a UDP socket: ") + std::strerror(errno);
        return nullptr;
    }
    // One socket carries every connection: a few milliseconds of stall at the default size
    // overflow it. The kernel caps the request at net.core.rmem_max / wmem_max.
    int bytes = options.socketBufferBytes;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (error) *error = "cannot bind " + host + ":" + std::to_string(port) + " (in use, or not an address of this machine)";
        close(fd);
        return nullptr;
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return std::unique_ptr<UdpHost>(new UdpHost(fd, ntohs(addr.sin_port), options));
}

UdpHost::UdpHost(int fd, uint16_t port, const UdpHostOptions& options) : fd_(fd), port_(port), options_(options) {
    std::random_device rd;
    rng_.seed((uint64_t(rd()) << 32) ^ rd() ^ uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    secret_[0] = rng_();
    secret_[1] = rng_();
    byNonce_ = AddressTable<Conn>(rng_());
    bySession_ = AddressTable<Conn>(rng_());
    sendArena_.resize(kBatch * kUdpMaxPayload);
    sendLen_.resize(kBatch);
    sendTo_.resize(kBatch);
    recvArena_.resize(kBatch * kRecvSlot);
    flushScratch_.reserve(kUdpMaxPayload);
}

UdpHost::~UdpHost() {
    for (auto& [id, c] : conns_)
        if (c->state == Conn::State::Open || c->state == Conn::State::Closing) SendClose(*c, false);
    SendBatch();
    close(fd_);
}

uint64_t UdpHost::Now() const {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

uint32_t UdpHost::Cookie(const sockaddr_in& from, uint32_t nonce, uint64_t epoch) const {
    uint64_t c = SipHash(secret_, AddressKey(from), uint64_t(nonce) << 32 ^ epoch);
    return uint32_t(c) | 1u;  // never 0: 0 asks for a challenge
}

// --- connections -------------------------------------------------------------------------------

uint32_t UdpHost::Connect(const std::string& host, uint16_t port, std::string* error) {
    sockaddr_in to;
    if (!Resolve(host, port, to)) {
        if (error) *error = "cannot resolve the service host '" + host + "'";
        return 0;
    }
    return Connect(to);
}

uint32_t UdpHost::Connect(const sockaddr_in& to) {
    auto c = std::make_unique<Conn>();
    c->id = nextId_++;
    c->addr = to;
    c->outgoing = true;
    c->nonce = uint32_t(rng_()) | 1u;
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
    b.resize(kConnectBytes, 0);
    c.lastConnectMs = Now();
    if (c.firstCookieMs == 0) c.firstCookieMs = c.lastConnectMs;
    SendRaw(c.addr, b);
}

void UdpHost::SendClose(Conn& c, bool graceful) {
    if (!c.link) return;
    std::vector<uint8_t>& b = scratch_;
    b.clear();
    b.push_back(kUdpMagic);
    b.push_back(uint8_t(UdpType::Close));
    Put32(b, c.link->session());
    b.push_back(graceful ? 1 : 0);
    SendRaw(c.addr, b);
}

UdpHost::Conn* UdpHost::Find(uint32_t id) const {
    auto it = conns_.find(id);
    if (it == conns_.end() || it->second->state == Conn::State::Dead) return nullptr;
    return it->second.get();
}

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
    if (now || c->state != Conn::State::Open) {
        if (c->link) {
            FlushConn(*c, Now());
            SendClose(*c, graceful);
        }
        Kill(*c);
        SendBatch();
        return;
    }
    c->state = Conn::State::Closing;
    c->closeDeadlineMs = Now() + options_.closeTimeoutMs;
    c->closeGraceful = graceful;
    Rewake(*c);
    MarkDirty(*c);
}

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
    byNonce_.Erase(AddressKey(c.addr), c.nonce);
    if (c.link) bySession_.Erase(AddressKey(c.addr), c.link->session());
    if (!c.outgoing) --accepted_;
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
    handler(ev);
}

void UdpHost::Reap() {
    if (dead_.empty()) return;
    dirty_.erase(std::remove_if(dirty_.begin(), dirty_.end(), [](Conn* c) { return c->state == Conn::State::Dead; }),
                 dirty_.end());
    for (uint32_t id : dead_) conns_.erase(id);
    dead_.clear();
}

size_t UdpHost::QueuedBytes(uint32_t id) const {
    Conn* c = Find(id);
    return c && c->link ? c->link->queuedBytes() : 0;
}

bool UdpHost::IsOpen(uint32_t id) const {
    Conn* c = Find(id);
    return c && c->state == Conn::State::Open;
}

// --- receiving ---------------------------------------------------------------------------------

// Late datagrams of a connection just closed, or of a service restarted: normal, so not warned of.
void UdpHost::Stray(const sockaddr_in& from) {
    ++stats_.stray;
    Log::Debug("varnet transport: a datagram from {}:{} for no open connection", inet_ntoa(from.sin_addr), ntohs(from.sin_port));
}

void UdpHost::Malformed(const sockaddr_in& from, const char* why) {
    ++stats_.malformed;
    // One line per 10 s at most: a flood of junk must not become a flood of log lines.
    uint64_t now = Now();
    if (now < nextMalformedLogMs_) {
        ++malformedUnlogged_;
        return;
    }
    Log::Warning("varnet transport: dropped a datagram from {}:{} ({}){}", inet_ntoa(from.sin_addr), ntohs(from.sin_port), why,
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
    sockaddr_in from[kBatch];
    for (int round = 0; round < 32; ++round) {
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
            if ((msgs[i].msg_hdr.msg_flags & MSG_TRUNC) || msgs[i].msg_hdr.msg_namelen != sizeof(sockaddr_in)) {
                Malformed(from[i], "truncated, or not from an IPv4 address");
                continue;
            }
            HandleDatagram(from[i], std::span<const uint8_t>(recvArena_.data() + size_t(i) * kRecvSlot, msgs[i].msg_len), handler);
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

void UdpHost::HandleDatagram(const sockaddr_in& from, std::span<const uint8_t> d, const TransportHandler& handler) {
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
    Conn* c = (handshake ? byNonce_ : bySession_).Find(AddressKey(from), Get32(&d[2]));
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
                c->link.emplace(Get32(&d[6]), options_.timing, now);
                if (d.size() >= 12) c->link->setPeerAckDelay(Get16(&d[10]));
                c->link->SeedRtt(c->handshakeRttMs);
                bySession_.Put(AddressKey(from), c->link->session(), c);
                c->state = Conn::State::Open;
                TransportEvent ev;
                ev.kind = TransportEvent::Kind::Connected;
                ev.peer = c->id;
                handler(ev);
            } else {
                Log::Warning("varnet transport: {} refused the connection ({})", inet_ntoa(from.sin_addr),
                             d[6] == kRefuseFull ? "full" : d[6] == kRefuseVersion ? "another transport version" : "no reason");
                Drop(*c, false, handler);
            }
            return;
        }
        case UdpType::Close:
            if (!c->link || d.size() < 7 || Get32(&d[2]) != c->link->session()) {
                Malformed(from, "a close that matches no session");
                return;
            }
            Drop(*c, d[6] == 1, handler);
            return;
        case UdpType::Data: {
            if (!c->link || (c->state != Conn::State::Open && c->state != Conn::State::Closing)) {
                Stray(from);
                return;
            }
            // One captured pointer fits the function object's own storage: no allocation per datagram.
            struct Target {
                Conn* c;
                const TransportHandler* handler;
            } to{c, &handler};
            auto r = c->link->OnData(d, Now(), [&to](uint8_t channel, std::span<const uint8_t> m) {
                // A handler may close this connection: later messages of the datagram are dropped.
                if (to.c->state == Conn::State::Dead) return;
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
                Log::Warning("varnet transport: {}:{} broke the protocol; connection closed", inet_ntoa(from.sin_addr),
                             ntohs(from.sin_port));
                SendClose(*c, false);
                Drop(*c, false, handler);
                return;
            }
            if (c->state != Conn::State::Dead) MarkDirty(*c);  // its flush sets its next wake time too
            return;
        }
        default: return;  // Connect went to HandleConnect; other types were refused above
    }
}

void UdpHost::HandleConnect(const sockaddr_in& from, std::span<const uint8_t> d, const TransportHandler& handler) {
    if (d.size() < kConnectBytes) {
        Malformed(from, "a short connect");
        return;
    }
    uint32_t nonce = Get32(&d[4]), cookie = Get32(&d[8]);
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
    uint64_t epoch = Now() / kCookieEpochMs;
    if (cookie == 0 || (cookie != Cookie(from, nonce, epoch) && cookie != Cookie(from, nonce, epoch - 1))) {
        b.push_back(uint8_t(UdpType::Challenge));
        Put32(b, nonce);
        Put32(b, Cookie(from, nonce, epoch));
        // Our clock, echoed in the Connect that follows: the round trip without keeping state.
        Put16(b, uint16_t(Now() | 1u));
        SendRaw(from, b);
        return;
    }
    if (Conn* old = byNonce_.Find(AddressKey(from), nonce)) {  // our accept was lost: say it again
        b.push_back(uint8_t(UdpType::Accept));
        Put32(b, nonce);
        Put32(b, old->link->session());
        Put16(b, ownAckDelay);
        SendRaw(from, b);
        return;
    }
    if (accepted_ >= options_.maxConnections) {
        b.push_back(uint8_t(UdpType::Refuse));
        Put32(b, nonce);
        b.push_back(kRefuseFull);
        SendRaw(from, b);
        return;
    }
    auto c = std::make_unique<Conn>();
    c->id = nextId_++;
    c->addr = from;
    c->state = Conn::State::Open;
    c->nonce = nonce;
    c->startedMs = Now();
    uint32_t session = uint32_t(rng_()) | 1u;
    while (bySession_.Contains(AddressKey(from), session)) session = uint32_t(rng_()) | 1u;
    c->link.emplace(session, options_.timing, c->startedMs);
    if (peerAckDelay) c->link->setPeerAckDelay(peerAckDelay);
    // An echo is only the client's word: it bears on its own connection's timer alone, and a
    // figure past any real round trip is not taken.
    if (int16_t rtt = int16_t(uint16_t(c->startedMs) - echoed); echoed != 0 && rtt >= -1 && rtt < 3000)
        c->link->SeedRtt(uint32_t(std::max<int>(1, rtt)));
    uint32_t id = c->id;
    byNonce_.Put(AddressKey(from), nonce, c.get());
    bySession_.Put(AddressKey(from), session, c.get());
    ++accepted_;
    Track(*c);
    conns_[id] = std::move(c);
    b.push_back(uint8_t(UdpType::Accept));
    Put32(b, nonce);
    Put32(b, session);
    Put16(b, ownAckDelay);
    SendRaw(from, b);
    TransportEvent ev;
    ev.kind = TransportEvent::Kind::Connected;
    ev.peer = id;
    handler(ev);
}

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
    for (uint32_t id : expired_)
        if (Conn* c = Find(id)) Drop(*c, false, handler);
}

// --- sending -----------------------------------------------------------------------------------

void UdpHost::FlushConn(Conn& c, uint64_t now) {
    if (!c.link) return;
    const uint64_t before = c.link->stats().retransmits;
    c.link->Flush(now, [&](std::span<const uint8_t> datagram) { SendRaw(c.addr, datagram); }, &flushScratch_);
    stats_.retransmits += c.link->stats().retransmits - before;
    if (c.state != Conn::State::Dead) Rewake(c);
}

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

void UdpHost::SendRaw(const sockaddr_in& to, std::span<const uint8_t> bytes) {
    if (bytes.size() > kUdpMaxPayload) return;
    if (sendCount_ == kBatch) SendBatch();
    std::memcpy(sendArena_.data() + sendCount_ * kUdpMaxPayload, bytes.data(), bytes.size());
    sendLen_[sendCount_] = bytes.size();
    sendTo_[sendCount_] = to;
    ++sendCount_;
}

void UdpHost::SendBatch() {
    if (sendCount_ == 0) return;
    mmsghdr msgs[kBatch];
    iovec iov[kBatch];
    for (size_t i = 0; i < sendCount_; ++i) {
        iov[i] = {sendArena_.data() + i * kUdpMaxPayload, sendLen_[i]};
        msgs[i] = {};
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
        msgs[i].msg_hdr.msg_name = &sendTo_[i];
        msgs[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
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

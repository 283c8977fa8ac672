// FuzzTransport.cpp -- libFuzzer target: the UDP transport's datagram parser and connection state
// machine. A service-side UdpHost on a loopback socket takes datagrams from a bare socket that
// has opened a real session (so Data and Close reach a connection), and a pair of UdpConnections
// is driven directly (datagrams, queued messages, time, flushes between them).
//
// The input is a script of records: [u8 op][u16 length][length bytes]. Op 0 sends the bytes to
// the host as they are; 1 sends them as a data datagram of the open session (magic, type, the
// session id, then the bytes, sealed under the session's key); 2 sends a sealed Close of the
// session with the bytes' first byte; 6 sends one of the last sealed datagrams again (a replay),
// with the bit the second byte names flipped unless it is 0 (a forgery); 3
// hands the bytes, behind a data header as op 1 makes it, to one connection of the pair; 4 queues them on it
// (channel from the first byte); 5 lets the first byte's 4 ms steps pass and flushes both ends
// into each other, losing the datagrams the bytes' bits say. Whatever the script, nothing may
// crash, the host's replies must be its own datagrams of at most one payload, and a connection
// may hold no more out-of-order bytes than its limit.
//
// FT_FUZZ_WRITE_SEEDS=DIR writes the seed scripts and exits.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "net/wire/UdpConnection.h"
#include "net/wire/UdpHost.h"

using namespace ft;
using namespace ft::wire;

namespace {

constexpr size_t kHeldLimit = 8192;

struct Bench {
    std::unique_ptr<UdpHost> host;
    int raw = -1;
    sockaddr_in to{};
    uint32_t nonce = 1;
};

Bench& TheBench() {
    static Bench b = [] {
        Bench b;
        UdpHostOptions o;
        o.accept = true;
        o.maxConnections = 64;
        o.limits.connectionsPerAddress = 0;
        o.limits.connectionsPerPrefix = 0;
        o.limits.handshakesPerSecondPerAddress = 0;
        o.limits.handshakesPerSecond = 0;
        o.limits.freshConnections = 8;
        o.limits.heldBytesPerConnection = kHeldLimit;
        std::string error;
        b.host = UdpHost::Bind("127.0.0.1", 0, o, &error);
        if (!b.host) {
            std::fprintf(stderr, "cannot bind the host: %s\n", error.c_str());
            std::abort();
        }
        b.raw = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        b.to.sin_family = AF_INET;
        b.to.sin_port = htons(b.host->port());
        inet_pton(AF_INET, "127.0.0.1", &b.to.sin_addr);
        sockaddr_in me = b.to;
        me.sin_port = 0;
        bind(b.raw, reinterpret_cast<sockaddr*>(&me), sizeof me);
        return b;
    }();
    return b;
}

void SendRaw(Bench& b, const std::vector<uint8_t>& d) {
    sendto(b.raw, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&b.to), sizeof b.to);
}

// Lets the host read and answer, and checks every answer; returns the last one.
std::vector<uint8_t> Pump(Bench& b) {
    std::vector<uint8_t> last;
    for (int i = 0; i < 3; ++i) {
        b.host->Service(0, [](const TransportEvent&) {});
        b.host->Flush();
        uint8_t buf[4096];
        for (;;) {
            ssize_t n = recv(b.raw, buf, sizeof buf, 0);
            if (n < 0) break;
            if (size_t(n) > kUdpMaxDatagram || n < 2 || buf[0] != kUdpMagic) {
                std::fprintf(stderr, "the host sent a datagram of %zd bytes that is not its own\n", n);
                std::abort();
            }
            last.assign(buf, buf + n);
        }
    }
    return last;
}

std::vector<uint8_t> ConnectDatagram(uint32_t nonce, uint32_t cookie, const UdpKey& key = {}) {
    std::vector<uint8_t> d{kUdpMagic, uint8_t(UdpType::Connect)};
    udp::Put16(d, kUdpVersion);
    udp::Put32(d, nonce);
    udp::Put32(d, cookie);
    d.resize(16, 0);
    d.insert(d.end(), key.begin(), key.end());
    d.resize(kUdpConnectBytes, 0);
    return d;
}

struct Session {
    uint32_t id = 0;
    UdpSessionKeys keys;
    uint64_t counter = 1;
    std::vector<std::vector<uint8_t>> sent;  // the last few sealed datagrams, for replays
};

// A real handshake, so the script's data datagrams reach a connection.
Session OpenSession(Bench& b) {
    Session s;
    UdpKeyPair mine = UdpKeyPair::Generate();
    uint32_t nonce = b.nonce++ | 1u;
    SendRaw(b, ConnectDatagram(nonce, 0, mine.publicKey));
    std::vector<uint8_t> challenge = Pump(b);
    if (challenge.size() < 10 || challenge[1] != uint8_t(UdpType::Challenge)) return s;
    SendRaw(b, ConnectDatagram(nonce, udp::Get32(&challenge[6]), mine.publicKey));
    std::vector<uint8_t> accept = Pump(b);
    if (accept.size() < 92 || accept[1] != uint8_t(UdpType::Accept)) return s;
    UdpKey eph, key;
    std::memcpy(eph.data(), &accept[12], 32);
    std::memcpy(key.data(), &accept[44], 32);
    if (!DeriveClientKeys(mine, eph, key, nonce, udp::Get32(&accept[6]), s.keys)) return s;
    s.id = udp::Get32(&accept[6]);
    return s;
}

// magic, type, session, counter, then `body` sealed.
void SendSealed(Bench& b, Session& s, uint8_t type, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> d{kUdpMagic, type};
    udp::Put32(d, s.id);
    udp::Put32(d, uint32_t(s.counter));
    udp::Put32(d, uint32_t(s.counter >> 32));
    d.resize(14 + body.size() + kUdpTagBytes);
    UdpSeal(s.keys.send, s.counter++, std::span<const uint8_t>(d.data(), 14), body, d.data() + 14);
    SendRaw(b, d);
    s.sent.push_back(d);
    if (s.sent.size() > 8) s.sent.erase(s.sent.begin());
}

struct Pair {
    UdpTiming timing;
    UdpConnection a{9, timing, 0}, b{9, timing, 0};
    uint64_t now = 0;
    Pair() {
        a.setHeldLimit(kHeldLimit);
        b.setHeldLimit(kHeldLimit);
    }
};

void CheckHeld(const UdpConnection& c) {
    if (c.heldBytes() > kHeldLimit) {
        std::fprintf(stderr, "a connection holds %zu early bytes (limit %zu)\n", c.heldBytes(), kHeldLimit);
        std::abort();
    }
}

void Record(std::vector<uint8_t>& script, uint8_t op, const std::vector<uint8_t>& bytes) {
    script.push_back(op);
    udp::Put16(script, uint16_t(bytes.size()));
    script.insert(script.end(), bytes.begin(), bytes.end());
}

void WriteSeeds(const std::string& dir) {
    // Genuine data datagrams from a connection, without their session (op 1 and 3 put one in):
    // a message in parts, an unreliable one, then acknowledgement ranges after a loss.
    UdpTiming t;
    UdpConnection a(9, t, 0), b(9, t, 0);
    std::vector<std::vector<uint8_t>> fromA, fromB;
    a.Queue(0, std::vector<uint8_t>(3000, 0x41));
    a.Queue(1, std::vector<uint8_t>(40, 0x42));
    a.Queue(0, std::vector<uint8_t>(10, 0x43));
    a.Flush(1, [&](std::span<const uint8_t> d) { fromA.emplace_back(d.begin(), d.end()); });
    for (size_t i = 1; i < fromA.size(); ++i) b.OnData(fromA[i], 5, [](uint8_t, std::span<const uint8_t>) {});
    b.Flush(60, [&](std::span<const uint8_t> d) { fromB.emplace_back(d.begin(), d.end()); });
    auto body = [](const std::vector<uint8_t>& d) {
        std::vector<uint8_t> b{d[1]};  // the type byte's flags, then what follows the session
        b.insert(b.end(), d.begin() + 6, d.end());
        return b;
    };

    std::vector<uint8_t> host, pair, junk;
    for (auto& d : fromA) Record(host, 1, body(d));
    for (auto& d : fromB) Record(host, 1, body(d));
    Record(host, 6, {0, 0});         // a replay
    Record(host, 6, {1, 13 * 8 + 2});  // a forgery: a bit of the counter
    Record(host, 6, {2, 40});          // a forgery: a bit of the ciphertext
    Record(host, 1, {});                 // sealed, but too short for any body
    Record(host, 2, {1});
    for (auto& d : fromA) Record(pair, 3, body(d));
    for (auto& d : fromB) Record(pair, 3, body(d));
    Record(pair, 4, std::vector<uint8_t>(2500, 0));
    Record(pair, 4, {1, 2, 3});
    Record(pair, 5, {50, 0x55});
    Record(pair, 5, {200, 0});
    Record(junk, 0, ConnectDatagram(7, 0));
    Record(junk, 0, ConnectDatagram(7, 12345));
    Record(junk, 0, {kUdpMagic, uint8_t(UdpType::Accept), 1, 2, 3, 4, 5, 6, 7, 8});
    Record(junk, 0, {kUdpMagic, uint8_t(UdpType::Data) | kUdpHasAckRanges, 9, 9, 9, 9, 0, 0});
    Record(junk, 1, {0x80, 0, 0, 3, 0xff, 0xff, 0xff, 0xff});
    for (auto& [name, script] : {std::pair{"host.bin", host}, std::pair{"pair.bin", pair}, std::pair{"junk.bin", junk}}) {
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(script.data()), std::streamsize(script.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("FT_FUZZ_WRITE_SEEDS")) {
        WriteSeeds(dir);
        std::exit(0);
    }
    Log::SetLevel(LogLevel::Error);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bench& bench = TheBench();
    Session session = OpenSession(bench);
    Pair pair;
    bool tampered = false;  // a datagram of the script's own reached the pair: it may disagree now
    size_t at = 0;
    while (at + 3 <= size) {
        uint8_t op = data[at];
        size_t len = std::min<size_t>(udp::Get16(&data[at + 1]), size - at - 3);
        std::vector<uint8_t> bytes(data + at + 3, data + at + 3 + len);
        at += 3 + len;
        switch (op % 7) {
            case 0:
                SendRaw(bench, bytes);
                Pump(bench);
                break;
            case 1:
            case 2: {
                uint8_t type = uint8_t(op % 7 == 1 ? UdpType::Data : UdpType::Close);
                size_t from = 0;
                if (op % 7 == 1 && !bytes.empty()) type |= bytes[from++] & kUdpHasAckRanges;
                SendSealed(bench, session, type, std::vector<uint8_t>(bytes.begin() + long(from), bytes.end()));
                Pump(bench);
                break;
            }
            case 6: {
                if (session.sent.empty()) break;
                std::vector<uint8_t> d = session.sent[(bytes.empty() ? 0 : bytes[0]) % session.sent.size()];
                if (bytes.size() > 1 && bytes[1]) d[bytes[1] / 8 % d.size()] ^= uint8_t(1 << (bytes[1] % 8));
                SendRaw(bench, d);
                Pump(bench);
                break;
            }
            case 3: {
                std::vector<uint8_t> d{kUdpMagic, uint8_t(UdpType::Data)};
                size_t from = 0;
                if (!bytes.empty()) d[1] |= bytes[from++] & kUdpHasAckRanges;
                udp::Put32(d, 9);
                d.insert(d.end(), bytes.begin() + from, bytes.end());
                tampered = true;
                if (pair.a.OnData(d, pair.now, [](uint8_t, std::span<const uint8_t>) {}) == UdpConnection::Rx::Violation)
                    return 0;  // the host would close the connection here
                CheckHeld(pair.a);
                break;
            }
            case 4:
                pair.b.Queue(bytes.empty() ? 0 : bytes[0] & 1, bytes);
                break;
            case 5: {
                uint8_t steps = bytes.empty() ? 1 : bytes[0];
                uint32_t lose = bytes.size() > 1 ? bytes[1] : 0;
                for (uint32_t s = 0; s < steps; ++s) {
                    pair.now += 4;
                    size_t n = 0;
                    bool violated = false;
                    auto deliverTo = [&](UdpConnection& c) {
                        return [&, cp = &c](std::span<const uint8_t> d) {
                            if ((lose >> (n++ % 8)) & 1) return;
                            if (cp->OnData(d, pair.now, [](uint8_t, std::span<const uint8_t>) {}) == UdpConnection::Rx::Violation)
                                violated = true;
                            CheckHeld(*cp);
                        };
                    };
                    pair.b.Flush(pair.now, deliverTo(pair.a));
                    pair.a.Flush(pair.now, deliverTo(pair.b));
                    if (violated && tampered) return 0;
                    if (violated) {
                        std::fprintf(stderr, "two honest connections broke the protocol between them\n");
                        std::abort();
                    }
                }
                break;
            }
        }
    }
    // The session goes, so the host's table does not grow from input to input.
    SendSealed(bench, session, uint8_t(UdpType::Close), {0});
    Pump(bench);
    return 0;
}

// BurstMain.cpp -- varnet-burst: a burst of reliable messages, as a joiner's replay, over a path.
//
// `--serve ADDRESS` waits for one connection and, once it is up, queues `--messages` reliable
// messages of `--bytes` each at once; `--to ADDRESS:PORT` connects, times from the connection
// being up to the last message, checks every message arrived whole and in order, and prints one
// JSON line. Varnet's own transport, or ENet with `--enet` on both ends. Each end gives up after
// `--limit-s`.
#include <enet/enet.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EnetDrain.h"
#include "net/wire/UdpHost.h"

namespace {

using namespace ft::wire;

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The first four bytes carry the message's number in the machine's own byte order, and the rest is
// filled with the low byte of i * 7, so message 40 is filled with 24 (280 - 256). The size is
// never under four, which leaves room for the number even if fewer bytes are asked for.
std::vector<uint8_t> Message(uint32_t i, size_t bytes) {
    std::vector<uint8_t> m(std::max<size_t>(bytes, 4), uint8_t(i * 7));
    std::memcpy(m.data(), &i, 4);
    return m;
}

struct Options {
    std::string serve, to;
    int messages = 1500, bytes = 100;
    double limitS = 60;
    bool enet = false;
};

// Checks what arrives; true once all have.
struct Tally {
    // Held by reference, so the options must outlive the tally.
    const Options& o;
    // Both the count of messages taken and the number the next one must carry.
    uint32_t next = 0;
    bool bad = false;
    bool Take(std::span<const uint8_t> m) {
        uint32_t i = 0;
        if (m.size() >= 4) std::memcpy(&i, m.data(), 4);
        // A wrong number or length marks the whole run bad for good, but the count still moves on,
        // so the run can finish and report. A message under four bytes leaves i at 0 and fails on
        // its length.
        if (i != next || m.size() != size_t(std::max(o.bytes, 4))) bad = true;
        ++next;
        return int(next) >= o.messages;
    }
};

// Rates are over the time from the connection being up to the last message, and goodput counts
// message bytes only, no headers. With 1500 messages of 100 bytes in 0.5 s: 3000 messages/s, and
// 150000 / 1024 / 0.5 = 293.0 KiB/s.
void Report(const Options& o, const char* transport, int64_t upUs, int64_t doneUs, const Tally& t) {
    double s = double(doneUs - upUs) * 1e-6;
    std::printf("{\"transport\":\"%s\",\"messages\":%d,\"bytes\":%d,\"received\":%u,\"in_order\":%s,\"ms\":%.1f,"
                "\"messages_per_s\":%.0f,\"goodput_kib_per_s\":%.1f}\n",
                transport, o.messages, o.bytes, t.next, t.bad ? "false" : "true", s * 1e3, double(t.next) / s,
                double(t.next) * std::max(o.bytes, 4) / 1024.0 / s);
}

int Varnet(const Options& o) {
    UdpHostOptions uo;
    uo.accept = !o.serve.empty();
    std::string error;
    // Port 0 leaves the choice to the system; the serving end prints the port it got, for the
    // other end's --to.
    auto host = UdpHost::Bind(uo.accept ? o.serve : "0.0.0.0", 0, uo, &error);
    if (!host) {
        std::fprintf(stderr, "varnet-burst: %s\n", error.c_str());
        return 1;
    }
    const int64_t end = NowUs() + int64_t(o.limitS * 1e6);
    if (uo.accept) {
        std::printf("varnet-burst listening on %s:%u\n", o.serve.c_str(), unsigned(host->port()));
        // Stdout to a pipe is buffered in blocks, so without the flush a script waiting for the
        // port would not see this line while the loop runs.
        std::fflush(stdout);
        uint32_t peer = 0;
        bool gone = false;
        while (!gone && NowUs() < end) {
            host->Service(5, [&](const TransportEvent& ev) {
                // Peer 0 means nobody has come yet: the first connection gets the burst, and later
                // ones get nothing.
                if (ev.kind == TransportEvent::Kind::Connected && !peer) {
                    peer = ev.peer;
                    for (int i = 0; i < o.messages; ++i) host->Send(peer, 0, Message(uint32_t(i), size_t(o.bytes)));
                }
                // The loop goes on after queueing, because the host must be serviced for the burst
                // to be sent and resent. The receiver's leaving is the sign that it is done;
                // reaching the limit first gives exit status 1.
                if (ev.kind == TransportEvent::Kind::Disconnected && ev.peer == peer) gone = true;
            });
            host->Flush();
        }
        std::fprintf(stderr, "varnet-burst: retransmits %llu\n", (unsigned long long)host->stats().retransmits);
        return gone ? 0 : 1;
    }
    std::string h = o.to.substr(0, o.to.rfind(':'));
    uint16_t port = uint16_t(std::atoi(o.to.c_str() + o.to.rfind(':') + 1));
    uint32_t conn = host->Connect(h, port, &error);
    if (!conn) {
        std::fprintf(stderr, "varnet-burst: %s\n", error.c_str());
        return 1;
    }
    Tally t{o};
    int64_t upUs = 0, doneUs = 0;
    while (!doneUs && NowUs() < end) {
        host->Service(1, [&](const TransportEvent& ev) {
            if (ev.kind == TransportEvent::Kind::Connected) upUs = NowUs();
            // The channel is tested before Take, so a message on another channel is not counted.
            // The clock is read inside the callback, as the last message is handed over.
            if (ev.kind == TransportEvent::Kind::Received && ev.channel == 0 && t.Take(ev.data)) doneUs = NowUs();
        });
        host->Flush();
    }
    // On a timeout the interval ends now, so the report shows what came until then; the short
    // count makes the exit status 1.
    if (!doneUs) doneUs = NowUs();
    Report(o, "varnet", upUs, doneUs, t);
    host->Close(conn, true, true);
    return int(t.next) == o.messages && !t.bad ? 0 : 1;
}

int Enet(const Options& o) {
    if (enet_initialize() != 0) return 1;
    const bool serving = !o.serve.empty();
    ENetAddress addr{};
    enet_address_set_host_ip(&addr, serving ? o.serve.c_str() : "0.0.0.0");
    // One peer, two channels and no bandwidth limits. A null address makes a host that only
    // connects out.
    ENetHost* host = enet_host_create(serving ? &addr : nullptr, 1, 2, 0, 0);
    if (!host) return 1;
    // The address asked for had port 0, so the port really bound is read back from the socket for
    // the line below.
    enet_socket_get_address(host->socket, &host->address);
    const int64_t end = NowUs() + int64_t(o.limitS * 1e6);
    if (serving) {
        std::printf("varnet-burst listening on %s:%u\n", o.serve.c_str(), unsigned(host->address.port));
        std::fflush(stdout);
        bool gone = false, sent = false;
        while (!gone && NowUs() < end)
            ft::bench::DrainEnet(host, 5, [&](ENetEvent& ev) {
                if (ev.type == ENET_EVENT_TYPE_CONNECT && !sent) {
                    sent = true;
                    for (int i = 0; i < o.messages; ++i) {
                        auto m = Message(uint32_t(i), size_t(o.bytes));
                        // Without the no-allocate flag ENet copies the data into the packet, so m
                        // may go at the end of each round.
                        enet_peer_send(ev.peer, 0, enet_packet_create(m.data(), m.size(), ENET_PACKET_FLAG_RELIABLE));
                    }
                    enet_host_flush(host);
                }
                if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
                if (ev.type == ENET_EVENT_TYPE_DISCONNECT) gone = true;
            });
        enet_host_destroy(host);
        return gone ? 0 : 1;
    }
    ENetAddress to{};
    enet_address_set_host_ip(&to, o.to.substr(0, o.to.rfind(':')).c_str());
    to.port = uint16_t(std::atoi(o.to.c_str() + o.to.rfind(':') + 1));
    // This only starts the connection; timing begins at the CONNECT event. A null peer means no
    // event will come, and the loop runs to its limit.
    ENetPeer* peer = enet_host_connect(host, &to, 2, 0);
    Tally t{o};
    int64_t upUs = 0, doneUs = 0;
    while (!doneUs && NowUs() < end)
        ft::bench::DrainEnet(host, 1, [&](ENetEvent& ev) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT) upUs = NowUs();
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                if (ev.channelID == 0 && t.Take(std::span<const uint8_t>(ev.packet->data, ev.packet->dataLength))) doneUs = NowUs();
                // A received packet belongs to the caller. It is destroyed only after Take, whose
                // span looks into the packet's own data.
                enet_packet_destroy(ev.packet);
            }
        });
    if (!doneUs) doneUs = NowUs();
    Report(o, "enet", upUs, doneUs, t);
    // Tells the serving end at once, without waiting for an answer, so that its loop can see the
    // disconnect and end.
    if (peer) enet_peer_disconnect_now(peer, 0);
    enet_host_flush(host);
    enet_host_destroy(host);
    return int(t.next) == o.messages && !t.bad ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App app{"varnet-burst: a burst of reliable messages (a join's replay) across a path"};
    app.add_option("--serve", o.serve, "listen on this address and send the burst to the first connection");
    app.add_option("--to", o.to, "connect to HOST:PORT and receive the burst");
    app.add_option("--messages", o.messages, "messages in the burst")->check(CLI::Range(1, 100000));
    app.add_option("--bytes", o.bytes, "bytes of each")->check(CLI::Range(4, 60000));
    app.add_option("--limit-s", o.limitS, "give up after this long")->check(CLI::Range(1.0, 600.0));
    app.add_flag("--enet", o.enet, "ENet on both ends instead of Varnet's transport");
    CLI11_PARSE(app, argc, argv);
    // The two are equal when both are given or neither is; exactly one must choose the role.
    if (o.serve.empty() == o.to.empty()) {
        std::fprintf(stderr, "varnet-burst: one of --serve and --to\n");
        return 2;
    }
    return o.enet ? Enet(o) : Varnet(o);
}

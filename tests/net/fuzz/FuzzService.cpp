// FuzzService.cpp -- libFuzzer target: the whole service (every handler, the cache, pages,
// budgets, ownership and write rules) driven by several fake clients over the in-process network.
//
// The input is a script of records: [u8 client][u8 op][u16 length][length bytes]. Op 0 sends the
// bytes to the service as one datagram on the reliable channel, 1 on the unreliable one, 2 lets
// 0..2.55 s pass, 3 closes the client's connection, 4 connects it again, 5 cuts its link (the
// service only notices by the timeout), 6 sends a rejoin with the last ticket it was given (on a
// new connection if its link was cut). Each client says Hello
// when it connects, so scripts start past the handshake. Whatever the script, the service must
// not crash and everything it sends must decode.
//
// FT_FUZZ_WRITE_SEEDS=DIR writes the seed scripts (one per common session) and exits.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "net/wire/LoopbackNetwork.h"
#include "net/wire/Messages.h"
#include "service/Service.h"

using namespace ft;
using namespace ft::wire;

namespace {

constexpr int kClients = 4;

struct Client {
    std::unique_ptr<ClientTransport> transport;
    uint32_t peer = 0;
    bool cut = false;
    std::string ticket;
};

void Check(std::span<const uint8_t> data, Client& c) {
    std::vector<Message> out;
    if (!DecodeBatch(data, out).ok()) {
        std::fprintf(stderr, "the service sent a datagram that does not decode\n");
        std::abort();
    }
    for (auto& m : out)
        if (auto* t = std::get_if<RejoinTicket>(&m)) c.ticket = t->ticket;
}

void Connect(LoopbackNetwork& net, Client& c, int index) {
    c.transport = net.Connect();
    c.peer = net.lastPeer();
    c.cut = false;
    std::vector<uint8_t> hello;
    EncodeMessage(Hello{kHelloMagic, kProtocolVersion, "1.0", "fuzz" + std::to_string(index)}, hello);
    c.transport->Send(0, hello);
}

// Seed scripts -------------------------------------------------------------------------------------
struct Script {
    std::vector<uint8_t> bytes;
    void Add(uint8_t client, uint8_t op, std::span<const uint8_t> data = {}) {
        bytes.push_back(client);
        bytes.push_back(op);
        bytes.push_back(uint8_t(data.size() & 0xFF));
        bytes.push_back(uint8_t(data.size() >> 8));
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    void Send(uint8_t client, std::vector<Message> ms, uint8_t op = 0) {
        std::vector<uint8_t> d;
        for (auto& m : ms) EncodeMessage(m, d);
        Add(client, op, d);
    }
    void Wait(uint8_t tenMs) { Add(0, 2, std::span<const uint8_t>(&tenMs, 1)); }
};

InstantiateCall Spawn(int32_t first, bool roomObject) {
    InstantiateCall c;
    c.data.templateName = "Avatar";
    c.data.isRoomObject = roomObject;
    c.data.viewIds = {first, first + 1};
    return c;
}

void WriteSeeds(const std::string& dir) {
    std::vector<std::pair<std::string, Script>> seeds;
    {
        Script s;  // a room, a joiner, calls, properties, objects, streams, a scene change, a leave
        s.Send(0, {CreateRoom{"R", 8, true, true, {{"map", Value("Desert")}}, {"map"}},
                   DeclareWriteRules{{{"kills", true, kWriterOwner, kWriterAnyone, 1}}}});
        s.Wait(2);
        s.Send(1, {JoinRoom{"R"}});
        s.Wait(2);
        s.Send(0, {Spawn(1001, false), Spawn(1003, true), RpcCall{1001, WireTarget::AllBuffered, "Hit", {Value(int32_t(5))}}});
        s.Send(1, {Spawn(2001, false), SetProperties{1, {{"kills", Value(int32_t(1))}}}, TransferOwnership{1003, 2}});
        s.Send(1, {StreamData{0, {{2001, {1, 2, 3}}, {1001, {4}}}}}, 1);
        s.Wait(5);
        s.Send(2, {JoinLobby{}});
        s.Send(3, {JoinRandomRoom{}});
        s.Wait(5);
        s.Send(0, {LoadScene{"Map2"}, ClearRpcs{1001}, DestroyCall{1003}, SetMasterClient{2}});
        s.Send(1, {LeaveRoom{}});
        s.Add(3, 3);
        s.Wait(50);
        seeds.push_back({"session.bin", s});
    }
    {
        Script s;  // traffic that presses on the limits
        s.Send(0, {CreateRoom{"", 0, true, true, {}, {}}});
        s.Wait(2);
        s.Send(1, {JoinRandomRoom{}});
        s.Wait(2);
        std::vector<Value> args(15, Value(std::string(1000, 'x')));
        s.Send(0, {RpcCall{1, WireTarget::AllBuffered, "Big", args}});
        s.Send(1, {SetProperties{0, {{"a", Value(std::string(1000, 'a'))}, {"b", Value(std::string(1000, 'b'))}}}});
        s.Send(1, {SetProperties{0, {{"c", Value(std::string(1000, 'c'))}, {"d", Value(std::string(1000, 'd'))}}}});
        s.Add(1, 3);
        s.Wait(255);
        s.Add(1, 4);
        s.Send(1, {JoinRoom{"Room-1"}});
        s.Wait(10);
        seeds.push_back({"limits.bin", s});
    }
    {
        Script s;  // a member's link dies, the service times him out and he comes back with his ticket
        s.Send(0, {CreateRoom{"R", 4, true, true, {}, {}}});
        s.Wait(2);
        s.Send(1, {JoinRoom{"R"}});
        s.Wait(2);
        s.Send(1, {Spawn(2001, false), SetProperties{2, {{"kills", Value(int32_t(2))}}}});
        s.Wait(2);
        s.Add(1, 5);
        for (int i = 0; i < 5; ++i) s.Wait(255);
        s.Send(0, {RpcCall{1, WireTarget::AllBuffered, "WhileAway", {}}});
        s.Add(1, 6);
        s.Wait(5);
        s.Send(1, {RpcCall{2001, WireTarget::Others, "Back", {}}});
        s.Add(2, 6);  // a ticket that holds no seat
        s.Wait(5);
        seeds.push_back({"rejoin.bin", s});
    }
    for (auto& [name, s] : seeds) {
        std::ofstream f(dir + "/" + name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(s.bytes.data()), std::streamsize(s.bytes.size()));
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
    auto net = LoopbackNetwork::Create(7);
    auto* n = net.get();
    service::ServiceConfig cfg;
    cfg.statsIntervalMs = 0;
    cfg.maxQueuedBytes = 256 * 1024;  // small, so slow-peer kicks happen within a script
    service::Service svc(net->CreateServer(), cfg, [n] { return n->nowMs(); }, [] { return 0.0; });
    Client clients[kClients];
    std::vector<std::unique_ptr<ClientTransport>> graveyard;
    for (int i = 0; i < kClients; ++i) Connect(*net, clients[i], i);
    auto tick = [&](uint64_t ms) {
        net->Advance(ms);
        svc.Step(0);
        // Client 3 never reads: the service must cut it off, not hold its output without end.
        for (int i = 0; i < kClients - 1; ++i)
            if (clients[i].transport)
                clients[i].transport->Poll([&, i](const TransportEvent& ev) {
                    if (ev.kind == TransportEvent::Kind::Received) Check(ev.data, clients[i]);
                });
    };
    tick(10);
    size_t pos = 0;
    while (pos + 4 <= size) {
        int who = data[pos] % kClients;
        uint8_t op = data[pos + 1] % 7;
        size_t len = size_t(data[pos + 2]) | size_t(data[pos + 3]) << 8;
        pos += 4;
        len = std::min(len, size - pos);
        std::span<const uint8_t> body(data + pos, len);
        pos += len;
        Client& c = clients[who];
        switch (op) {
            case 0:
            case 1:
                if (c.transport && !body.empty()) c.transport->Send(op, body);
                break;
            case 2: tick(body.empty() ? 10 : uint64_t(body[0]) * 10); break;
            case 3:
                if (c.transport) c.transport->Disconnect();
                c.transport.reset();
                break;
            case 4:
                if (!c.transport) Connect(*net, c, who);
                break;
            case 5:
                if (c.transport) net->SetCut(c.peer, true), c.cut = true;
                break;
            case 6: {
                if (c.cut || !c.transport) {
                    // Kept, not closed: a close would tell the service, the cut link must not.
                    if (c.transport) graveyard.push_back(std::move(c.transport));
                    Connect(*net, c, who);
                }
                std::vector<uint8_t> rejoin;
                EncodeMessage(RejoinRoom{c.ticket}, rejoin);
                c.transport->Send(0, rejoin);
                break;
            }
        }
        tick(10);
    }
    for (int i = 0; i < 20; ++i) tick(50);
    return 0;
}

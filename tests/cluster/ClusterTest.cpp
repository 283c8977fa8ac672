// ClusterTest.cpp -- nodes behind one Redis directory: one lobby, joins across nodes, name
// claims, tickets, a node that dies, a Redis that goes away and comes back.
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>

#include <httplib.h>

#include "ClusterKit.h"
#include "net/client/NetTestKit.h"
#include "net/wire/UdpHost.h"

#ifdef FT_VARNET_SERVER_BIN

namespace ft::test {
namespace {

using namespace std::chrono_literals;

// A protocol client without NetClient: for what a game client never sends.
class RawEnet {
public:
    // The constructor pumps until the Connected event and then queues the Hello, so whatever the
    // caller sends next follows that Hello on channel 0. It does not wait for the Welcome, and if
    // the 30 s pass it returns all the same: a test that depends on the link checks connected() or
    // waits for a reply.
    explicit RawEnet(uint16_t port) {
        std::string error;
        host_ = wire::UdpHost::Bind("127.0.0.1", 0, {}, &error);
        conn_ = host_->Connect("127.0.0.1", port);
        auto end = std::chrono::steady_clock::now() + 30s;  // bounds a hang; connects at once
        while (!connected_ && std::chrono::steady_clock::now() < end) Pump(2);
        Send(wire::Hello{wire::kHelloMagic, wire::kProtocolVersion, "1.0", "raw"});
    }
    bool connected() const { return connected_; }
    // The flush pushes the packet out here, so a test can send on one client and turn to another
    // without pumping the first.
    void Send(const wire::Message& m) {
        std::vector<uint8_t> bytes;
        wire::EncodeMessage(m, bytes);
        host_->Send(conn_, 0, bytes);
        host_->Flush();
    }
    // The loop runs its body before it looks at the clock, so even Pump(0) services the host once.
    // Nothing arrives between calls: a client that is not being pumped sees no replies, they wait
    // in its socket.
    void Pump(int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            host_->Service(1, [&](const wire::TransportEvent& ev) {
                if (ev.kind == wire::TransportEvent::Kind::Connected) connected_ = true;
                // A packet may hold several messages. They are added to the end of got in the
                // order they came, behind those of earlier packets.
                if (ev.kind == wire::TransportEvent::Kind::Received) wire::DecodeBatch(ev.data, got);
            });
            host_->Flush();
        } while (std::chrono::steady_clock::now() < end);
    }
    // The bounds below only stop a hang: each returns at the event.
    template <class T> const T* Wait(int ms = 30000) {
        // got is searched from its start before each pump, so a message that came earlier counts
        // too, and a second Wait for the same type returns the same old one. The pointer leads
        // into got: a later pump that appends, or a clear, can leave it dangling, so copy what
        // must outlive that.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            for (auto& m : got)
                if (auto* t = std::get_if<T>(&m)) return t;
            Pump(5);
        }
        return nullptr;
    }
    // The answer to a room operation: JoinedRoom, OperationFailed or Redirect.
    const wire::Message* WaitAnswer(int ms = 30000) {
        // The first match in order of arrival wins, whichever of the three it is. A reply to an
        // earlier request would match as well, so a test that sends several requests over one
        // client clears got before each.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            for (auto& m : got)
                if (std::holds_alternative<wire::JoinedRoom>(m) || std::holds_alternative<wire::OperationFailed>(m) ||
                    std::holds_alternative<wire::Redirect>(m))
                    return &m;
            Pump(5);
        }
        return nullptr;
    }
    // Grows with everything received; only the tests empty it, by calling clear() before a request
    // whose answer must be a new one.
    std::vector<wire::Message> got;

private:
    std::unique_ptr<wire::UdpHost> host_;
    uint32_t conn_ = 0;
    bool connected_ = false;
};

// Adds game clients that live in the test process. They have no thread of their own: they move
// only while RunUntil steps them, so a check that depends on the network belongs inside a RunUntil
// condition.
class Cluster : public ClusterFixture {
protected:
    // A skip or a fatal failure in the base SetUp returns from the base only, so the registration
    // still runs. GoogleTest then leaves out the test body but does call TearDown.
    void SetUp() override {
        ClusterFixture::SetUp();
        RegisterNetTestContent();
    }
    // The clients go first, while their nodes still run; the base then stops the nodes and after
    // them Redis. The pointers in probes are stale from here on and must not be followed.
    void TearDown() override {
        contexts.clear();
        ClusterFixture::TearDown();
    }
    // ConnectUsingSettings only begins the connection, so the caller steps with RunUntil until
    // inLobby() holds. The returned reference stays good when more players are added: the vector
    // moves its unique_ptrs, not the contexts they own.
    Context& Player(const std::string& name, const Node& node) {
        contexts.push_back(std::make_unique<Context>(name));
        Context& ctx = *contexts.back();
        NetClient& c = ctx.AddSubsystem<NetClient>();
        c.BindContext(ctx);
        c.SetServiceAddress({"127.0.0.1", node.port()});
        c.SetNickName(name);
        ContextScope s(ctx);
        GameObject* g = ctx.CreateObject("probe");
        // Keeps the probe object through scene loads, so the journal covers the whole life of the
        // client.
        ctx.DontDestroyOnLoad(g);
        probes[&ctx] = g->AddComponent<NetProbe>();
        EXPECT_TRUE(c.ConnectUsingSettings("1.0"));
        return ctx;
    }
    // The condition is tested before the first step, so one that already holds costs nothing, and
    // once more after the deadline, for a change made by the last step. All clients advance
    // together on this thread. With a condition that is always false the call serves as a pause
    // during which the clients go on running, which a plain sleep would not give.
    bool RunUntil(const std::function<bool()>& done, int maxMs = 30000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            for (auto& c : contexts) c->Step(0.005f);
            std::this_thread::sleep_for(1ms);
        }
        return done();
    }
    NetClient& nc(Context& c) { return c.Get<NetClient>(); }
    NetProbe& probe(Context& c) { return *probes.at(&c); }
    // A negative count accepts any number of players. Lists(c, "Dunes", 1) holds only while the
    // listing shows exactly one, so it also waits for a changed count to reach this client's node.
    static bool Lists(NetClient& c, const std::string& room, int players = -1) {
        for (auto& r : c.GetRoomList())
            if (r.name == room && (players < 0 || r.playerCount == players)) return true;
        return false;
    }
    // An ASSERT inside f leaves only the lambda: the failure is recorded, but the test goes on
    // after Do. What must stop the test has to be asserted in its own body.
    void Do(Context& c, const std::function<void(NetClient&)>& f) {
        ContextScope s(c);
        f(nc(c));
    }
    // Counts entries equal to the whole line, which shows that a callback came exactly once where
    // a search would only show that it came.
    static int Count(const NetProbe& p, const std::string& line) {
        return int(std::count(p.journal.begin(), p.journal.end(), line));
    }

    std::vector<std::unique_ptr<Context>> contexts;
    // Borrowed pointers, keyed by the context's address; each probe belongs to its context's
    // object.
    std::map<Context*, NetProbe*> probes;
};

// The host is on node a, the others on node b, so what they know of the room has to travel through
// the directory. The room holds three: host, guest and rover fill it, and a fourth client then
// tests the refusals.
TEST_F(Cluster, TwoNodesShowOneLobbyAndAJoinThroughEitherLandsInTheRoom) {
    Node& a = AddNode("a");
    Node& b = AddNode("b");
    ASSERT_TRUE(WaitForNodes(2));
    Context& host = Player("host", a);
    Context& guest = Player("guest", b);
    Context& rover = Player("rover", b);
    ASSERT_TRUE(RunUntil([&] { return nc(host).inLobby() && nc(guest).inLobby() && nc(rover).inLobby(); }));

    RoomOptions options;
    options.maxPlayers = 3;
    options.customRoomProperties = {{"map", Value("Desert")}};
    options.customRoomPropertiesForLobby = {"map"};
    Do(host, [&](NetClient& c) { ASSERT_TRUE(c.CreateRoom("Dunes", options)); });
    ASSERT_TRUE(RunUntil([&] { return nc(host).inRoom(); }));
    ASSERT_TRUE(RunUntil([&] { return Lists(nc(guest), "Dunes", 1); })) << "node b lists node a's room";
    for (auto& r : nc(guest).GetRoomList())
        if (r.name == "Dunes") {
            EXPECT_EQ(r.maxPlayers, 3);
            EXPECT_EQ(r.customProperties.GetString("map"), "Desert");
        }

    Do(guest, [](NetClient& c) { ASSERT_TRUE(c.JoinRoom("Dunes")); });
    ASSERT_TRUE(RunUntil([&] { return nc(guest).inRoom() && nc(host).playerList().size() == 2; }));
    // The guest was given b's port in Player(), so finding a's port here proves that the client
    // followed a redirect.
    EXPECT_EQ(nc(guest).serviceAddress().port, a.port()) << "the client moved to the room's node";
    EXPECT_EQ(nc(guest).currentRoom()->name(), "Dunes");
    EXPECT_EQ(Count(probe(guest), "Connected"), 1) << "the move is not a second connection to the game";
    EXPECT_EQ(Count(probe(guest), "JoinedLobby"), 1);
    EXPECT_EQ(Count(probe(guest), "JoinedRoom"), 1);

    // Dunes is the only room in the cluster, which is why the random pick can be checked by name.
    Do(rover, [](NetClient& c) { ASSERT_TRUE(c.JoinRandomRoom()); });
    ASSERT_TRUE(RunUntil([&] { return nc(rover).inRoom(); })) << nc(rover).lastError();
    EXPECT_EQ(nc(rover).currentRoom()->name(), "Dunes");
    ASSERT_TRUE(RunUntil([&] { return nc(host).playerList().size() == 3; }));

    // Full now: the front node refuses with today's reason, and random join finds nothing.
    Context& late = Player("late", b);
    // Waiting for a listed count of 3 matters: until b has heard that the room is full, it could
    // still send the client on to node a.
    ASSERT_TRUE(RunUntil([&] { return nc(late).inLobby() && Lists(nc(late), "Dunes", 3); }));
    Do(late, [](NetClient& c) { ASSERT_TRUE(c.JoinRoom("Dunes")); });
    ASSERT_TRUE(RunUntil([&] { return probe(late).Has("JoinFailed"); }));
    EXPECT_EQ(nc(late).lastErrorCode(), wire::ErrorCode::RoomFull);
    Do(late, [](NetClient& c) { ASSERT_TRUE(c.JoinRandomRoom()); });
    ASSERT_TRUE(RunUntil([&] { return probe(late).Has("RandomJoinFailed"); }));
    EXPECT_TRUE(nc(late).inLobby());

    // Leaving on node a: the room closes with its last player and leaves every lobby.
    for (Context* c : {&guest, &rover, &host}) Do(*c, [](NetClient& n) { ASSERT_TRUE(n.LeaveRoom()); });
    // The late client was refused by its front node and so still watches from b: the room has to
    // vanish there too, not just on the node that held it.
    ASSERT_TRUE(RunUntil([&] { return !Lists(nc(late), "Dunes") && nc(host).inLobby(); }));
}

// One player and one spectator are the limits here, so the room is full as soon as it is made. The
// first watcher getting in shows that the two kinds of seat are counted apart; the second one
// being refused shows that the spectator limit counts as well.
TEST_F(Cluster, AWatchThroughAnotherNodeSeatsASpectatorOnTheRoomsNode) {
    Node& a = AddNode("a");
    Node& b = AddNode("b");
    ASSERT_TRUE(WaitForNodes(2));
    Context& host = Player("host", a);
    Context& fan = Player("fan", b);
    Context& second = Player("second", b);
    ASSERT_TRUE(RunUntil([&] { return nc(host).inLobby() && nc(fan).inLobby() && nc(second).inLobby(); }));

    RoomOptions options;
    options.maxPlayers = 1;  // full with its host: a watch is no join
    options.maxSpectators = 1;
    Do(host, [&](NetClient& c) { ASSERT_TRUE(c.CreateRoom("Arena", options)); });
    ASSERT_TRUE(RunUntil([&] { return nc(host).inRoom() && Lists(nc(fan), "Arena", 1) && Lists(nc(second), "Arena", 1); }));

    Do(fan, [](NetClient& c) { ASSERT_TRUE(c.SpectateRoom("Arena")); });
    ASSERT_TRUE(RunUntil([&] { return nc(fan).inRoom(); })) << nc(fan).lastError();
    EXPECT_TRUE(nc(fan).isSpectating());
    EXPECT_EQ(nc(fan).serviceAddress().port, a.port()) << "the watcher moved to the room's node";
    EXPECT_EQ(nc(fan).currentRoom()->name(), "Arena");
    // Fatal on purpose: the next line indexes the first element, which an empty list does not
    // have.
    ASSERT_EQ(nc(fan).playerList().size(), 1u) << "the watcher sees the host and is not a player";
    EXPECT_EQ(nc(fan).playerList()[0]->nickName(), "host");
    EXPECT_EQ(Count(probe(fan), "Connected"), 1);

    // The room's node keeps the creator's limit: the next watcher sent there finds no seat and
    // is back in a lobby (the room node's, as after a refused join).
    Do(second, [](NetClient& c) { ASSERT_TRUE(c.SpectateRoom("Arena")); });
    ASSERT_TRUE(RunUntil([&] { return probe(second).Has("JoinFailed"); }));
    EXPECT_EQ(nc(second).lastErrorCode(), wire::ErrorCode::NoSpectatorSeat);
    EXPECT_FALSE(nc(second).inRoom());
    ASSERT_TRUE(RunUntil([&] { return nc(second).inLobby(); }));
    EXPECT_EQ(nc(host).playerList().size(), 1u);

    // What the host streams reaches the watcher across the move.
    Do(host, [](NetClient& c) { ASSERT_TRUE(c.currentRoom()->SetCustomProperties({{"round", Value(int32_t(2))}})); });
    ASSERT_TRUE(RunUntil([&] { return nc(fan).currentRoom()->customProperties().GetInt("round") == 2; }));

    // A room nobody holds is refused by the front node, as a join is.
    Do(second, [](NetClient& c) { ASSERT_TRUE(c.SpectateRoom("Nowhere")); });
    // The refusal from Arena is still in this journal, so a search for JoinFailed would succeed at
    // once. Only the second entry belongs to this request.
    ASSERT_TRUE(RunUntil([&] { return Count(probe(second), "JoinFailed") == 2; }));
    EXPECT_EQ(nc(second).lastErrorCode(), wire::ErrorCode::RoomMissing);
}

TEST_F(Cluster, AWatchTicketSeatsOneSpectatorOnce) {
    Node& a = AddNode("a");
    Node& b = AddNode("b");
    ASSERT_TRUE(WaitForNodes(2));
    RawEnet owner(a.port());
    owner.Send(wire::CreateRoom{"Stage", 2, true, true, {}, {}, 4});
    ASSERT_NE(owner.Wait<wire::JoinedRoom>(), nullptr);

    RawEnet front(b.port());
    std::string ticket;
    // Each failed try sleeps 50 ms, so 600 tries allow at least 30 s. got is emptied every time,
    // or WaitAnswer would keep returning the first refusal.
    for (int i = 0; i < 600 && ticket.empty(); ++i) {  // until b has heard of the room
        front.got.clear();
        front.Send(wire::SpectateRoom{"Stage"});
        const wire::Message* ans = front.WaitAnswer();
        if (auto* r = ans ? std::get_if<wire::Redirect>(ans) : nullptr) {
            EXPECT_EQ(r->address.substr(0, r->address.find('#')), a.address());
            ticket = r->ticket;
        } else {
            std::this_thread::sleep_for(50ms);
        }
    }
    ASSERT_FALSE(ticket.empty());
    // Clearing first makes sure that the answer returned belongs to this ticket. The result points
    // into the client's got and holds until that client is pumped or cleared again.
    auto present = [&](RawEnet& c) {
        c.got.clear();
        c.Send(wire::JoinWithTicket{ticket});
        return c.WaitAnswer();
    };
    RawEnet watcher(a.port());
    const wire::Message* ans = present(watcher);
    ASSERT_NE(ans, nullptr);
    auto* joined = std::get_if<wire::JoinedRoom>(ans);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->localActor, 0) << "seated as a spectator, not a player";
    EXPECT_EQ(joined->players.size(), 1u);

    // A new connection with the same ticket: the first client is already seated, so its own state
    // could be the cause of a refusal there.
    RawEnet again(a.port());
    ans = present(again);
    ASSERT_NE(ans, nullptr);
    auto* f = std::get_if<wire::OperationFailed>(ans);
    ASSERT_NE(f, nullptr) << "a watch ticket is spent once";
    EXPECT_EQ(f->code, wire::ErrorCode::BadTicket);
}

// Eight rounds give the two creates several chances to overlap. Each uses a new name and new
// clients, so a room left from an earlier round cannot decide the outcome.
TEST_F(Cluster, ARoomNameIsClaimedOnceWhenTwoNodesRaceForIt) {
    Node& a = AddNode("a");
    Node& b = AddNode("b");
    ASSERT_TRUE(WaitForNodes(2));
    for (int round = 0; round < 8; ++round) {
        std::string name = "Race-" + std::to_string(round);
        RawEnet x(a.port()), y(b.port());
        ASSERT_TRUE(x.connected() && y.connected());
        // Both handshakes are finished before either create goes out, so the two requests leave
        // back to back and neither node has a head start.
        ASSERT_NE(x.Wait<wire::Welcome>(), nullptr);
        ASSERT_NE(y.Wait<wire::Welcome>(), nullptr);
        x.Send(wire::CreateRoom{name, 0, true, true, {}, {}});
        y.Send(wire::CreateRoom{name, 0, true, true, {}, {}});
        const wire::Message* ax = x.WaitAnswer();
        const wire::Message* ay = y.WaitAnswer();
        ASSERT_TRUE(ax && ay);
        // Each holds_alternative adds 0 or 1: a sum of 2 would mean that both nodes made the room,
        // 0 that neither did.
        int created = std::holds_alternative<wire::JoinedRoom>(*ax) + std::holds_alternative<wire::JoinedRoom>(*ay);
        EXPECT_EQ(created, 1) << name;
        for (auto* ans : {ax, ay})
            if (auto* f = std::get_if<wire::OperationFailed>(ans)) {
                EXPECT_EQ(f->code, wire::ErrorCode::NameTaken);
            }
    }
}

TEST_F(Cluster, NamesTheNodesMakeUpNeverCollide) {
    Node& a = AddNode("a");
    Node& b = AddNode("b");
    ASSERT_TRUE(WaitForNodes(2));
    RawEnet x(a.port()), y(b.port());
    x.Send(wire::CreateRoom{"", 0, true, true, {}, {}});
    y.Send(wire::CreateRoom{"", 0, true, true, {}, {}});
    auto* jx = x.Wait<wire::JoinedRoom>();
    auto* jy = y.Wait<wire::JoinedRoom>();
    ASSERT_TRUE(jx && jy);
    // The names are read from the JoinedRoom replies of two different nodes, since a single node
    // comparing against its own rooms would prove nothing about the other.
    EXPECT_NE(jx->name, jy->name);
}

// /readyz of a node started with --metrics-address 127.0.0.1:0, polled until `until` holds of
// the answer (the bound only stops a hang).
struct Readiness {
    int port = 0;
    // 0 stands for no HTTP response at all, for instance while nothing listens on the port yet.
    int status = 0;
    std::string body;
    explicit Readiness(Node& node) {
        const std::string line = node.ReadLine();  // "varnet-server metrics on http://127.0.0.1:P/metrics"
        const size_t colon = line.rfind(':');
        if (line.find("metrics on") != std::string::npos && colon != std::string::npos)
            port = std::atoi(line.c_str() + colon + 1);
    }
    // Each try stores status and body before it asks `until`, so the condition reads them from
    // this same object. They keep the last answer after the call; a condition that is always true
    // therefore makes exactly one new request, to refresh them.
    bool Poll(const std::function<bool()>& until) {
        httplib::Client http("127.0.0.1", port);
        http.set_read_timeout(5, 0);
        auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            auto r = http.Get("/readyz");
            status = r ? r->status : 0;
            body = r ? r->body : "";
            if (until()) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
};

// Two nodes share one name. The first has a room, so its entry in the directory has contents that
// the second would spoil if it registered over it.
TEST_F(Cluster, ASecondNodeOfTheSameNameStaysOutOfTheDirectoryAndSaysWhyItIsNotReady) {
    Node& first = AddNode("twin", {"--metrics-address", "127.0.0.1:0"});
    Readiness firstReady(first);
    ASSERT_GT(firstReady.port, 0);
    ASSERT_TRUE(WaitForNodes(1));
    RawEnet owner(first.port());
    owner.Send(wire::CreateRoom{"Kept", 0, true, true, {}, {}});
    ASSERT_NE(owner.Wait<wire::JoinedRoom>(), nullptr);
    EXPECT_TRUE(firstReady.Poll([&] { return firstReady.status == 200; })) << firstReady.status << " " << firstReady.body;

    Node& second = AddNode("twin", {"--metrics-address", "127.0.0.1:0"});
    Readiness secondReady(second);
    ASSERT_GT(secondReady.port, 0);
    EXPECT_TRUE(secondReady.Poll([&] { return secondReady.body.find("another live node") != std::string::npos; }))
        << secondReady.status << " " << secondReady.body;
    // Read from the same answer in which the reason was found, so status and text belong together.
    EXPECT_EQ(secondReady.status, 503) << "out of the directory: no new players should be sent to it";
    EXPECT_NE(secondReady.body.find(first.address()), std::string::npos) << "names where the other one runs: " << secondReady.body;
    std::this_thread::sleep_for(1000ms);  // five heartbeats of both
    // The address carries the node's key ("#KEY"), so a client sent there pins it.
    EXPECT_EQ(redis.Command({"GET", "varnet:node:twin"}).str.rfind(first.address() + "#", 0), 0u);
    EXPECT_EQ(redis.Command({"HLEN", "varnet:rooms:twin"}).integer, 1) << "the first node's room is still listed";
    // One new request after the pause; without it the next check would look at the answer from
    // before the heartbeats.
    ASSERT_TRUE(secondReady.Poll([&] { return true; }));
    EXPECT_EQ(secondReady.status, 503) << "still out: " << secondReady.body;
    ASSERT_TRUE(firstReady.Poll([&] { return true; }));
    EXPECT_EQ(firstReady.status, 200) << firstReady.body;

    // Once the first has gone, the second takes the name and is ready.
    first.Kill(SIGINT);
    EXPECT_TRUE(secondReady.Poll([&] { return secondReady.status == 200; })) << secondReady.status << " " << secondReady.body;
    // rfind with position 0 matches only at the start, so this tests a prefix: the result is 0
    // when the value begins with the second node's address and npos otherwise.
    EXPECT_EQ(redis.Command({"GET", "varnet:node:twin"}).str.rfind(second.address() + "#", 0), 0u);
}

// The passwordless Redis from SetUp is replaced before any node starts, since a node gets the URL
// only at launch and the new server picks its own port. Three nodes then try with the right
// password, a wrong one and none.
TEST_F(Cluster, ARedisWithAPasswordTakesOnlyNodesThatKnowIt) {
    redis.Stop();
    ASSERT_TRUE(redis.Start(0, "directory-password"));
    auto write = [&](const std::string& name, const std::string& text) {
        std::string path = secretFile + "." + name;
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before chmod runs and before a node opens the file.
        std::ofstream(path) << text << "\n";
        chmod(path.c_str(), 0600);
        return path;
    };
    std::string good = write("good", "directory-password"), bad = write("bad", "not-the-password");
    AddNode("right", {"--directory-password-file", good});
    AddNode("wrong", {"--directory-password-file", bad});
    // AddNode expects the node to print "listening", so a refusal by the directory must not keep a
    // node from starting; it shows only in the missing key below.
    AddNode("none");
    ASSERT_TRUE(WaitForNodes(1));
    std::this_thread::sleep_for(600ms);  // three heartbeats for the others to fail in
    EXPECT_EQ(redis.Command({"EXISTS", "varnet:node:right"}).integer, 1);
    EXPECT_EQ(redis.Command({"EXISTS", "varnet:node:wrong"}).integer, 0);
    EXPECT_EQ(redis.Command({"EXISTS", "varnet:node:none"}).integer, 0);
    // TearDown removes only secretFile itself, so these two have to go here.
    std::filesystem::remove(good);
    std::filesystem::remove(bad);
}

TEST_F(Cluster, TicketsAreCheckedByTheNodeThatHoldsTheRoom) {
    Node& a = AddNode("a");
    Node& b = AddNode("b");
    ASSERT_TRUE(WaitForNodes(2));
    RawEnet owner(a.port());
    owner.Send(wire::CreateRoom{"Vault", 0, true, true, {}, {}});
    ASSERT_NE(owner.Wait<wire::JoinedRoom>(), nullptr);

    // Asks through node b and stops at the redirect without following it, so the ticket comes back
    // unspent. An empty string means that no redirect came, and the callers assert against that.
    auto ticketFor = [&](const std::string& room) {
        RawEnet front(b.port());
        std::string ticket;
        for (int i = 0; i < 600 && ticket.empty(); ++i) {  // until b has heard of the room
            front.got.clear();
            front.Send(wire::JoinRoom{room});
            const wire::Message* ans = front.WaitAnswer();
            if (auto* r = ans ? std::get_if<wire::Redirect>(ans) : nullptr) {
                EXPECT_EQ(r->address.substr(0, r->address.find('#')), a.address());
                EXPECT_NE(r->address.find('#'), std::string::npos) << "the node's key goes with its address";
                ticket = r->ticket;
            } else {
                std::this_thread::sleep_for(50ms);
            }
        }
        return ticket;
    };
    // Folds the answer into one code: None for a seat in the room, the server's code for a
    // refusal, and BadRequest when nothing or something else came back. Each call uses a client of
    // its own, so no attempt inherits the state of another.
    auto present = [&](const std::string& ticket) -> wire::ErrorCode {
        RawEnet c(a.port());
        c.Send(wire::JoinWithTicket{ticket});
        const wire::Message* ans = c.WaitAnswer();
        if (!ans) return wire::ErrorCode::BadRequest;
        if (std::holds_alternative<wire::JoinedRoom>(*ans)) return wire::ErrorCode::None;
        auto* f = std::get_if<wire::OperationFailed>(ans);
        return f ? f->code : wire::ErrorCode::BadRequest;
    };

    std::string ticket = ticketFor("Vault");
    ASSERT_FALSE(ticket.empty());
    std::string forged = ticket;
    // Swaps one character for one that is sure to differ: an 'a' becomes 'b', anything else
    // becomes 'a'. The length stays the same.
    forged[10] = forged[10] == 'a' ? 'b' : 'a';
    // The forged copy goes first, while the real ticket is unused. In the other order BadTicket
    // could just as well mean that the ticket was spent.
    EXPECT_EQ(present(forged), wire::ErrorCode::BadTicket) << "forged";
    EXPECT_EQ(present(ticket), wire::ErrorCode::None) << "genuine";
    EXPECT_EQ(present(ticket), wire::ErrorCode::BadTicket) << "reused";

    // A ticket is no pass past the room's own rules: closed after it was issued, it is refused.
    std::string second = ticketFor("Vault");
    ASSERT_FALSE(second.empty());
    owner.Send(wire::SetRoomFlags{false, true});
    // No reply to the flags is awaited, so this gives node a 100 ms to apply them before another
    // client presents the ticket.
    owner.Pump(100);
    EXPECT_EQ(present(second), wire::ErrorCode::RoomClosed);
    // The room is checked before the ticket is spent: a refused join leaves it good for a retry.
    owner.Send(wire::SetRoomFlags{true, true});
    owner.Pump(100);
    EXPECT_EQ(present(second), wire::ErrorCode::None) << "the refusal spent the ticket";
    EXPECT_EQ(present(second), wire::ErrorCode::BadTicket) << "and once in, it is spent";
}

// Sends twelve creates with no pause beyond the wait for each answer, and counts how many the node
// lets through.
TEST_F(Cluster, AClientCannotStallANodeWithAStreamOfCreates) {
    Node& a = AddNode("a");
    ASSERT_TRUE(WaitForNodes(1));
    RawEnet c(a.port());
    ASSERT_NE(c.Wait<wire::Welcome>(), nullptr);
    int created = 0, refused = 0;
    for (int i = 0; i < 12; ++i) {
        c.got.clear();
        c.Send(wire::CreateRoom{"Spam-" + std::to_string(i), 0, true, true, {}, {}});
        const wire::Message* ans = c.WaitAnswer();
        ASSERT_NE(ans, nullptr);
        if (std::holds_alternative<wire::JoinedRoom>(*ans)) {
            ++created;
            // Leaves so that the next create does not come from inside a room. The reply is not
            // awaited; the next request simply follows on the same channel.
            c.Send(wire::LeaveRoom{});
        } else if (auto* f = std::get_if<wire::OperationFailed>(ans); f && f->code == wire::ErrorCode::DirectoryUnavailable) {
            ++refused;
        }
    }
    EXPECT_GE(created, 5) << "a burst of creates is fine";
    EXPECT_LT(created, 12) << "a stream of them is not";
    // With the two bounds above this rules out any other outcome: 7 created and 5 refused passes,
    // but a single refusal with another code makes the sum 11.
    EXPECT_EQ(created + refused, 12);
}

TEST_F(Cluster, AKilledNodeLeavesTheDirectoryWithItsRooms) {
    Node& a = AddNode("a");
    Node& b = AddNode("b");
    ASSERT_TRUE(WaitForNodes(2));
    RawEnet owner(a.port());
    owner.Send(wire::CreateRoom{"Doomed", 0, true, true, {}, {}});
    ASSERT_NE(owner.Wait<wire::JoinedRoom>(), nullptr);
    Context& watcher = Player("watcher", b);
    ASSERT_TRUE(RunUntil([&] { return Lists(nc(watcher), "Doomed"); }));

    // SIGKILL cannot be caught, so the node has no chance to sign off; its entry can only go by
    // running out.
    a.Kill(SIGKILL);
    // Heartbeat 200 ms and the key lives three; the bound only stops a hang.
    ASSERT_TRUE(RunUntil([&] { return !Lists(nc(watcher), "Doomed"); }));
    // Checked without a wait: once b has dropped the room, the key of its node must be gone
    // already.
    EXPECT_EQ(redis.Command({"EXISTS", "varnet:node:a"}).integer, 0);
    // Its name is free again.
    Do(watcher, [](NetClient& c) { ASSERT_TRUE(c.CreateRoom("Doomed")); });
    ASSERT_TRUE(RunUntil([&] { return nc(watcher).inRoom(); })) << nc(watcher).lastError();
}

// Two players share a match across the outage while a third, on the other node, watches what the
// directory can still do.
TEST_F(Cluster, AMatchGoesOnWhileRedisIsAwayAndTheDirectoryComesBack) {
    Node& a = AddNode("a");
    Node& b = AddNode("b");
    ASSERT_TRUE(WaitForNodes(2));
    Context& host = Player("host", a);
    Context& guest = Player("guest", b);
    Context& bystander = Player("bystander", b);
    ASSERT_TRUE(RunUntil([&] { return nc(host).inLobby() && nc(guest).inLobby() && nc(bystander).inLobby(); }));
    Do(host, [](NetClient& c) { ASSERT_TRUE(c.CreateRoom("Match")); });
    ASSERT_TRUE(RunUntil([&] { return nc(host).inRoom() && Lists(nc(guest), "Match"); }));
    Do(guest, [](NetClient& c) { ASSERT_TRUE(c.JoinRoom("Match")); });
    ASSERT_TRUE(RunUntil([&] { return nc(guest).inRoom() && nc(host).playerList().size() == 2; }));

    // The kit runs Redis without snapshots or an append-only file, so the restarted server is
    // empty. Whatever is listed afterwards was published again by the nodes.
    redis.Stop();
    uint16_t redisPort = redis.port();
    // The match: room properties still travel between its players.
    Do(host, [](NetClient& c) { ASSERT_TRUE(c.currentRoom()->SetCustomProperties({{"score", Value(int32_t(7))}})); });
    ASSERT_TRUE(RunUntil([&] { return nc(guest).currentRoom()->customProperties().Has("score"); }));
    // New rooms wait for the directory, with a reason.
    RunUntil([] { return false; }, 500);
    Do(bystander, [](NetClient& c) { ASSERT_TRUE(c.CreateRoom("Other")); });
    ASSERT_TRUE(RunUntil([&] { return probe(bystander).Has("CreateFailed"); }));
    EXPECT_EQ(nc(bystander).lastErrorCode(), wire::ErrorCode::DirectoryUnavailable);
    EXPECT_FALSE(Lists(nc(bystander), "Match")) << "no stale listings while the directory is away";

    // The nodes were started with this port in their directory URL, so the new server has to take
    // the same one. With a fixed port Start() pauses 200 ms between tries rather than choosing
    // another.
    ASSERT_TRUE(redis.Start(redisPort));
    // A count of 2 shows that the room came back with its present players, not just by name.
    ASSERT_TRUE(RunUntil([&] { return Lists(nc(bystander), "Match", 2); })) << "re-registered";
    Do(host, [](NetClient& c) { ASSERT_TRUE(c.currentRoom()->SetCustomProperties({{"score", Value(int32_t(8))}})); });
    ASSERT_TRUE(RunUntil([&] { return nc(guest).currentRoom()->customProperties().GetInt("score") == 8; }));
    // The same name as in the failed try, which shows that the refusal left no claim behind.
    Do(bystander, [](NetClient& c) { ASSERT_TRUE(c.CreateRoom("Other")); });
    ASSERT_TRUE(RunUntil([&] { return nc(bystander).inRoom(); })) << nc(bystander).lastError();
}

// Node a may hold one room and a raw client takes that place, so a create sent to a can only
// succeed on node b.
TEST_F(Cluster, AFullNodePlacesTheRoomOnTheLeastLoadedNode) {
    Node& a = AddNode("a", {"--max-rooms", "1"});
    Node& b = AddNode("b");
    ASSERT_TRUE(WaitForNodes(2));
    RawEnet first(a.port());
    first.Send(wire::CreateRoom{"One", 0, true, true, {}, {}});
    ASSERT_NE(first.Wait<wire::JoinedRoom>(), nullptr);
    Context& creator = Player("creator", a);
    ASSERT_TRUE(RunUntil([&] { return nc(creator).inLobby(); }));
    // Until a's heartbeat has seen b, a full a can only refuse; after that it places the room.
    for (int i = 0; i < 60 && !nc(creator).inRoom(); ++i) {
        // Without this a CreateFailed from the previous try would end the wait below at once.
        probe(creator).journal.clear();
        Do(creator, [](NetClient& c) { ASSERT_TRUE(c.CreateRoom("Two")); });
        RunUntil([&] { return nc(creator).inRoom() || probe(creator).Has("CreateFailed"); });
        if (!nc(creator).inRoom()) RunUntil([] { return false; }, 200);
    }
    ASSERT_TRUE(nc(creator).inRoom()) << nc(creator).lastError();
    // The creator connected to a, so b's port shows that the client was moved along with its
    // request.
    EXPECT_EQ(nc(creator).serviceAddress().port, b.port());
    EXPECT_EQ(Count(probe(creator), "CreatedRoom"), 1);
}

TEST_F(Cluster, ANodeThatCannotBeReachedFailsTheJoinAndKeepsTheClientWhereItWas) {
    Node& a = AddNode("a");
    Node& b = AddNode("b");
    ASSERT_TRUE(WaitForNodes(2));
    RawEnet owner(a.port());
    owner.Send(wire::CreateRoom{"Frozen", 0, true, true, {}, {}});
    ASSERT_NE(owner.Wait<wire::JoinedRoom>(), nullptr);
    Context& guest = Player("guest", b);
    ASSERT_TRUE(RunUntil([&] { return Lists(nc(guest), "Frozen"); }));
    // The stopped process answers nothing, but its key lasts until it expires, so b still sends
    // the guest there. The join has to follow right away, before the room drops out of the
    // listing.
    a.Kill(SIGSTOP);  // alive in the directory a little longer, but deaf
    Do(guest, [](NetClient& c) { ASSERT_TRUE(c.JoinRoom("Frozen")); });
    ASSERT_TRUE(RunUntil([&] { return probe(guest).Has("JoinFailed"); }));
    // The failed move has to leave the client on b; a client left pointing at the silent node
    // would have lost its lobby too.
    EXPECT_EQ(nc(guest).serviceAddress().port, b.port());
    ASSERT_TRUE(RunUntil([&] { return nc(guest).inLobby(); }));
    EXPECT_FALSE(probe(guest).Has("Disconnected:the connection to the service was lost"));
    // A stopped process acts on an ordinary termination signal only after it is continued, so it
    // is woken before the fixture shuts the nodes down.
    a.Kill(SIGCONT);
}

// A plain TEST without the fixture, because the script starts and stops its own Redis and nodes.
// The kit only supplies free ports and runs the script.
TEST(ClusterScript, StartsRedisAndNodesOnConsecutivePortsAndStopsAllOfIt) {
    FT_REQUIRE_REDIS();
    const std::string script = std::string(FT_SOURCE_DIR) + "/scripts/cluster.sh";
    const auto dir = std::filesystem::temp_directory_path() / ("ft-cluster-script-" + std::to_string(getpid()));
    // Process ids are reused, so a directory of the same name may be left from an earlier run, and
    // its pid files would be mistaken for those of a running cluster.
    std::filesystem::remove_all(dir);
    setenv("VARNET_SERVER", FT_VARNET_SERVER_BIN, 1);
    // Runs the script to its end and returns what Wait() reports, 0 for success. Redis and the
    // nodes go on running after the start command has returned.
    auto run = [&](std::vector<std::string> args) {
        Child c;
        args.insert(args.begin(), script);
        c.Spawn("/bin/bash", args, false);
        return c.Wait();
    };
    uint16_t base = 0, redisPort = FreePort(SOCK_STREAM);
    for (int i = 0; i < 20 && !base; ++i) {  // two free UDP ports in a row
        uint16_t p = FreePort(SOCK_DGRAM);
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(p + 1));
        // FreePort has shown that p can be bound; this tries its neighbour. With p = 41000,
        // binding 41001 makes base 41000. The limit is tested first and keeps p + 1 well inside 16
        // bits; a failed pair leaves base at 0 and the loop tries again.
        if (p < 65000 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) base = p;
        close(fd);
    }
    ASSERT_NE(base, 0);
    ASSERT_EQ(run({"start", "2", "--base-port", std::to_string(base), "--redis-port", std::to_string(redisPort),
                   "--dir", dir.string(), "--heartbeat-ms", "200"}),
              0);
    // Read while the cluster runs, because the ids are needed after the stop to look for
    // survivors.
    std::vector<pid_t> pids;
    for (const char* f : {"redis.pid", "node-1.pid", "node-2.pid"}) {
        std::ifstream in(dir / f);
        pid_t pid = 0;
        in >> pid;
        // A missing or unreadable file leaves pid at 0 and fails here, before it could be used to
        // build a /proc path.
        ASSERT_GT(pid, 0) << f;
        pids.push_back(pid);
    }
    service::RedisConnection redis;
    std::string error;
    bool both = false;
    for (int i = 0; i < 600 && !both; ++i) {  // 30 s at most; registered within a heartbeat or two
        std::this_thread::sleep_for(50ms);
        // Redis may not accept connections yet on the first passes, so the connection is tried
        // again until it holds.
        if (!redis.ok()) redis.Connect("127.0.0.1", redisPort, 500, &error);
        auto a = redis.Command({"GET", "varnet:node:node-1"});
        auto b = redis.Command({"GET", "varnet:node:node-2"});
        // The '#' belongs to the comparison: it ends the port, so port 4100 would not pass for
        // 41001. Node 1 has to be on base and node 2 on base + 1.
        both = a.str.rfind("127.0.0.1:" + std::to_string(base) + "#", 0) == 0 &&
               b.str.rfind("127.0.0.1:" + std::to_string(base + 1) + "#", 0) == 0;
    }
    EXPECT_TRUE(both) << "both nodes registered with their consecutive ports";
    // The directory is what ties the two commands together: the second start names the same one
    // and finds the first cluster in it.
    EXPECT_NE(run({"start", "1", "--dir", dir.string()}), 0) << "a second start over a running cluster is refused";

    ASSERT_EQ(run({"stop", "--dir", dir.string()}), 0);
    for (pid_t pid : pids) {
        // Not our children: an exited one may linger unreaped, which counts as gone.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The line reads like "4242 (redis-server) S 1 ...". The name in brackets may itself
        // contain spaces or brackets, so the last ") " marks its end, and the state letter stands
        // two characters after that bracket. No file gives an empty text, which means the process
        // is gone; 'Z' is a zombie.
        size_t close = text.rfind(") ");
        bool gone = text.empty() || (close != std::string::npos && text[close + 2] == 'Z');
        EXPECT_TRUE(gone) << "pid " << pid << " still runs";
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ft::test

#endif

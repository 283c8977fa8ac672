// DirectoryTest.cpp -- the directory of several nodes in one process against a real Redis (and
// a three-master Redis Cluster): what a heartbeat costs, who hears which lobby news, where
// simultaneous creators are placed, and a node that was late or died.
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "ClusterKit.h"
#include "service/directory/Directory.h"

namespace ft::test {
namespace {

using namespace std::chrono_literals;
using service::ClusterRoom;
using service::Directory;
using service::DirectoryConfig;

constexpr uint32_t kHeartbeatMs = 100;

// One node's directory with the rooms it holds, ticked by hand.
struct SimNode {
    SimNode(const std::string& name, const std::string& host, uint16_t port) {
        DirectoryConfig c;
        c.redisHost = host;
        c.redisPort = port;
        c.node = name;
        c.publicAddress = "127.0.0.1:" + std::to_string(40000 + std::hash<std::string>{}(name) % 20000);
        c.secret = "a test secret";
        c.heartbeatMs = kHeartbeatMs;
        c.redisTimeoutMs = 1000;
        dir = std::make_unique<Directory>(c);
        dir->SetRoomObserver([this](const ClusterRoom& r) { seen.push_back(r.gameVersion + "/" + r.listing.name); });
    }
    void Tick(uint64_t now) {
        changed.clear();
        dir->Tick(now, rooms.size(), maxRooms, [this](const service::Cluster::Emit& emit) {
            for (auto& [key, r] : rooms) emit(key.first, true, r);
        }, changed);
    }
    bool Create(const std::string& version, const std::string& name) {
        wire::RoomListing l;
        l.name = name;
        l.maxPlayers = 8;
        auto route = dir->PlaceCreate(version, name, false, l, true);
        if (route.code != wire::ErrorCode::None) return false;
        rooms[{version, name}] = l;
        return true;
    }
    std::vector<std::string> Listed(const std::string& version) {
        std::vector<wire::RoomListing> out;
        dir->AppendListings(version, out, 512);
        std::vector<std::string> names;
        for (auto& l : out) names.push_back(l.name);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<Directory> dir;
    std::map<std::pair<std::string, std::string>, wire::RoomListing> rooms;
    uint32_t maxRooms = 100;
    std::vector<std::string> changed, seen;
};

class DirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        FT_REQUIRE_REDIS();
        ASSERT_TRUE(redis.Start());
    }
    SimNode& Add(const std::string& name) {
        nodes.push_back(std::make_unique<SimNode>(name, "127.0.0.1", redis.port()));
        return *nodes.back();
    }
    // Every node ticks `count` times, `stepMs` of their clock apart; real time passes too, as
    // Redis's clock judges heartbeats.
    void TickAll(int count = 1, uint64_t stepMs = 10) {
        for (int i = 0; i < count; ++i) {
            now += stepMs;
            for (auto& n : nodes) n->Tick(now);
        }
    }
    bool Registered() {
        for (int i = 0; i < 300; ++i) {
            TickAll();
            bool all = true;
            for (auto& n : nodes) all = all && n->dir->connected();
            if (all) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // Ticks until `done` or a generous bound that only catches a hang.
    template <class F> bool TickUntil(F done, std::chrono::milliseconds bound = 5000ms) {
        auto end = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < end) {
            TickAll();
            if (done()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    RedisServer redis;
    std::vector<std::unique_ptr<SimNode>> nodes;
    uint64_t now = 1000;
};

TEST_F(DirectoryTest, AHeartbeatCostsTheSameWhateverTheNumberOfNodes) {
    struct Cost {
        double commands, values;
    };
    auto perHeartbeat = [&](int count) {
        nodes.clear();
        redis.Command({"FLUSHALL"});
        for (int i = 0; i < count; ++i) Add("n" + std::to_string(count) + "-" + std::to_string(i));
        EXPECT_TRUE(Registered());
        TickAll(2, kHeartbeatMs);  // settled: every node has seen the others
        std::vector<std::pair<uint64_t, uint64_t>> before;
        for (auto& n : nodes) before.push_back({n->dir->redisCommands(), n->dir->redisValuesRead()});
        TickAll(10, kHeartbeatMs);  // ten heartbeats each, nothing else to say
        Cost most{0, 0};
        for (size_t i = 0; i < nodes.size(); ++i) {
            most.commands = std::max(most.commands, double(nodes[i]->dir->redisCommands() - before[i].first) / 10.0);
            most.values = std::max(most.values, double(nodes[i]->dir->redisValuesRead() - before[i].second) / 10.0);
        }
        EXPECT_EQ(nodes.front()->dir->liveNodeCount(), size_t(count));
        return most;
    };
    Cost two = perHeartbeat(2), twenty = perHeartbeat(20);
    EXPECT_GT(two.commands, 0.0);
    EXPECT_EQ(twenty.commands, two.commands);
    EXPECT_EQ(twenty.values, two.values) << "a heartbeat must not read every other node";
}

TEST_F(DirectoryTest, LobbyNewsReachesOnlyTheNodesWhoseClientsFollowThatVersion) {
    SimNode& owner = Add("owner");
    SimNode& follower = Add("follower");
    SimNode& bystander = Add("bystander");
    ASSERT_TRUE(Registered());
    ASSERT_TRUE(owner.Create("1.0", "Alpha"));
    ASSERT_TRUE(owner.Create("2.0", "Beta"));
    // A lobby client of version 1.0 on `follower` asks: the list is loaded whole, at once.
    EXPECT_EQ(follower.Listed("1.0"), std::vector<std::string>{"Alpha"});
    follower.seen.clear();

    owner.rooms[{"1.0", "Alpha"}].playerCount = 3;
    owner.rooms[{"2.0", "Beta"}].playerCount = 5;
    ASSERT_TRUE(owner.Create("1.0", "Gamma"));
    ASSERT_TRUE(TickUntil([&] { return follower.Listed("1.0").size() == 2 && follower.seen.size() >= 2; }));
    for (auto& s : follower.seen) EXPECT_EQ(s.rfind("1.0/", 0), 0u) << s << " is of a version nobody here follows";
    EXPECT_TRUE(bystander.seen.empty()) << "a node whose clients follow nothing hears nothing";
    EXPECT_EQ(bystander.dir->remoteRoomCount(), 0u);
    EXPECT_EQ(follower.dir->remoteRoomCount(), 2u);
    EXPECT_EQ(follower.dir->ListingCount("1.0"), 2u) << "the count a lobby shows, kept without a walk";

    // A minute with nobody asking: the version is no longer followed, and its news not heard.
    TickAll(70, 1000);
    EXPECT_EQ(follower.dir->followedVersions(), 0u);
    follower.seen.clear();
    owner.rooms[{"1.0", "Alpha"}].playerCount = 4;
    TickAll(30, 10);
    std::this_thread::sleep_for(50ms);
    TickAll(5, 10);
    EXPECT_TRUE(follower.seen.empty());
    // Asked again: loaded afresh, with the change.
    EXPECT_EQ(follower.Listed("1.0"), (std::vector<std::string>{"Alpha", "Gamma"}));
    EXPECT_EQ(follower.dir->ListingCount("1.0"), 2u);
    owner.rooms.erase({"1.0", "Gamma"});
    ASSERT_TRUE(TickUntil([&] { return follower.Listed("1.0").size() == 1; }));
    EXPECT_EQ(follower.dir->ListingCount("1.0"), 1u);
}

TEST_F(DirectoryTest, CreatorsPlacingAtTheSameMomentSpreadOverTheLeastLoadedNodes) {
    SimNode& full = Add("full");
    for (int i = 0; i < 6; ++i) Add("spare" + std::to_string(i));
    ASSERT_TRUE(Registered());
    TickAll(2, kHeartbeatMs);
    std::map<std::string, int> picks;
    for (int i = 0; i < 24; ++i) {  // no heartbeat between them: the loads in Redis are all equal
        wire::RoomListing l;
        l.name = "r" + std::to_string(i);
        auto route = full.dir->PlaceCreate("1.0", l.name, true, l, true);
        ASSERT_EQ(route.code, wire::ErrorCode::None);
        EXPECT_FALSE(route.here);
        picks[route.address]++;
    }
    // By heartbeat load alone all 24 would go to one node. A chosen node's raised load keeps it
    // out of the few least loaded until the others catch up.
    EXPECT_GE(picks.size(), 4u);
    for (auto& [address, count] : picks) EXPECT_LE(count, 8) << address << ": twice a fair share";
}

TEST_F(DirectoryTest, ANodeTakenOutAsLateListsItsRoomsAgainAndALeavingOnesNameIsFree) {
    SimNode& slow = Add("slow");
    SimNode& watcher = Add("watcher");
    ASSERT_TRUE(Registered());
    ASSERT_TRUE(slow.Create("1.0", "Kept"));
    ASSERT_EQ(watcher.Listed("1.0"), std::vector<std::string>{"Kept"});
    EXPECT_FALSE(watcher.Create("1.0", "Kept")) << "the name is held";

    // `slow` stalls past its key's lifetime: the watcher's heartbeat takes it out with its room.
    bool dropped = false;
    for (auto end = std::chrono::steady_clock::now() + 5s; !dropped && std::chrono::steady_clock::now() < end;) {
        now += 10;
        watcher.Tick(now);
        dropped = watcher.Listed("1.0").empty();
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(dropped);
    // It wakes: its next heartbeat finds it taken out, and it lists its room again.
    ASSERT_TRUE(TickUntil([&] { return watcher.Listed("1.0") == std::vector<std::string>{"Kept"}; }));
    EXPECT_FALSE(watcher.Create("1.0", "Kept"));

    // It leaves: the name is free at once.
    nodes.erase(nodes.begin());
    EXPECT_TRUE(watcher.Create("1.0", "Kept"));
}

TEST_F(DirectoryTest, StaleClaimsOfLivesThatNoLongerRunAreTakenOver) {
    SimNode& first = Add("phoenix");
    SimNode& other = Add("other");
    ASSERT_TRUE(Registered());
    ASSERT_TRUE(first.Create("1.0", "Nest"));
    auto rooms = first.rooms;
    nodes.erase(nodes.begin());
    // What crashes leave behind: claims of lives that no longer run, of a node that is gone
    // and of this node's earlier life.
    ASSERT_EQ(redis.Command({"SET", "varnet:claim:3:1.0Ghost", "ghost\nlong ago"}).str, "OK");
    ASSERT_EQ(redis.Command({"SET", "varnet:claim:3:1.0Nest", "phoenix\nan earlier life"}).str, "OK");
    EXPECT_TRUE(other.Create("1.0", "Ghost"));

    SimNode& again = Add("phoenix");
    again.rooms = rooms;  // the restarted node still runs its room
    ASSERT_TRUE(TickUntil([&] { return again.dir->connected() && other.Listed("1.0") == std::vector<std::string>{"Nest"}; }))
        << "the restarted node's room is listed again";
    std::string claim = redis.Command({"GET", "varnet:claim:3:1.0Nest"}).str;
    EXPECT_EQ(claim.rfind("phoenix\n", 0), 0u);
    EXPECT_NE(claim, "phoenix\nan earlier life");
    EXPECT_FALSE(other.Create("1.0", "Nest")) << "the new life holds it";
}

// Three masters on loopback, formed with redis-cli as an operator would.
class RedisClusterTest : public ::testing::Test {
protected:
    void SetUp() override {
        FT_REQUIRE_REDIS();
        if (access("/usr/bin/redis-cli", X_OK) != 0) GTEST_SKIP() << "redis-cli is not installed";
        dir = std::filesystem::temp_directory_path() / ("ft-redis-cluster-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::vector<std::string> create{"--cluster", "create"};
        for (int i = 0; i < 3; ++i) {
            uint16_t port = 0;
            for (int tries = 0; tries < 50 && (port == 0 || port > 55000); ++tries) port = FreePort(SOCK_STREAM);
            ASSERT_NE(port, 0);
            ports.push_back(port);
            auto node = std::make_unique<Child>();
            std::string conf = (dir / ("nodes-" + std::to_string(port) + ".conf")).string();
            node->Spawn(FindRedisServer(),
                        {"--port", std::to_string(port), "--bind", "127.0.0.1", "--cluster-enabled", "yes",
                         "--cluster-config-file", conf, "--save", "", "--appendonly", "no", "--protected-mode", "no",
                         "--dir", dir.string()},
                        false);
            servers.push_back(std::move(node));
            create.push_back("127.0.0.1:" + std::to_string(port));
        }
        for (uint16_t port : ports) {
            bool up = false;
            for (int i = 0; i < 100 && !up; ++i) {
                service::RedisConnection c;
                up = c.Connect("127.0.0.1", port, 200, nullptr) && c.Command({"PING"}).str == "PONG";
                if (!up) std::this_thread::sleep_for(30ms);
            }
            ASSERT_TRUE(up) << "redis-server on " << port;
        }
        create.insert(create.end(), {"--cluster-replicas", "0", "--cluster-yes"});
        Child cli;
        cli.Spawn("/usr/bin/redis-cli", create, false);
        ASSERT_EQ(cli.Wait(), 0) << "redis-cli --cluster create";
        bool ok = false;
        for (int i = 0; i < 200 && !ok; ++i) {
            service::RedisConnection c;
            ok = c.Connect("127.0.0.1", ports[0], 200, nullptr) &&
                 c.Command({"CLUSTER", "INFO"}).str.find("cluster_state:ok") != std::string::npos;
            if (!ok) std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(ok) << "the cluster did not come up";
    }
    void TearDown() override {
        servers.clear();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::vector<uint16_t> ports;
    std::vector<std::unique_ptr<Child>> servers;
};

TEST_F(RedisClusterTest, NodesShareALobbyAndClaimNamesOnAShardedRedis) {
    {
        service::RedisConnection c;
        ASSERT_TRUE(c.Connect("127.0.0.1", ports[0], 500, nullptr));
        EXPECT_TRUE(c.clustered());
    }
    // Each node is given a different master, as an operator's config might.
    SimNode a("a", "127.0.0.1", ports[0]);
    SimNode b("b", "127.0.0.1", ports[1]);
    uint64_t now = 1000;
    auto tick = [&] {
        now += 10;
        a.Tick(now);
        b.Tick(now);
    };
    for (int i = 0; i < 300 && !(a.dir->connected() && b.dir->connected()); ++i) {
        tick();
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(a.dir->connected() && b.dir->connected());
    // Names spread over every slot range, so every master holds some claims.
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) names.push_back("Room" + std::to_string(i));
    for (auto& n : names) ASSERT_TRUE(a.Create("1.0", n)) << n;
    for (auto& n : names) EXPECT_FALSE(b.Create("1.0", n)) << n << " is held by a";
    std::sort(names.begin(), names.end());
    auto end = std::chrono::steady_clock::now() + 5s;
    while (b.Listed("1.0") != names && std::chrono::steady_clock::now() < end) {
        tick();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(b.Listed("1.0"), names);
    // A change made on one master's node reaches the other's lobby.
    a.rooms[{"1.0", "Room7"}].playerCount = 6;
    bool seen = false;
    end = std::chrono::steady_clock::now() + 5s;
    while (!seen && std::chrono::steady_clock::now() < end) {
        tick();
        std::vector<wire::RoomListing> out;
        b.dir->AppendListings("1.0", out, 512);
        for (auto& l : out) seen = seen || (l.name == "Room7" && l.playerCount == 6);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(a.dir->liveNodeCount(), 2u);
}

}  // namespace
}  // namespace ft::test

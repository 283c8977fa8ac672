// varnet-dirsim -- the Redis directory under many nodes, in one process.
//
// N synthetic nodes, each a real Directory with its own two Redis connections, tick as
// varnet-server ticks them; their M rooms change players at a given rate, and K of the nodes have
// a client watching the lobby. Nothing else of a node runs: no sockets, no rooms' traffic. What is
// measured is what the directory costs Redis and each node, and how late a watcher sees a change.
// Prints one JSON object.
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "../common/FreePort.h"
#include "service/directory/Directory.h"
#include "service/directory/DirectoryRedis.h"
#include "engine/core/Log.h"
#include "net/wire/WireLimits.h"

extern char** environ;

namespace {

using namespace ft;
using namespace ft::service;
using Clock = std::chrono::steady_clock;

struct Options {
    std::string redis;  // HOST:PORT; empty: start a private redis-server
    int nodes = 10;
    int roomsPerNode = 100;
    double changeIntervalS = 10;  // each room changes once per this, on average
    int watchers = 10;            // nodes with a client watching the lobby
    double seconds = 30;
    double warmupS = 5;
    int threads = 8;
    int tickMs = 30;
    int heartbeatMs = 1000;
    int versions = 1;
    int burst = 50;  // creators placing at one moment, for the placement skew
};

// Wall-clock milliseconds: the one time base for Directory::Tick, the rooms' change schedule and
// the stamps the watchers subtract, so a step of the system clock during a run would show in the
// delays.
uint64_t WallMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch()).count());
}

// CPU time of the calling thread alone, so two readings can be subtracted only if the same thread
// took both. Time spent asleep or blocked on a socket does not count.
double ThreadCpuS() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A private Redis, stopped with the run.
struct PrivateRedis {
    // Stays at -1 until a server is spawned, which tells the destructor there is nothing to stop.
    pid_t pid = -1;
    uint16_t port = 0;
    bool Start() {
        port = uint16_t(FreePort(SOCK_STREAM));
        std::vector<std::string> args{"redis-server", "--port", std::to_string(port), "--bind", "127.0.0.1",
                                      "--save", "", "--appendonly", "no", "--protected-mode", "no",
                                      "--maxclients", "10000", "--logfile", "/dev/null"};
        // posix_spawnp wants a null-terminated array of pointers. They point into the strings of
        // args, which must not change or go away before the call.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, "redis-server", nullptr, nullptr, argv.data(), environ) != 0) return false;
        // The new process needs a moment before it listens, so a fresh connection is tried up to
        // 100 times with 30 ms between, about 3 s plus the time of the attempts. Only an answered
        // PING counts as started.
        for (int i = 0; i < 100; ++i) {
            RedisConnection c;
            if (c.Connect("127.0.0.1", port, 200, nullptr) && c.Command({"PING"}).str == "PONG") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return false;
    }
    // waitpid follows the signal so that the run ends only once the server has, and leaves no
    // zombie behind.
    ~PrivateRedis() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Splits an INFO reply into its "key:value" lines at the first colon, leaving out the "#"
// headings: "used_cpu_user:1.25" becomes used_cpu_user -> 1.25. A last line without CRLF is still
// taken.
std::map<std::string, std::string> Info(RedisConnection& c, const std::string& section) {
    std::map<std::string, std::string> out;
    RedisReply r = c.Command({"INFO", section});
    size_t pos = 0;
    while (pos < r.str.size()) {
        size_t end = r.str.find("\r\n", pos);
        if (end == std::string::npos) end = r.str.size();
        std::string line = r.str.substr(pos, end - pos);
        size_t colon = line.find(':');
        if (colon != std::string::npos && !line.starts_with("#")) out[line.substr(0, colon)] = line.substr(colon + 1);
        pos = end + 2;
    }
    return out;
}

// Sums the calls of every command Redis lists. A value looks like "calls=12,usec=30,...": p + 6
// steps over "calls=" and strtoull stops at the comma, giving 12. The count is the server's own,
// so it takes in this program's INFO commands and any other client's on a shared Redis.
uint64_t TotalCalls(RedisConnection& c) {
    uint64_t total = 0;
    for (auto& [k, v] : Info(c, "commandstats")) {
        size_t p = v.find("calls=");
        if (p != std::string::npos) total += std::strtoull(v.c_str() + p + 6, nullptr, 10);
    }
    return total;
}

// User and system time together, in seconds since the server started; only the difference of two
// readings is of use.
double RedisCpuS(RedisConnection& c) {
    auto info = Info(c, "cpu");
    return std::atof(info["used_cpu_user"].c_str()) + std::atof(info["used_cpu_sys"].c_str());
}

struct SimRoom {
    std::string version;
    wire::RoomListing listing;
    uint64_t nextChangeMs = 0;
};

struct SimNode {
    std::unique_ptr<Directory> dir;
    std::vector<SimRoom> rooms;
    bool watcher = false;
    bool joinedLobby = false;
    bool claimed = false;
    double cpuS = 0;       // inside the directory, during the measured window
    // The directory's command count as the window opens, a baseline because the counter has been
    // running since registration.
    uint64_t commandsAtStart = 0;
    std::vector<double> delaysMs;  // change -> seen here, watchers only
    // changed holds the versions one tick reported; pending gathers them over ticks until a push
    // is due.
    std::vector<std::string> changed, pending;
    uint64_t lastPushMs = 0;
};

// What the service does for a lobby client that asks for everything: the first page copied, the
// count taken as it stands.
void LobbyPush(Directory& dir, const std::string& version) {
    std::vector<wire::RoomListing> page;
    // The visitor returns false once the page holds kMaxRoomsListed rooms.
    dir.VisitListings(version, [&](const wire::RoomListing& r) {
        page.push_back(r);
        return page.size() < wire::kMaxRoomsListed;
    });
    // A page that did not fill up is the whole list, so its size is the total; only a full one
    // needs ListingCount. The volatile keeps the compiler from dropping a result nobody reads.
    volatile size_t total = page.size() < wire::kMaxRoomsListed ? page.size() : dir.ListingCount(version);
    (void)total;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = size_t(p * double(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App app{"varnet-dirsim: many synthetic service nodes against one Redis directory"};
    app.add_option("--redis", o.redis, "HOST:PORT of a Redis to use (default: start a private redis-server)");
    app.add_option("--nodes", o.nodes, "synthetic nodes")->check(CLI::Range(1, 1000));
    app.add_option("--rooms-per-node", o.roomsPerNode, "rooms each node holds")->check(CLI::Range(0, 100000));
    app.add_option("--change-interval-s", o.changeIntervalS, "seconds between two changes of one room, on average")
        ->check(CLI::Range(0.1, 3600.0));
    app.add_option("--watchers", o.watchers, "nodes with a client watching the lobby")->check(CLI::Range(0, 1000));
    app.add_option("--seconds", o.seconds, "measured seconds")->check(CLI::Range(1.0, 600.0));
    app.add_option("--warmup-s", o.warmupS, "seconds before measuring")->check(CLI::Range(0.0, 120.0));
    app.add_option("--threads", o.threads, "threads ticking the nodes")->check(CLI::Range(1, 64));
    app.add_option("--tick-ms", o.tickMs, "a node's tick")->check(CLI::Range(1, 1000));
    app.add_option("--heartbeat-ms", o.heartbeatMs, "a node's heartbeat")->check(CLI::Range(50, 60000));
    app.add_option("--versions", o.versions, "game versions the rooms are spread over")->check(CLI::Range(1, 100));
    app.add_option("--burst", o.burst, "creators placing a room on another node at one moment")->check(CLI::Range(0, 10000));
    CLI11_PARSE(app, argc, argv);

    // Declared before the connections and nodes, so it is destroyed after them and Redis outlives
    // its clients.
    PrivateRedis priv;
    std::string host = "127.0.0.1";
    uint16_t port = 0;
    if (o.redis.empty()) {
        if (!priv.Start()) {
            std::fprintf(stderr, "varnet-dirsim: could not start redis-server (is it installed?)\n");
            return 1;
        }
        port = priv.port;
    } else if (std::string why; !ParseRedisUrl(o.redis, host, port, &why)) {
        std::fprintf(stderr, "varnet-dirsim: %s\n", why.c_str());
        return 2;
    }
    RedisConnection admin;
    if (std::string why; !admin.Connect(host, port, 2000, &why)) {
        std::fprintf(stderr, "varnet-dirsim: cannot reach Redis at %s:%u: %s\n", host.c_str(), port, why.c_str());
        return 1;
    }
    // Taken before any node exists, so what the Redis already held is not charged to the rooms.
    uint64_t memBase = std::strtoull(Info(admin, "memory")["used_memory"].c_str(), nullptr, 10);

    const uint64_t startWall = WallMs();
    // Sized once and never grown: the observers and workers below keep pointers and references to
    // its elements.
    std::vector<SimNode> nodes(size_t(o.nodes));
    // A fixed seed gives the same player counts and first-change offsets in every run with the
    // same options.
    std::mt19937_64 rng(12345);
    for (int i = 0; i < o.nodes; ++i) {
        DirectoryConfig dc;
        dc.redisHost = host;
        dc.redisPort = port;
        dc.node = "sim-" + std::to_string(i);
        dc.publicAddress = "127.0.0.1:" + std::to_string(20000 + i);  // never contacted
        dc.secret = "dirsim";
        dc.heartbeatMs = uint32_t(o.heartbeatMs);
        dc.redisTimeoutMs = 2000;
        nodes[size_t(i)].dir = std::make_unique<Directory>(dc);
        nodes[size_t(i)].watcher = i < o.watchers;
        for (int r = 0; r < o.roomsPerNode; ++r) {
            SimRoom room;
            // Versions go round in turn: with three, rooms 0 to 5 get v0, v1, v2, v0, v1, v2.
            room.version = "v" + std::to_string(r % o.versions);
            room.listing.name = "n" + std::to_string(i) + "-r" + std::to_string(r);
            room.listing.maxPlayers = 20;
            room.listing.playerCount = uint8_t(rng() % 20);
            room.listing.props.Set("t", Value(int32_t(0)));
            // First changes are spread evenly over one interval (0 to 9999 ms at 10 s), so the
            // rooms do not all change in the same tick.
            room.nextChangeMs = startWall + uint64_t(rng() % uint64_t(o.changeIntervalS * 1000));
            nodes[size_t(i)].rooms.push_back(std::move(room));
        }
    }
    // What the watchers measure: a change is stamped with its time since the start.
    Log::SetLevel(LogLevel::Warning);  // a hundred nodes' registrations say nothing worth reading
    for (auto& n : nodes) {
        if (!n.watcher) continue;
        SimNode* self = &n;
        // The property "t" is the change's time in ms since startWall, and 0 means not changed
        // yet, which is skipped. A change stamped 12000 and seen 12045 ms after the start adds a
        // delay of 45 ms.
        n.dir->SetRoomObserver([self, startWall](const ClusterRoom& room) {
            int32_t t = room.listing.props.GetInt("t", 0);
            if (t <= 0) return;
            self->delaysMs.push_back(double(WallMs() - startWall) - double(t));
        });
    }

    std::atomic<bool> measuring{false}, stop{false};
    std::atomic<uint64_t> claims{0}, claimFailures{0};
    auto tickNode = [&](SimNode& n, uint64_t now) {
        double c0 = ThreadCpuS();
        for (auto& room : n.rooms) {
            if (now < room.nextChangeMs) continue;
            // Counted from now, not from the time it was due, so a late tick does not bring a run
            // of changes to catch up; the real interval is therefore a little longer than asked,
            // by up to about a tick.
            room.nextChangeMs = now + uint64_t(o.changeIntervalS * 1000);
            // Runs from 0 to 19 and round again, below the 20 of maxPlayers, so a room never shows
            // as full.
            room.listing.playerCount = uint8_t((room.listing.playerCount + 1) % 20);
            room.listing.props.Set("t", Value(int32_t(now - startWall)));
        }
        if (n.watcher && !n.joinedLobby) {  // a client enters the lobby: the whole list once
            for (int v = 0; v < o.versions; ++v) LobbyPush(*n.dir, "v" + std::to_string(v));
            n.joinedLobby = true;
        }
        n.changed.clear();
        // The callback emits every room of the node with its present listing, changed or not. The
        // versions that come back in n.changed are what the lobby push below works from.
        n.dir->Tick(now, n.rooms.size(), uint32_t(n.rooms.size() * 2 + 10),
                    [&n](const Cluster::Emit& emit) {
                        for (auto& r : n.rooms) emit(r.version, true, r.listing);
                    },
                    n.changed);
        // The lobby push a watching client causes, at most every 100 ms as the service pushes.
        n.pending.insert(n.pending.end(), n.changed.begin(), n.changed.end());
        // With 30 ms ticks and changes in each, a push at 0 is followed by one at 120, the first
        // tick at least 100 ms later. lastPushMs starts at 0, so the first change is pushed at
        // once.
        if (n.watcher && !n.pending.empty() && now - n.lastPushMs >= 100) {
            // unique drops only neighbouring repeats, hence the sort; a version that changed in
            // several ticks is then pushed once.
            std::sort(n.pending.begin(), n.pending.end());
            n.pending.erase(std::unique(n.pending.begin(), n.pending.end()), n.pending.end());
            for (auto& v : n.pending) LobbyPush(*n.dir, v);
            n.pending.clear();
            n.lastPushMs = now;
        }
        // Nobody empties the list on a node without a watcher, so it would grow for the whole run.
        if (!n.watcher) n.pending.clear();
        // The flag is read at the end of the tick: one under way as the window opens counts in
        // full, and one under way as it closes not at all.
        if (measuring) n.cpuS += ThreadCpuS() - c0;
    };

    // Registration: every node, ticking as usual, claims its rooms in its first ticks.
    std::atomic<int> ready{0};
    auto claimAll = [&](SimNode& n) {
        for (auto& r : n.rooms) {
            // Each claim is waited for in turn, so while a node claims its rooms, the other nodes
            // of the same worker are not ticked.
            Route route = n.dir->PlaceCreate(r.version, r.listing.name, false, r.listing, true);
            (route.code == wire::ErrorCode::None ? claims : claimFailures)++;
        }
        n.claimed = true;
        // Raised after the node's last room whether or not its claims succeeded; failures show
        // only in claimFailures.
        ++ready;
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < o.threads; ++t)
        workers.emplace_back([&, t] {
            while (!stop) {
                // The deadline is set at the start of each round. A round longer than tickMs goes
                // straight into the next, and the lost time is not made up.
                auto next = Clock::now() + std::chrono::milliseconds(o.tickMs);
                // Each worker takes every o.threads-th node: with 8 threads, worker 1 has nodes 1,
                // 9, 17 and so on. A node thus stays on one thread, as the CPU readings in
                // tickNode need.
                for (size_t i = size_t(t); i < nodes.size(); i += size_t(o.threads)) {
                    SimNode& n = nodes[i];
                    if (!n.claimed && n.dir->connected()) claimAll(n);
                    tickNode(n, WallMs());
                }
                std::this_thread::sleep_until(next);
            }
        });

    auto c0 = Clock::now();
    while (ready < o.nodes) {
        if (Clock::now() - c0 > std::chrono::seconds(120)) {
            std::fprintf(stderr, "varnet-dirsim: only %d of %d nodes registered and claimed in 120 s\n", ready.load(), o.nodes);
            stop = true;
            // The threads must be joined before returning, since destroying a joinable std::thread
            // ends the program.
            for (auto& w : workers) w.join();
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Counted from the start of the workers, so the claim rate includes the time the nodes took to
    // connect.
    double claimS = std::chrono::duration<double>(Clock::now() - c0).count();
    double claimsPerS = double(claims.load()) / std::max(claimS, 1e-9);
    std::this_thread::sleep_for(std::chrono::duration<double>(o.warmupS));
    for (auto& n : nodes) {
        n.delaysMs.clear();
        n.commandsAtStart = n.dir->redisCommands();
    }
    uint64_t calls0 = TotalCalls(admin);
    double rcpu0 = RedisCpuS(admin);
    auto m0 = Clock::now();
    measuring = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    measuring = false;
    // The window's real length, which sleep_for can stretch past o.seconds; the rates below divide
    // by this.
    double wall = std::chrono::duration<double>(Clock::now() - m0).count();
    uint64_t calls1 = TotalCalls(admin);
    double rcpu1 = RedisCpuS(admin);
    stop = true;
    // From here on no worker runs, and the main thread alone uses the nodes.
    for (auto& w : workers) w.join();

    // Placement: `burst` creators on as many nodes place at once, each seeing its own node full.
    std::map<std::string, int> picks;
    int placed = 0;
    for (int b = 0; b < o.burst; ++b) {
        auto& n = nodes[size_t(b) % nodes.size()];
        wire::RoomListing l;
        l.name = "burst-" + std::to_string(b);
        Route route = n.dir->PlaceCreate("v0", l.name, true, l, true);
        // Only rooms sent to another node count; a failure or a room placed here is left out of
        // the skew.
        if (route.code == wire::ErrorCode::None && !route.here) {
            picks[route.address]++;
            ++placed;
        }
    }
    int maxPick = 0;
    for (auto& [a, c] : picks) maxPick = std::max(maxPick, c);
    // The nodes that could be picked: all but the creator's own, and no more than there are
    // creators. With 10 nodes and 50 creators all placed, 9 candidates make a fair share of 5.56;
    // if one node got 10, the skew is 1.8.
    size_t candidates = std::min<size_t>(nodes.size() > 1 ? nodes.size() - 1 : 1, size_t(std::max(o.burst, 1)));
    double fairShare = placed > 0 ? double(placed) / double(candidates) : 0;

    uint64_t memNow = std::strtoull(Info(admin, "memory")["used_memory"].c_str(), nullptr, 10);
    std::vector<double> delays, cpuShare, commandsPerNode, watcherCpu, quietCpu;
    for (auto& n : nodes) {
        delays.insert(delays.end(), n.delaysMs.begin(), n.delaysMs.end());
        // Percent of one core: 0.6 s of CPU in a 30 s window is 2.
        cpuShare.push_back(n.cpuS / wall * 100.0);
        (n.watcher ? watcherCpu : quietCpu).push_back(n.cpuS / wall * 100.0);
        commandsPerNode.push_back(double(n.dir->redisCommands() - n.commandsAtStart) / wall);
    }
    size_t rooms = size_t(o.nodes) * size_t(o.roomsPerNode);
    // The memory base is capped at memNow before the subtraction, because an unsigned difference
    // would wrap if Redis now used less than at the start.
    nlohmann::json out = {
        {"nodes", o.nodes},
        {"rooms", rooms},
        {"change_interval_s", o.changeIntervalS},
        {"watchers", o.watchers},
        {"versions", o.versions},
        {"seconds", wall},
        {"redis_commands_per_s", double(calls1 - calls0) / wall},
        {"redis_cpu_percent", (rcpu1 - rcpu0) / wall * 100.0},
        {"redis_memory_bytes", memNow},
        {"redis_bytes_per_room", rooms ? double(memNow - std::min(memNow, memBase)) / double(rooms) : 0.0},
        {"node_directory_cpu_percent_p50", Percentile(cpuShare, 0.5)},
        {"node_directory_cpu_percent_max", Percentile(cpuShare, 1.0)},
        {"watcher_node_directory_cpu_percent_p50", Percentile(watcherCpu, 0.5)},
        {"quiet_node_directory_cpu_percent_p50", Percentile(quietCpu, 0.5)},
        {"node_commands_per_s_p50", Percentile(commandsPerNode, 0.5)},
        {"changes_seen", delays.size()},
        {"change_to_watcher_ms_p50", Percentile(delays, 0.5)},
        {"change_to_watcher_ms_p99", Percentile(delays, 0.99)},
        {"claims_per_s", claimsPerS},
        {"claim_failures", claimFailures.load()},
        {"burst_placed", placed},
        {"burst_nodes_picked", picks.size()},
        {"burst_max_on_one_node", maxPick},
        {"placement_skew", fairShare > 0 ? double(maxPick) / fairShare : 0.0},
    };
    std::printf("%s\n", out.dump(2).c_str());
    return 0;
}

// Directory.cpp -- the Redis side of a node: registration, claims, room news and placement.
#include "service/directory/Directory.h"

#include <algorithm>

#include <chrono>
#include <random>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "net/wire/ByteIo.h"
#include "net/wire/WireLimits.h"

namespace ft::service {

using namespace ft::wire;

namespace {

// Every script touches one key, and every command names its key first, so the directory runs
// on one Redis or on a sharded cluster alike.
const std::string kAliveKey = "varnet:alive";  // sorted set: node -> last heartbeat, by Redis's clock
const std::string kLoadKey = "varnet:load";    // sorted set: node -> share of its room slots in use
const std::string kNodesChannel = "varnet:nodes";
std::string NodeKey(const std::string& n) { return "varnet:node:" + n; }
std::string RoomsKey(const std::string& n) { return "varnet:rooms:" + n; }
std::string ClaimKey(const std::string& field) { return "varnet:claim:" + field; }
std::string LobbyChannel(const std::string& version) { return "varnet:lobby:" + version; }

// Two alternatives beat many: one is chosen at random among the least loaded few, so creators
// placing at the same moment spread instead of piling on one node.
constexpr size_t kPlacementChoices = 4;
// A version no client of this node has asked about for this long is no longer followed.
constexpr uint64_t kWatchIdleMs = 60000;

// Length-prefixed, so no version and name pair can spell another pair's field.
std::string Field(const std::string& version, const std::string& name) {
    // Version "1.2" with name "lobby" gives "3:1.2lobby", while "1.2l" with "obby" gives
    // "4:1.2lobby".
    return std::to_string(version.size()) + ":" + version + name;
}
// Reads the version back out of a field: "3:1.2lobby" has its colon at 1 and length 3, so the
// version is the 3 characters from position 2. The prefix may have at most 4 digits, which also
// keeps len from overflowing, and a length running past the end of the field is refused.
bool VersionOfField(const std::string& field, std::string& version) {
    size_t colon = field.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 4) return false;
    size_t len = 0;
    for (size_t i = 0; i < colon; ++i) {
        if (field[i] < '0' || field[i] > '9') return false;
        len = len * 10 + size_t(field[i] - '0');
    }
    if (colon + 1 + len > field.size()) return false;
    version = field.substr(colon + 1, len);
    return true;
}

// The heartbeat, by Redis's own clock so that nodes' clocks need not agree: this node is seen
// now, and the nodes not seen for a key's lifetime are taken out, each by the first node to
// notice. Returns {nodes alive, 1 when this node was not listed (new, or taken out while it
// was late), the nodes taken out}.
const char* kHeartbeatScript = R"(
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local added = redis.call('ZADD', KEYS[1], now, ARGV[1])
local dead = redis.call('ZRANGEBYSCORE', KEYS[1], '-inf', now - tonumber(ARGV[2]), 'LIMIT', 0, 64)
for _, n in ipairs(dead) do redis.call('ZREM', KEYS[1], n) end
return {redis.call('ZCARD', KEYS[1]), added, dead}
)";
// A name is claimed when free or already ours; otherwise the holder is returned, and the caller
// checks whether that holder still lives and lists the room (its keys may be on another shard).
const char* kClaimScript = R"(
local cur = redis.call('GET', KEYS[1])
if not cur or cur == ARGV[1] then redis.call('SET', KEYS[1], ARGV[1]) return 1 end
return cur
)";
// Taking a dead holder's name: only if nobody took it in between.
const char* kSwapScript = R"(
if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('SET', KEYS[1], ARGV[2]) return 1 end
return 0
)";
const char* kReleaseScript = R"(
if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[1]) end
return 1
)";

// One byte for visibility, then an ordinary RoomList message holding a single listing. Publish
// compares these bytes to see whether a room changed.
std::string EncodeRoom(bool visible, const RoomListing& listing) {
    std::vector<uint8_t> bytes{uint8_t(visible ? 1 : 0)};
    EncodeMessage(RoomList{{listing}}, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// Accepts exactly what EncodeRoom writes: a flag of 0 or 1 and one RoomList with one room. On
// false, visible may already be set, so callers discard the room.
bool DecodeRoom(const std::string& value, bool& visible, RoomListing& listing) {
    if (value.empty() || uint8_t(value[0]) > 1) return false;
    visible = value[0] == 1;
    std::vector<Message> got;
    auto* data = reinterpret_cast<const uint8_t*>(value.data()) + 1;
    if (!DecodeBatch(std::span<const uint8_t>(data, value.size() - 1), got).ok() || got.size() != 1) return false;
    auto* list = std::get_if<RoomList>(&got[0]);
    if (!list || list->rooms.size() != 1) return false;
    listing = std::move(list->rooms[0]);
    return true;
}

enum : uint8_t { kNewsUpsert = 'U', kNewsRemove = 'R', kNewsNodeReset = 'N' };

// The four parts are written for each kind, with field and value empty where unused, so ReadNews
// can parse one layout before it looks at the kind.
std::string News(uint8_t kind, const std::string& node, const std::string& field = {}, const std::string& value = {}) {
    std::vector<uint8_t> bytes;
    WireWriter w(bytes);
    w.U8(kind);
    w.Str(node);
    w.Str(field);
    w.Blob(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(value.data()), value.size()));
    return std::string(bytes.begin(), bytes.end());
}

// The values a reply carries (an array counts what it holds).
uint64_t Values(const RedisReply& r) {
    if (r.type != RedisReply::Type::Array) return 1;
    uint64_t n = 0;
    for (auto& e : r.elements) n += Values(e);
    return n;
}

// Ticket expiry is judged by another machine, so it needs the wall clock; the timers in this file
// run on the nowMs given to Tick.
uint64_t WallMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch()).count());
}

// "address\nrooms\nmax\nincarnation"
bool ParseNodeValue(const std::string& v, std::string& address, size_t& rooms, uint32_t& maxRooms,
                    std::string& incarnation) {
    size_t a = v.find('\n');
    if (a == std::string::npos) return false;
    size_t b = v.find('\n', a + 1);
    if (b == std::string::npos) return false;
    size_t c = v.find('\n', b + 1);
    address = v.substr(0, a);
    rooms = std::strtoul(v.c_str() + a + 1, nullptr, 10);
    maxRooms = uint32_t(std::strtoul(v.c_str() + b + 1, nullptr, 10));
    incarnation = c == std::string::npos ? std::string() : v.substr(c + 1);
    return true;
}

// A claim names the node and its incarnation, so a node that died and came back under the same
// name does not inherit, or lose, names by accident.
std::string ClaimValue(const std::string& node, const std::string& incarnation) { return node + "\n" + incarnation; }
void SplitClaim(const std::string& v, std::string& node, std::string& incarnation) {
    size_t nl = v.find('\n');
    node = v.substr(0, nl);
    incarnation = nl == std::string::npos ? std::string() : v.substr(nl + 1);
}

}  // namespace

Directory::Directory(DirectoryConfig config)
    : config_(std::move(config)), verifier_(config_.secret, config_.node, std::max<uint64_t>(60000, uint64_t(config_.ticketTtlMs) * 2)) {
    std::random_device rd;
    noncePrefix_ = fmt::format("{:08x}{:08x}", rd(), rd());
    rng_.seed((uint64_t(rd()) << 32) ^ rd());
}

Directory::~Directory() {
    // Leaving on purpose: take this node and its rooms out now rather than at expiry.
    if (!connected_) return;
    std::vector<std::vector<std::string>> cmds;
    std::string me = ClaimValue(config_.node, incarnation_);
    for (auto& [field, value] : published_) {
        cmds.push_back({"EVAL", kReleaseScript, "1", ClaimKey(field), me});
        std::string version;
        if (VersionOfField(field, version)) cmds.push_back({"PUBLISH", LobbyChannel(version), News(kNewsRemove, config_.node, field)});
    }
    cmds.push_back({"DEL", NodeKey(config_.node)});
    cmds.push_back({"DEL", RoomsKey(config_.node)});
    cmds.push_back({"ZREM", kAliveKey, config_.node});
    cmds.push_back({"ZREM", kLoadKey, config_.node});
    cmds.push_back({"PUBLISH", kNodesChannel, News(kNewsNodeReset, config_.node)});
    cmd_.Pipeline(cmds);
}

bool Directory::Run(const std::vector<std::vector<std::string>>& commands, std::vector<RedisReply>& replies) {
    commands_ += commands.size();
    replies = cmd_.Pipeline(commands);
    for (auto& r : replies) {
        valuesRead_ += Values(r);
        if (r.type == RedisReply::Type::Failed) {
            LostRedis(r.str);
            return false;
        }
        if (r.type == RedisReply::Type::Error) Log::Warning("varnet: the directory answered an error: {}", r.str);
    }
    return true;
}

std::string Directory::absence() const {
    if (connected_) return {};
    if (!namesake_.empty())
        return fmt::format("another live node named '{}' is registered at {}; this one stays out of the directory until it "
                           "has gone",
                           config_.node, namesake_);
    if (!everConnected_) return "not registered with the room directory yet";
    return fmt::format("the room directory at {}:{} cannot be reached", config_.redisHost, config_.redisPort);
}

void Directory::LostRedis(const std::string& why) {
    if (!connected_) return;
    connected_ = false;
    cmd_.Close();
    sub_.Close();
    Log::Warning("varnet: lost the directory at {}:{} ({}); serving this node's rooms, refusing creates and joins "
                 "to other nodes until it is back",
                 config_.redisHost, config_.redisPort, why);
    for (auto& [version, rooms] : remote_)
        if (!rooms.empty()) Changed(version);
    remote_.clear();
    remoteCount_ = 0;
    visible_.clear();
    nodes_.clear();
    for (auto& [version, w] : watched_) w.subscribed = false;
    nextConnectMs_ = nowMs_ + config_.heartbeatMs;
}

// Invisible rooms are included, with their flag at 0, because their names need a claim and they
// can still be joined by name.
std::map<std::string, std::string> Directory::Snapshot(const LocalRooms& rooms) const {
    std::map<std::string, std::string> out;
    rooms([&](const std::string& version, bool visible, const RoomListing& listing) {
        out[Field(version, listing.name)] = EncodeRoom(visible, listing);
    });
    return out;
}

void Directory::TryConnect() {
    nextConnectMs_ = nowMs_ + config_.heartbeatMs;
    connecting_ = std::async(std::launch::async, [host = config_.redisHost, port = config_.redisPort,
                                                  timeout = config_.redisTimeoutMs, password = config_.redisPassword] {
        Connected c;
        if (!c.cmd.Connect(host, port, timeout, &c.error, password) ||
            !c.sub.Connect(host, port, timeout, &c.error, password) ||
            !c.sub.Subscribe(kNodesChannel, &c.error)) {
            c.cmd.Close();
            c.sub.Close();
            if (c.error.empty()) c.error = "no answer";
        }
        return c;
    });
}

std::string Directory::NodeValue(size_t localRooms, uint32_t maxRooms) const {
    return fmt::format("{}\n{}\n{}\n{}", config_.publicAddress, localRooms, maxRooms, incarnation_);
}

void Directory::Register(const LocalRooms& rooms) {
    Connected c = connecting_.get();
    if (!c.cmd.ok() || !c.sub.ok()) {
        if (!everConnected_) {
            Log::Warning("varnet: cannot reach the directory at {}:{} ({}); retrying every {} ms", config_.redisHost,
                         config_.redisPort, c.error, config_.heartbeatMs);
            everConnected_ = true;  // say it once, not every second
        }
        return;
    }
    cmd_ = std::move(c.cmd);
    sub_ = std::move(c.sub);
    connected_ = true;
    nodes_.clear();
    remote_.clear();
    remoteCount_ = 0;
    visible_.clear();
    everConnected_ = true;
    // Two nodes of one name would wipe each other's rooms: wait until the other has gone.
    std::vector<RedisReply> probe;
    if (!Run({{"GET", NodeKey(config_.node)}}, probe)) return;
    if (probe[0].type == RedisReply::Type::String &&
        probe[0].str.substr(0, probe[0].str.find('\n')) != config_.publicAddress) {
        namesake_ = probe[0].str.substr(0, probe[0].str.find('\n'));
        if (!duplicateLogged_)
            Log::Error("varnet: another node named '{}' is alive at {}; not registering until it has gone", config_.node,
                       namesake_);
        duplicateLogged_ = true;
        connected_ = false;
        cmd_.Close();
        sub_.Close();
        return;
    }
    namesake_.clear();
    incarnation_ = fmt::format("{:016x}", rng_());
    Republish(rooms, lastLocalRooms_, lastMaxRooms_);
    if (!connected_) return;
    Log::Info("varnet: directory at {}:{}: node '{}' registered ({} rooms) as {}", config_.redisHost, config_.redisPort,
              config_.node, published_.size(), config_.publicAddress);
    // The versions this node's clients follow are loaded afresh.
    for (auto& [version, w] : watched_) w.subscribed = false;
    nextHeartbeatMs_ = 0;
}

// Whatever Redis still holds of this node (an earlier life, or from before it went away or was
// taken out as late) is replaced by what the node holds now.
void Directory::Republish(const LocalRooms& rooms, size_t localRooms, uint32_t maxRooms) {
    std::string ttl = std::to_string(config_.heartbeatMs * 3);
    std::vector<RedisReply> r;
    if (!Run({{"DEL", RoomsKey(config_.node)},
              {"SET", NodeKey(config_.node), NodeValue(localRooms, maxRooms), "PX", ttl},
              {"EVAL", kHeartbeatScript, "1", kAliveKey, config_.node, ttl},
              {"PUBLISH", kNodesChannel, News(kNewsNodeReset, config_.node)}},
             r))
        return;
    published_.clear();
    auto now = Snapshot(rooms);
    for (auto& [field, value] : now) {
        if (!Claim(field, value)) {
            Log::Warning("varnet: room '{}' of this node was claimed by another node while the directory was away; "
                         "it keeps running here but is not listed",
                         field);
            if (!connected_) return;
            continue;
        }
        std::string version;
        if (VersionOfField(field, version)) Changed(version);
    }
    std::vector<std::vector<std::string>> news;
    for (auto& [field, value] : published_) {
        std::string version;
        if (VersionOfField(field, version))
            news.push_back({"PUBLISH", LobbyChannel(version), News(kNewsUpsert, config_.node, field, value)});
    }
    if (!news.empty()) Run(news, r);
}

// Lists the room under this node, then claims its name. Listing first means that whoever finds
// the name held by this node also finds the room listed, so a live claim is never mistaken for
// a stale one.
bool Directory::Claim(const std::string& field, const std::string& value) {
    std::string me = ClaimValue(config_.node, incarnation_);
    std::vector<RedisReply> r;
    if (!Run({{"HSET", RoomsKey(config_.node), field, value},
              {"PEXPIRE", RoomsKey(config_.node), std::to_string(config_.heartbeatMs * 3)},
              {"EVAL", kClaimScript, "1", ClaimKey(field), me}},
             r))
        return false;
    bool ours = r[2].type == RedisReply::Type::Integer && r[2].integer == 1;
    if (!ours && r[2].type == RedisReply::Type::String) {
        std::string holder, holderIncarnation;
        SplitClaim(r[2].str, holder, holderIncarnation);
        std::vector<RedisReply> h;
        if (!Run({{"GET", NodeKey(holder)}, {"HEXISTS", RoomsKey(holder), field}}, h)) return false;
        std::string address, incarnation;
        size_t rooms = 0;
        uint32_t maxRooms = 0;
        bool alive = h[0].type == RedisReply::Type::String &&
                     ParseNodeValue(h[0].str, address, rooms, maxRooms, incarnation) &&
                     incarnation == holderIncarnation;
        bool holds = alive && h[1].type == RedisReply::Type::Integer && h[1].integer == 1;
        if (!holds) {
            std::vector<RedisReply> s;
            if (!Run({{"EVAL", kSwapScript, "1", ClaimKey(field), r[2].str, me}}, s)) return false;
            ours = s[0].type == RedisReply::Type::Integer && s[0].integer == 1;
        }
    }
    if (!ours) {
        std::vector<RedisReply> u;
        std::string version;
        std::vector<std::vector<std::string>> undo{{"HDEL", RoomsKey(config_.node), field}};
        // A lobby loaded in between may hold the listing: take it back out there too.
        if (VersionOfField(field, version)) undo.push_back({"PUBLISH", LobbyChannel(version), News(kNewsRemove, config_.node, field)});
        Run(undo, u);
        return false;
    }
    published_[field] = value;
    return true;
}

void Directory::Tick(uint64_t nowMs, size_t localRooms, uint32_t maxRooms, const LocalRooms& rooms,
                     std::vector<std::string>& changedVersions) {
    nowMs_ = nowMs;
    lastLocalRooms_ = localRooms;
    lastMaxRooms_ = maxRooms;
    if (!connected_ && !connecting_.valid() && nowMs_ >= nextConnectMs_) TryConnect();
    if (connecting_.valid() && connecting_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) Register(rooms);
    if (connected_) ReadNews();
    if (connected_) FollowWatched();
    if (connected_ && nowMs_ >= nextHeartbeatMs_) {
        nextHeartbeatMs_ = nowMs_ + config_.heartbeatMs;
        Heartbeat(rooms, localRooms, maxRooms);
    }
    if (connected_ && nowMs_ >= nextPublishMs_) {
        nextPublishMs_ = nowMs_ + config_.publishIntervalMs;
        Publish(rooms);
    }
    changedVersions.insert(changedVersions.end(), changed_.begin(), changed_.end());
    changed_.clear();
}

// A heartbeat costs the same whatever the number of nodes: this node's own keys, its place in
// the two sorted sets, and the few nodes found dead.
void Directory::Heartbeat(const LocalRooms& rooms, size_t localRooms, uint32_t maxRooms) {
    std::string ttl = std::to_string(config_.heartbeatMs * 3);
    double load = maxRooms == 0 ? 0.0 : double(localRooms) / double(maxRooms);
    std::vector<RedisReply> r;
    if (!Run({{"SET", NodeKey(config_.node), NodeValue(localRooms, maxRooms), "PX", ttl},
              {"PEXPIRE", RoomsKey(config_.node), ttl},
              {"EVAL", kHeartbeatScript, "1", kAliveKey, config_.node, ttl},
              {"ZADD", kLoadKey, fmt::format("{:.6f}", load), config_.node}},
             r))
        return;
    const RedisReply& beat = r[2];
    if (beat.type != RedisReply::Type::Array || beat.elements.size() != 3) return;
    liveNodes_ = size_t(std::max<long long>(1, beat.elements[0].integer));
    std::vector<std::vector<std::string>> cleanup;
    for (auto& dead : beat.elements[2].elements) {
        if (dead.str == config_.node) continue;
        cleanup.push_back({"ZREM", kLoadKey, dead.str});
        cleanup.push_back({"PUBLISH", kNodesChannel, News(kNewsNodeReset, dead.str)});
        ForgetNode(dead.str);
        Log::Info("varnet: node '{}' left the directory", dead.str);
    }
    if (!cleanup.empty() && !Run(cleanup, r)) return;
    // Taken out while late (a stall, a Redis failover): everyone dropped this node's rooms.
    if (beat.elements[1].integer == 1 && !published_.empty()) {
        Log::Warning("varnet: the directory had taken this node out as late; listing its rooms again");
        Republish(rooms, localRooms, maxRooms);
    }
}

void Directory::ForgetNode(const std::string& node) {
    nodes_.erase(node);
    for (auto& [version, rooms] : remote_)
        for (auto it = rooms.begin(); it != rooms.end();) {
            if (it->second.node == node) {
                Changed(version);
                if (it->second.isVisible) --visible_[version];
                it = rooms.erase(it);
                --remoteCount_;
            } else {
                ++it;
            }
        }
}

void Directory::Publish(const LocalRooms& rooms) {
    auto now = Snapshot(rooms);
    std::vector<std::vector<std::string>> cmds;
    for (auto& [field, value] : now) {
        auto it = published_.find(field);
        if (it != published_.end() && it->second == value) continue;
        std::string version;
        if (!VersionOfField(field, version)) continue;
        cmds.push_back({"HSET", RoomsKey(config_.node), field, value});
        cmds.push_back({"PUBLISH", LobbyChannel(version), News(kNewsUpsert, config_.node, field, value)});
    }
    std::string me = ClaimValue(config_.node, incarnation_);
    for (auto& [field, value] : published_)
        if (!now.count(field)) {
            std::string version;
            if (!VersionOfField(field, version)) continue;
            cmds.push_back({"EVAL", kReleaseScript, "1", ClaimKey(field), me});
            cmds.push_back({"HDEL", RoomsKey(config_.node), field});
            cmds.push_back({"PUBLISH", LobbyChannel(version), News(kNewsRemove, config_.node, field)});
        }
    if (cmds.empty()) return;
    cmds.push_back({"PEXPIRE", RoomsKey(config_.node), std::to_string(config_.heartbeatMs * 3)});
    std::vector<RedisReply> r;
    if (!Run(cmds, r)) return;
    published_.clear();
    for (auto& [field, value] : now) published_.emplace(field, value);
}

void Directory::ReadNews() {
    std::vector<std::pair<std::string, std::string>> msgs;
    if (!sub_.Poll(msgs)) {
        LostRedis("the subscription closed");
        return;
    }
    for (auto& [channel, payload] : msgs) Apply(payload);
}

void Directory::Apply(const std::string& payload) {
    WireReader r(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    uint8_t kind = r.U8();
    std::string node = r.Str(256), field = r.Str(1024);
    auto blob = r.Blob(64 * 1024);
    if (!r.ok() || !r.atEnd()) {
        Log::Warning("varnet: unreadable news on the directory channel; skipped");
        return;
    }
    if (node == config_.node) return;
    if (kind == kNewsNodeReset) {
        ForgetNode(node);
        return;
    }
    DirectoryRoom room;
    room.node = node;
    if (!VersionOfField(field, room.gameVersion)) return;
    auto w = watched_.find(room.gameVersion);
    if (w == watched_.end() || !w->second.subscribed) return;  // news from before an unsubscribe
    auto& rooms = remote_[room.gameVersion];
    if (kind == kNewsRemove) {
        auto it = rooms.find(field);
        if (it != rooms.end() && it->second.node == node) {
            if (it->second.isVisible) --visible_[room.gameVersion];
            rooms.erase(it);
            --remoteCount_;
            Changed(room.gameVersion);
        }
        return;
    }
    if (kind != kNewsUpsert || !DecodeRoom(std::string(blob.begin(), blob.end()), room.isVisible, room.listing)) {
        Log::Warning("varnet: unreadable room news from node '{}'; skipped", node);
        return;
    }
    Changed(room.gameVersion);
    if (observer_) observer_(room);
    auto old = rooms.find(field);
    if (old != rooms.end() && old->second.isVisible) --visible_[room.gameVersion];
    if (room.isVisible) ++visible_[room.gameVersion];
    auto [it, inserted] = rooms.insert_or_assign(field, std::move(room));
    if (inserted) ++remoteCount_;
}

// A node follows only the versions its clients ask about: lobby news of other versions never
// reaches it. A version is followed from its first use until it has been idle a minute.
std::map<std::string, DirectoryRoom>* Directory::Follow(const std::string& version) {
    if (!connected_) return nullptr;
    auto& w = watched_[version];
    w.lastUseMs = nowMs_;
    if (!w.subscribed) Load(version);
    if (!connected_) return nullptr;
    return &remote_[version];
}

void Directory::Load(const std::string& version) {
    auto& w = watched_[version];
    // Subscribed before reading, so no change falls between the two. What arrived before the
    // subscription was confirmed is older than what is read, so it is applied first; news that
    // arrives while reading waits in the connection and is applied after, in order.
    std::vector<std::pair<std::string, std::string>> early;
    if (!sub_.SubscribeMore(LobbyChannel(version), early, config_.redisTimeoutMs)) {
        LostRedis("the lobby subscription was not confirmed");
        return;
    }
    for (auto& [channel, payload] : early) Apply(payload);
    w.subscribed = true;
    std::vector<RedisReply> r;
    if (!Run({{"ZRANGE", kAliveKey, "0", "-1"}}, r)) return;
    std::vector<std::string> others;
    std::vector<std::vector<std::string>> reads;
    for (auto& m : r[0].elements)
        if (m.str != config_.node) {
            others.push_back(m.str);
            reads.push_back({"HGETALL", RoomsKey(m.str)});
        }
    auto& rooms = remote_[version];
    remoteCount_ -= rooms.size();
    rooms.clear();
    visible_[version] = 0;
    if (!reads.empty() && !Run(reads, r)) return;
    for (size_t n = 0; n < others.size() && n < r.size(); ++n) {
        auto& e = r[n].elements;
        for (size_t i = 0; i + 1 < e.size(); i += 2) {
            DirectoryRoom room;
            room.node = others[n];
            if (!VersionOfField(e[i].str, room.gameVersion)) continue;
            if (room.gameVersion != version) continue;
            if (!DecodeRoom(e[i + 1].str, room.isVisible, room.listing)) {
                Log::Warning("varnet: the directory holds an unreadable room of node '{}'; skipped", others[n]);
                continue;
            }
            if (observer_) observer_(room);
            if (room.isVisible && !rooms.count(e[i].str)) ++visible_[version];
            rooms[e[i].str] = std::move(room);
        }
    }
    remoteCount_ += rooms.size();
    Changed(version);
}

void Directory::FollowWatched() {
    for (auto it = watched_.begin(); it != watched_.end();) {
        if (nowMs_ - it->second.lastUseMs < kWatchIdleMs) {
            if (!it->second.subscribed) Load(it->first);  // after a reconnect
            if (!connected_) return;
            ++it;
            continue;
        }
        if (it->second.subscribed) sub_.Unsubscribe(LobbyChannel(it->first));
        auto rooms = remote_.find(it->first);
        if (rooms != remote_.end()) {
            remoteCount_ -= rooms->second.size();
            remote_.erase(rooms);
        }
        visible_.erase(it->first);
        it = watched_.erase(it);
    }
}

Route Directory::PlaceCreate(const std::string& version, const std::string& name, bool localFull,
                             const RoomListing& listing, bool visible) {
    Route route;
    if (!connected_) {
        route.code = ErrorCode::DirectoryUnavailable;
        return route;
    }
    if (localFull) return PlaceElsewhere();
    std::string field = Field(version, name);
    if (!Claim(field, EncodeRoom(visible, listing))) {
        route.code = connected_ ? ErrorCode::NameTaken : ErrorCode::DirectoryUnavailable;
        return route;
    }
    published_[field].clear();  // announced by the next publication, whatever the room holds by then
    return route;
}

// A random choice among the least loaded few with room; the chosen node's load is raised at
// once by one room, so the next creator sees it before that node's own heartbeat does.
Route Directory::PlaceElsewhere() {
    Route route;
    std::vector<RedisReply> r;
    if (!Run({{"ZRANGE", kLoadKey, "0", std::to_string(kPlacementChoices * 2), "WITHSCORES"}}, r)) {
        route.code = ErrorCode::DirectoryUnavailable;
        return route;
    }
    std::vector<std::string> candidates;
    auto& e = r[0].elements;
    for (size_t i = 0; i + 1 < e.size() && candidates.size() < kPlacementChoices; i += 2)
        if (e[i].str != config_.node && std::strtod(e[i + 1].str.c_str(), nullptr) < 1.0) candidates.push_back(e[i].str);
    while (!candidates.empty()) {
        size_t pick = std::uniform_int_distribution<size_t>(0, candidates.size() - 1)(rng_);
        std::string node = candidates[pick];
        candidates.erase(candidates.begin() + std::ptrdiff_t(pick));
        const NodeInfo* info = Lookup(node);
        if (!info) continue;
        if (info->maxRooms == 0 || info->rooms >= info->maxRooms) continue;
        std::vector<RedisReply> bump;
        Run({{"ZINCRBY", kLoadKey, fmt::format("{:.6f}", 1.0 / double(info->maxRooms)), node}}, bump);
        route.here = false;
        route.address = info->address;
        return route;
    }
    route.code = ErrorCode::TooManyRooms;
    return route;
}

// Another node's address and load, read when first needed and kept until it leaves.
const Directory::NodeInfo* Directory::Lookup(const std::string& node) {
    auto it = nodes_.find(node);
    if (it != nodes_.end() && nowMs_ - it->second.readMs < config_.heartbeatMs) return &it->second;
    std::vector<RedisReply> r;
    if (!Run({{"GET", NodeKey(node)}}, r)) return nullptr;
    NodeInfo info;
    std::string incarnation;
    if (r[0].type != RedisReply::Type::String ||
        !ParseNodeValue(r[0].str, info.address, info.rooms, info.maxRooms, incarnation)) {
        ForgetNode(node);
        return nullptr;
    }
    info.readMs = nowMs_;
    return &(nodes_[node] = info);
}

void Directory::Release(const std::string& version, const std::string& name) {
    std::string field = Field(version, name);
    if (!published_.erase(field) || !connected_) return;
    std::vector<RedisReply> r;
    Run({{"EVAL", kReleaseScript, "1", ClaimKey(field), ClaimValue(config_.node, incarnation_)},
         {"HDEL", RoomsKey(config_.node), field},
         {"PUBLISH", LobbyChannel(version), News(kNewsRemove, config_.node, field)}},
        r);
}

// The room listed under `name`, or null with the reason in `route`.
const DirectoryRoom* Directory::Listed(const std::string& version, const std::string& name, Route& route) {
    auto* rooms = Follow(version);
    if (!rooms) {
        route.code = ErrorCode::DirectoryUnavailable;
        return nullptr;
    }
    auto it = rooms->find(Field(version, name));
    if (it == rooms->end()) {
        route.code = ErrorCode::RoomMissing;
        return nullptr;
    }
    return &it->second;
}

Route Directory::RouteJoin(const std::string& version, const std::string& name) {
    Route route;
    const DirectoryRoom* room = Listed(version, name, route);
    if (!room) return route;
    if (!room->listing.isOpen) route.code = ErrorCode::RoomClosed;
    else if (room->full()) route.code = ErrorCode::RoomFull;
    else return RouteTo(*room, JoinKind::Join);
    return route;
}

// A full or closed room can still be watched.
Route Directory::RouteWatch(const std::string& version, const std::string& name) {
    Route route;
    const DirectoryRoom* room = Listed(version, name, route);
    return room ? RouteTo(*room, JoinKind::Watch) : route;
}

std::vector<const ClusterRoom*> Directory::RandomCandidates(const std::string& version) {
    std::vector<const ClusterRoom*> out;
    auto* rooms = Follow(version);
    if (!rooms) return out;
    for (auto& [field, room] : *rooms)
        if (room.isVisible && room.listing.isOpen && !room.full()) out.push_back(&room);
    return out;
}

Route Directory::RouteTo(const ClusterRoom& room, JoinKind kind) {
    Route route;
    // Copied first: a node found gone is forgotten with its rooms, `room` among them.
    std::string node = room.node, version = room.gameVersion, name = room.listing.name;
    const NodeInfo* info = Lookup(node);
    if (!info) {
        route.code = connected_ ? ErrorCode::RoomMissing : ErrorCode::DirectoryUnavailable;
        return route;
    }
    Ticket t;
    t.kind = kind == JoinKind::Random ? Ticket::Kind::Random : kind == JoinKind::Watch ? Ticket::Kind::Watch : Ticket::Kind::Join;
    t.node = node;
    t.gameVersion = version;
    t.room = name;
    t.expiresAtMs = WallMs() + config_.ticketTtlMs;
    t.nonce = fmt::format("{}-{}-{}", config_.node, noncePrefix_, ++nonceCounter_);
    route.here = false;
    route.address = info->address;
    route.ticket = SignTicket(t, config_.secret);
    return route;
}

void Directory::AppendListings(const std::string& version, std::vector<RoomListing>& out, size_t limit) {
    auto* rooms = Follow(version);
    if (!rooms) return;
    for (auto it = rooms->begin(); it != rooms->end() && limit > 0; ++it)
        if (it->second.isVisible) {
            out.push_back(it->second.listing);
            --limit;
        }
}

void Directory::VisitListings(const std::string& version, const ListingVisitor& visit) {
    auto* rooms = Follow(version);
    if (!rooms) return;
    for (auto& [field, room] : *rooms)
        if (room.isVisible && !visit(room.listing)) return;
}

size_t Directory::ListingCount(const std::string& version) {
    if (!Follow(version)) return 0;
    auto it = visible_.find(version);
    return it == visible_.end() ? 0 : it->second;
}

bool Directory::CheckTicket(std::string_view text, TicketedJoin& out, std::string& why) {
    Ticket t;
    TicketCheck check = verifier_.Check(text, WallMs(), t);
    if (check != TicketCheck::Ok) {
        why = TicketCheckName(check);
        return false;
    }
    const JoinKind kind = t.kind == Ticket::Kind::Random  ? JoinKind::Random
                          : t.kind == Ticket::Kind::Watch ? JoinKind::Watch
                                                          : JoinKind::Join;
    out = {kind, t.gameVersion, t.room, t.nonce, t.expiresAtMs};
    return true;
}

bool Directory::SpendTicket(const TicketedJoin& join) { return verifier_.Spend(join.nonce, join.expiresAtMs, WallMs()); }

}  // namespace ft::service

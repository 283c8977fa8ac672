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

const std::string kNodesKey = "varnet:nodes";
const std::string kChannel = "varnet:lobby";
std::string NodeKey(const std::string& n) { return "varnet:node:" + n; }
std::string RoomsKey(const std::string& n) { return "varnet:rooms:" + n; }
std::string ClaimKey(const std::string& field) { return "varnet:claim:" + field; }

// Length-prefixed, so no version and name pair can spell another pair's field.
std::string Field(const std::string& version, const std::string& name) {
    return std::to_string(version.size()) + ":" + version + name;
}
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

// A claim holds while its node is alive and still lists the room: a dead node's names are free
// again the moment its heartbeat expires, without anyone cleaning up after it.
const char* kClaimScript = R"(
local cur = redis.call('GET', KEYS[1])
if cur and cur ~= ARGV[1] and redis.call('EXISTS', 'varnet:node:' .. cur) == 1
   and redis.call('HEXISTS', 'varnet:rooms:' .. cur, ARGV[2]) == 1 then return 0 end
redis.call('SET', KEYS[1], ARGV[1])
redis.call('HSET', KEYS[2], ARGV[2], ARGV[3])
redis.call('PEXPIRE', KEYS[2], ARGV[4])
return 1
)";
const char* kReleaseScript = R"(
if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[1]) end
redis.call('HDEL', KEYS[2], ARGV[2])
return 1
)";

std::string EncodeRoom(bool visible, const RoomListing& listing) {
    std::vector<uint8_t> bytes{uint8_t(visible ? 1 : 0)};
    EncodeMessage(RoomList{{listing}}, bytes);
    return std::string(bytes.begin(), bytes.end());
}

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

std::string News(uint8_t kind, const std::string& node, const std::string& field = {}, const std::string& value = {}) {
    std::vector<uint8_t> bytes;
    WireWriter w(bytes);
    w.U8(kind);
    w.Str(node);
    w.Str(field);
    w.Blob(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(value.data()), value.size()));
    return std::string(bytes.begin(), bytes.end());
}

uint64_t WallMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch()).count());
}

}  // namespace

Directory::Directory(DirectoryConfig config)
    : config_(std::move(config)), verifier_(config_.secret, config_.node, std::max<uint64_t>(60000, uint64_t(config_.ticketTtlMs) * 2)) {
    std::random_device rd;
    noncePrefix_ = fmt::format("{:08x}{:08x}", rd(), rd());
}

Directory::~Directory() {
    // Leaving on purpose: take this node and its rooms out now rather than at expiry.
    if (!connected_) return;
    std::vector<std::vector<std::string>> cmds;
    for (auto& [field, value] : published_)
        cmds.push_back({"EVAL", kReleaseScript, "2", ClaimKey(field), RoomsKey(config_.node), config_.node, field});
    cmds.push_back({"DEL", NodeKey(config_.node), RoomsKey(config_.node)});
    cmds.push_back({"SREM", kNodesKey, config_.node});
    cmds.push_back({"PUBLISH", kChannel, News(kNewsNodeReset, config_.node)});
    cmd_.Pipeline(cmds);
}

bool Directory::Run(const std::vector<std::vector<std::string>>& commands, std::vector<RedisReply>& replies) {
    commands_ += commands.size();
    replies = cmd_.Pipeline(commands);
    for (auto& r : replies) {
        if (r.type == RedisReply::Type::Failed) {
            LostRedis(r.str);
            return false;
        }
        if (r.type == RedisReply::Type::Error) Log::Warning("varnet: the directory answered an error: {}", r.str);
    }
    return true;
}

void Directory::LostRedis(const std::string& why) {
    if (!connected_) return;
    connected_ = false;
    cmd_.Close();
    sub_.Close();
    Log::Warning("varnet: lost the directory at {}:{} ({}); serving this node's rooms, refusing creates and joins "
                 "to other nodes until it is back",
                 config_.redisHost, config_.redisPort, why);
    for (auto& [field, room] : remote_) Changed(room.gameVersion);
    remote_.clear();
    nodes_.clear();
    nextConnectMs_ = nowMs_ + config_.heartbeatMs;
}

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
            !c.sub.Subscribe(kChannel, &c.error)) {
            c.cmd.Close();
            c.sub.Close();
            if (c.error.empty()) c.error = "no answer";
        }
        return c;
    });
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
    nodes_.clear();  // every node is loaded afresh by the first heartbeat
    remote_.clear();
    everConnected_ = true;
    // Two nodes of one name would wipe each other's rooms: wait until the other has gone.
    std::vector<RedisReply> probe;
    if (!Run({{"GET", NodeKey(config_.node)}}, probe)) return;
    if (probe[0].type == RedisReply::Type::String &&
        probe[0].str.substr(0, probe[0].str.find('\n')) != config_.publicAddress) {
        if (!duplicateLogged_)
            Log::Error("varnet: another node named '{}' is alive at {}; not registering until it has gone", config_.node,
                       probe[0].str.substr(0, probe[0].str.find('\n')));
        duplicateLogged_ = true;
        connected_ = false;
        cmd_.Close();
        sub_.Close();
        return;
    }
    // Whatever Redis still holds of this node (an earlier life, or from before it went away) is
    // replaced by what the node holds now.
    std::vector<std::vector<std::string>> cmds{{"DEL", RoomsKey(config_.node)},
                                               {"PUBLISH", kChannel, News(kNewsNodeReset, config_.node)}};
    auto now = Snapshot(rooms);
    std::vector<std::string> fields;
    for (auto& [field, value] : now) {
        cmds.push_back({"EVAL", kClaimScript, "2", ClaimKey(field), RoomsKey(config_.node), config_.node, field, value,
                        std::to_string(config_.heartbeatMs * 3)});
        fields.push_back(field);
    }
    std::vector<RedisReply> replies;
    if (!Run(cmds, replies)) return;
    published_.clear();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (replies[i + 2].integer != 1)
            Log::Warning("varnet: room '{}' of this node was claimed by another node while the directory was away; "
                         "it keeps running here but is not listed",
                         fields[i]);
        published_[fields[i]] = now[fields[i]];
        std::string version;
        if (VersionOfField(fields[i], version)) Changed(version);
    }
    Log::Info("varnet: directory at {}:{}: node '{}' registered ({} rooms) as {}", config_.redisHost, config_.redisPort,
              config_.node, published_.size(), config_.publicAddress);
    std::vector<std::vector<std::string>> news;
    for (auto& [field, value] : published_) news.push_back({"PUBLISH", kChannel, News(kNewsUpsert, config_.node, field, value)});
    if (!news.empty() && !Run(news, replies)) return;
    nextHeartbeatMs_ = 0;
}

void Directory::Tick(uint64_t nowMs, size_t localRooms, uint32_t maxRooms, const LocalRooms& rooms,
                     std::vector<std::string>& changedVersions) {
    nowMs_ = nowMs;
    if (!connected_ && !connecting_.valid() && nowMs_ >= nextConnectMs_) TryConnect();
    if (connecting_.valid() && connecting_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) Register(rooms);
    if (connected_) ReadNews();
    if (connected_ && nowMs_ >= nextHeartbeatMs_) {
        nextHeartbeatMs_ = nowMs_ + config_.heartbeatMs;
        Heartbeat(localRooms, maxRooms);
    }
    if (connected_ && nowMs_ >= nextPublishMs_) {
        nextPublishMs_ = nowMs_ + config_.publishIntervalMs;
        Publish(rooms);
    }
    changedVersions.insert(changedVersions.end(), changed_.begin(), changed_.end());
    changed_.clear();
}

void Directory::Heartbeat(size_t localRooms, uint32_t maxRooms) {
    std::string ttl = std::to_string(config_.heartbeatMs * 3);
    std::vector<RedisReply> r;
    if (!Run({{"SET", NodeKey(config_.node), fmt::format("{}\n{}\n{}", config_.publicAddress, localRooms, maxRooms), "PX", ttl},
              {"PEXPIRE", RoomsKey(config_.node), ttl},
              {"SADD", kNodesKey, config_.node},
              {"SMEMBERS", kNodesKey}},
             r))
        return;
    std::vector<std::string> others;
    for (auto& m : r[3].elements)
        if (m.str != config_.node) others.push_back(m.str);
    std::vector<std::string> gone;
    for (auto& [n, info] : nodes_)
        if (std::find(others.begin(), others.end(), n) == others.end()) gone.push_back(n);
    if (!others.empty()) {
        std::vector<std::string> mget{"MGET"};
        for (auto& n : others) mget.push_back(NodeKey(n));
        if (!Run({mget}, r)) return;
        std::vector<std::vector<std::string>> cleanup;
        for (size_t i = 0; i < others.size() && i < r[0].elements.size(); ++i) {
            const std::string& n = others[i];
            const RedisReply& v = r[0].elements[i];
            if (v.type != RedisReply::Type::String) {
                gone.push_back(n);
                cleanup.push_back({"SREM", kNodesKey, n});
                continue;
            }
            NodeInfo info;
            size_t a = v.str.find('\n'), b = v.str.find('\n', a == std::string::npos ? a : a + 1);
            if (a == std::string::npos || b == std::string::npos) continue;
            info.address = v.str.substr(0, a);
            info.rooms = std::strtoul(v.str.c_str() + a + 1, nullptr, 10);
            info.maxRooms = uint32_t(std::strtoul(v.str.c_str() + b + 1, nullptr, 10));
            bool fresh = !nodes_.count(n);
            nodes_[n] = info;
            if (fresh) LoadNode(n);
            if (!connected_) return;  // lost on the way: everything is loaded again on reconnect
        }
        if (!cleanup.empty() && !Run(cleanup, r)) return;
    }
    for (auto& n : gone) {
        if (nodes_.erase(n)) Log::Info("varnet: node '{}' left the directory", n);
        DropRoomsOf(n);
    }
}

void Directory::LoadNode(const std::string& node) {
    std::vector<RedisReply> r;
    if (!Run({{"HGETALL", RoomsKey(node)}}, r)) return;
    DropRoomsOf(node);
    auto& e = r[0].elements;
    for (size_t i = 0; i + 1 < e.size(); i += 2) {
        DirectoryRoom room;
        room.node = node;
        if (!VersionOfField(e[i].str, room.gameVersion) || !DecodeRoom(e[i + 1].str, room.isVisible, room.listing)) {
            Log::Warning("varnet: the directory holds an unreadable room of node '{}'; skipped", node);
            continue;
        }
        Changed(room.gameVersion);
        remote_[e[i].str] = std::move(room);
    }
}

void Directory::DropRoomsOf(const std::string& node) {
    for (auto it = remote_.begin(); it != remote_.end();) {
        if (it->second.node == node) {
            Changed(it->second.gameVersion);
            it = remote_.erase(it);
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
        cmds.push_back({"HSET", RoomsKey(config_.node), field, value});
        cmds.push_back({"PUBLISH", kChannel, News(kNewsUpsert, config_.node, field, value)});
    }
    for (auto& [field, value] : published_)
        if (!now.count(field)) {
            cmds.push_back({"EVAL", kReleaseScript, "2", ClaimKey(field), RoomsKey(config_.node), config_.node, field});
            cmds.push_back({"PUBLISH", kChannel, News(kNewsRemove, config_.node, field)});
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
    for (auto& [channel, payload] : msgs) {
        WireReader r(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
        uint8_t kind = r.U8();
        std::string node = r.Str(256), field = r.Str(1024);
        auto blob = r.Blob(64 * 1024);
        if (!r.ok() || !r.atEnd()) {
            Log::Warning("varnet: unreadable news on the directory channel; skipped");
            continue;
        }
        if (node == config_.node) continue;
        if (kind == kNewsNodeReset) {
            DropRoomsOf(node);
            continue;
        }
        DirectoryRoom room;
        room.node = node;
        if (!VersionOfField(field, room.gameVersion)) continue;
        if (kind == kNewsRemove) {
            auto it = remote_.find(field);
            if (it != remote_.end() && it->second.node == node) {
                remote_.erase(it);
                Changed(room.gameVersion);
            }
            continue;
        }
        if (kind != kNewsUpsert || !DecodeRoom(std::string(blob.begin(), blob.end()), room.isVisible, room.listing)) {
            Log::Warning("varnet: unreadable room news from node '{}'; skipped", node);
            continue;
        }
        Changed(room.gameVersion);
        remote_[field] = std::move(room);
    }
}

Route Directory::PlaceCreate(const std::string& version, const std::string& name, bool localFull,
                             const RoomListing& listing, bool visible) {
    Route route;
    if (!connected_) {
        route.code = ErrorCode::DirectoryUnavailable;
        return route;
    }
    if (localFull) {
        const std::pair<const std::string, NodeInfo>* best = nullptr;
        for (auto& e : nodes_)
            if (e.second.rooms < e.second.maxRooms && (!best || e.second.rooms < best->second.rooms)) best = &e;
        if (!best) {
            route.code = ErrorCode::TooManyRooms;
            return route;
        }
        route.here = false;
        route.address = best->second.address;
        return route;
    }
    std::string field = Field(version, name), value = EncodeRoom(visible, listing);
    std::vector<RedisReply> r;
    if (!Run({{"EVAL", kClaimScript, "2", ClaimKey(field), RoomsKey(config_.node), config_.node, field, value,
               std::to_string(config_.heartbeatMs * 3)}},
             r)) {
        route.code = ErrorCode::DirectoryUnavailable;
        return route;
    }
    if (r[0].type != RedisReply::Type::Integer) {
        route.code = ErrorCode::DirectoryUnavailable;
        return route;
    }
    if (r[0].integer != 1) {
        route.code = ErrorCode::NameTaken;
        return route;
    }
    published_[field] = value;
    return route;
}

void Directory::Release(const std::string& version, const std::string& name) {
    std::string field = Field(version, name);
    if (!published_.erase(field) || !connected_) return;
    std::vector<RedisReply> r;
    Run({{"EVAL", kReleaseScript, "2", ClaimKey(field), RoomsKey(config_.node), config_.node, field},
         {"PUBLISH", kChannel, News(kNewsRemove, config_.node, field)}},
        r);
}

Route Directory::RouteJoin(const std::string& version, const std::string& name) {
    Route route;
    if (!connected_) {
        route.code = ErrorCode::DirectoryUnavailable;
        return route;
    }
    auto it = remote_.find(Field(version, name));
    if (it == remote_.end()) route.code = ErrorCode::RoomMissing;
    else if (!it->second.listing.isOpen) route.code = ErrorCode::RoomClosed;
    else if (it->second.full()) route.code = ErrorCode::RoomFull;
    else return RouteTo(it->second, JoinKind::Join);
    return route;
}

std::vector<const ClusterRoom*> Directory::RandomCandidates(const std::string& version) const {
    std::vector<const ClusterRoom*> out;
    if (!connected_) return out;
    for (auto& [field, room] : remote_)
        if (room.gameVersion == version && room.isVisible && room.listing.isOpen && !room.full()) out.push_back(&room);
    return out;
}

Route Directory::RouteTo(const ClusterRoom& room, JoinKind kind) {
    Route route;
    auto node = nodes_.find(room.node);
    if (node == nodes_.end()) {
        route.code = ErrorCode::RoomMissing;
        return route;
    }
    Ticket t;
    t.kind = kind == JoinKind::Random ? Ticket::Kind::Random : Ticket::Kind::Join;
    t.node = room.node;
    t.gameVersion = room.gameVersion;
    t.room = room.listing.name;
    t.expiresAtMs = WallMs() + config_.ticketTtlMs;
    t.nonce = fmt::format("{}-{}-{}", config_.node, noncePrefix_, ++nonceCounter_);
    route.here = false;
    route.address = node->second.address;
    route.ticket = SignTicket(t, config_.secret);
    return route;
}

void Directory::AppendListings(const std::string& version, std::vector<RoomListing>& out) const {
    if (!connected_) return;
    for (auto& [field, room] : remote_)
        if (room.gameVersion == version && room.isVisible) out.push_back(room.listing);
}

bool Directory::CheckTicket(std::string_view text, TicketedJoin& out, std::string& why) {
    Ticket t;
    TicketCheck check = verifier_.Check(text, WallMs(), t);
    if (check != TicketCheck::Ok) {
        why = TicketCheckName(check);
        return false;
    }
    out = {t.kind == Ticket::Kind::Random ? JoinKind::Random : JoinKind::Join, t.gameVersion, t.room, t.nonce, t.expiresAtMs};
    return true;
}

bool Directory::SpendTicket(const TicketedJoin& join) { return verifier_.Spend(join.nonce, join.expiresAtMs, WallMs()); }

}  // namespace ft::service

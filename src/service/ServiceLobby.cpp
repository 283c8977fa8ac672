// ServiceLobby.cpp -- the room lists: asked for, pushed when they change, advertised to the cluster.
#include <algorithm>
#include <cctype>
#include <cstdint>

#include "service/Cluster.h"
#include "service/Pages.h"
#include "service/ServiceState.h"

namespace ft::service {

using namespace ft::wire;

// --- lobby ---------------------------------------------------------------------------------------------

void Service::Handle(Peer& p, JoinLobby&) {
    p.inLobby = true;
    Send(p, JoinedLobby{});
    if (std::find(dirtyLobbies_.begin(), dirtyLobbies_.end(), p.gameVersion) == dirtyLobbies_.end()) {
        // A fresh lobby client gets its list at once rather than at the next push.
        SendRoomList(p);
    }
}

namespace {

bool ContainsAnyCase(const std::string& text, const std::string& part) {
    auto lower = [](unsigned char c) { return char(std::tolower(c)); };
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

bool Matches(const RoomListing& r, const LobbyQuery& q) {
    if (!q.nameContains.empty() && !ContainsAnyCase(r.name, q.nameContains)) return false;
    for (auto& [key, want] : q.match) {
        const Value* have = r.props.Find(key);
        if (!have || !(*have == want)) return false;
    }
    if (q.freeSeats > 0) {
        if (!r.isOpen) return false;
        if (r.maxPlayers != 0 && int(r.maxPlayers) - int(r.playerCount) < int(q.freeSeats)) return false;
    }
    return true;
}

// The page of the rooms a query matches, told with the count of them all, so that every room
// can be reached however many there are: by its name, its mode or map, or by paging. `walk`
// shows every room in turn, as long as it is asked to go on; only the page is copied. A query
// for everything stops at its page and takes the count from `count`: the list most clients
// watch costs a push its page, not the whole cluster.
Frames QueryFrames(const std::function<void(const Cluster::ListingVisitor&)>& walk,
                   const std::function<size_t()>& count, const LobbyQuery& q) {
    const bool everything = q.nameContains.empty() && q.match.empty() && q.freeSeats == 0;
    std::vector<RoomListing> page;
    uint32_t total = 0;
    walk([&](const RoomListing& r) {
        if (!Matches(r, q)) return true;
        if (total >= q.offset && page.size() < kMaxRoomsListed) page.push_back(r);
        ++total;
        return !everything || page.size() < kMaxRoomsListed;
    });
    if (everything && page.size() >= kMaxRoomsListed) total = uint32_t(count());
    std::vector<uint8_t> info;
    EncodeMessage(RoomListInfo{total, q.offset}, info);
    Frames frames{std::move(info)};
    for (auto& f : EncodeRoomList(std::move(page))) frames.push_back(std::move(f));
    return frames;
}

}  // namespace

void Service::Handle(Peer& p, LobbyQuery& m) {
    p.lobbyQuery = std::move(m);
    if (!p.inLobby || p.room) return;
    // Each answer walks every room of the cluster: a client typing fast gets the next push instead.
    if (p.lastQueryMs != 0 && nowMs_ - p.lastQueryMs < config_.lobbyPushIntervalMs) {
        dirtyLobbies_.push_back(p.gameVersion);
        return;
    }
    p.lastQueryMs = nowMs_;
    SendRoomList(p);
}

void Service::SendRoomList(Peer& p) {
    auto walk = [&](const Cluster::ListingVisitor& visit) { VisitListings(p.gameVersion, visit); };
    auto count = [&] { return ListingCount(p.gameVersion); };
    for (auto& frame : QueryFrames(walk, count, p.lobbyQuery)) SendBytes(p, frame, Channel::Reliable);
}

void Service::PushLobbies() {
    if (dirtyLobbies_.empty() || nowMs_ - lastLobbyPushMs_ < config_.lobbyPushIntervalMs) return;
    lastLobbyPushMs_ = nowMs_;
    std::sort(dirtyLobbies_.begin(), dirtyLobbies_.end());
    dirtyLobbies_.erase(std::unique(dirtyLobbies_.begin(), dirtyLobbies_.end()), dirtyLobbies_.end());
    for (auto& version : dirtyLobbies_) {
        auto watching = [&](const Peer& p) { return p.inLobby && !p.room && !p.closing && p.gameVersion == version; };
        // Nobody to show it to: the list is not built, and the cluster need not follow it.
        if (std::none_of(peers_.begin(), peers_.end(), [&](auto& e) { return watching(*e.second); })) continue;
        auto walk = [&](const Cluster::ListingVisitor& visit) { VisitListings(version, visit); };
        auto count = [&] { return ListingCount(version); };
        // Each distinct query walks the rooms once, whatever the number of clients asking it;
        // most ask for everything.
        std::vector<std::pair<const LobbyQuery*, Frames>> answered;
        for (auto& entry : peers_) {
            Peer& p = *entry.second;
            if (!watching(p)) continue;
            auto it = std::find_if(answered.begin(), answered.end(), [&](auto& a) { return *a.first == p.lobbyQuery; });
            if (it == answered.end()) {
                answered.emplace_back(&p.lobbyQuery, QueryFrames(walk, count, p.lobbyQuery));
                it = answered.end() - 1;
            }
            for (auto& frame : it->second) SendBytes(p, frame, Channel::Reliable);
        }
    }
    dirtyLobbies_.clear();
}

void Service::VisitListings(const std::string& version, const Cluster::ListingVisitor& visit) const {
    for (Room* r : roomOrder_)
        if (r->gameVersion == version && r->isVisible)
            if (!visit({r->name, uint8_t(std::min<size_t>(r->members.size(), 255)), r->maxPlayers, r->isOpen,
                        r->props.Filtered(r->lobbyKeys)}))
                return;
    // The other nodes' rooms too: a query picks the page each client sees.
    if (directory_) directory_->VisitListings(version, visit);
}

size_t Service::ListingCount(const std::string& version) const {
    size_t n = 0;
    for (Room* r : roomOrder_) n += r->gameVersion == version && r->isVisible;
    return n + (directory_ ? directory_->ListingCount(version) : 0);
}

void Service::TickDirectory() {
    directory_->Tick(nowMs_, rooms_.size(), config_.maxRooms, [this](const Cluster::Emit& emit) {
        for (Room* r : roomOrder_)
            emit(r->gameVersion, r->isVisible,
                 {r->name, uint8_t(std::min<size_t>(r->members.size(), 255)), r->maxPlayers, r->isOpen,
                  r->props.Filtered(r->lobbyKeys)});
    }, dirtyLobbies_);
}

}  // namespace ft::service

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
// can be reached however many there are: by its name, its mode or map, or by paging.
Frames QueryFrames(const std::vector<RoomListing>& all, const LobbyQuery& q) {
    std::vector<RoomListing> page;
    uint32_t total = 0;
    for (const RoomListing& r : all) {
        if (!Matches(r, q)) continue;
        if (total >= q.offset && page.size() < kMaxRoomsListed) page.push_back(r);
        ++total;
    }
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
    for (auto& frame : QueryFrames(ListFor(p.gameVersion).rooms, p.lobbyQuery)) SendBytes(p, frame, Channel::Reliable);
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
        RoomList all = ListFor(version);
        const LobbyQuery everything;
        Frames plain = QueryFrames(all.rooms, everything);  // most clients ask for no more
        for (auto& [id, p] : peers_) {
            if (!watching(*p)) continue;
            if (p->lobbyQuery == everything) {
                for (auto& frame : plain) SendBytes(*p, frame, Channel::Reliable);
            } else {
                for (auto& frame : QueryFrames(all.rooms, p->lobbyQuery)) SendBytes(*p, frame, Channel::Reliable);
            }
        }
    }
    dirtyLobbies_.clear();
}

RoomList Service::ListFor(const std::string& version) const {
    RoomList list;
    for (Room* r : roomOrder_)
        if (r->gameVersion == version && r->isVisible)
            list.rooms.push_back({r->name, uint8_t(std::min<size_t>(r->members.size(), 255)), r->maxPlayers, r->isOpen,
                                  r->props.Filtered(r->lobbyKeys)});
    // Every room, the other nodes' too: a query picks the page each client sees.
    if (directory_) directory_->AppendListings(version, list.rooms, SIZE_MAX);
    return list;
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

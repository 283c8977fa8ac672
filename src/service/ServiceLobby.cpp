// ServiceLobby.cpp -- the room lists: asked for, pushed when they change, advertised to the cluster.
#include <algorithm>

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

void Service::SendRoomList(Peer& p) {
    for (auto& frame : EncodeRoomList(ListFor(p.gameVersion).rooms)) SendBytes(p, frame, Channel::Reliable);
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
        Frames frames = EncodeRoomList(ListFor(version).rooms);
        for (auto& [id, p] : peers_)
            if (watching(*p))
                for (auto& frame : frames) SendBytes(*p, frame, Channel::Reliable);
    }
    dirtyLobbies_.clear();
}

RoomList Service::ListFor(const std::string& version) const {
    RoomList list;
    for (Room* r : roomOrder_)
        if (r->gameVersion == version && r->isVisible)
            list.rooms.push_back({r->name, uint8_t(std::min<size_t>(r->members.size(), 255)), r->maxPlayers, r->isOpen,
                                  r->props.Filtered(r->lobbyKeys)});
    if (directory_)
        directory_->AppendListings(version, list.rooms, kMaxRoomsListed - std::min(kMaxRoomsListed, list.rooms.size()));
    if (list.rooms.size() > kMaxRoomsListed) list.rooms.resize(kMaxRoomsListed);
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

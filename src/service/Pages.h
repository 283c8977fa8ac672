// Pages.h -- splitting what a client must receive whole (a join's player list, the room list)
// into messages that each fit kMaxMessage.
#pragma once

#include <cstdint>
#include <vector>

#include "net/wire/Messages.h"

namespace ft::service {

// Framed messages, in send order: leading pages, then the final message that completes them.
using Frames = std::vector<std::vector<uint8_t>>;

// `final_` carries the room state and the players who fit beside it (the last ones, the joiner
// among them); the players before them go in RoomPlayersPage messages sent first.
Frames EncodeJoin(wire::JoinedRoom final_);
// The rooms that fit a RoomList go in it; those before them in RoomListPage messages sent first.
Frames EncodeRoomList(std::vector<wire::RoomListing> rooms);

}  // namespace ft::service

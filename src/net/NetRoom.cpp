// NetRoom.cpp -- the current room's writes go through the client.
#include "net/NetRoom.h"

#include "net/NetClient.h"

namespace ft {

int NetRoom::playerCount() const { return int(client_->playerList().size()); }

bool NetRoom::SetCustomProperties(const PropertyTable& changes) { return client_->SetRoomProperties(changes); }

bool NetRoom::SetIsOpen(bool open) { return client_->SetRoomFlags(open, isVisible_); }

bool NetRoom::SetIsVisible(bool visible) { return client_->SetRoomFlags(isOpen_, visible); }

}  // namespace ft

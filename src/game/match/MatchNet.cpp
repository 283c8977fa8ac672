// MatchNet.cpp -- the match code's networking operations while no service client is linked in:
// the client reads as disconnected and outside any room, so the hub, the menu and the modes run
// offline and every room operation is refused with a log line.
#include "game/match/MatchNet.h"

#include "engine/core/Log.h"

namespace ft::matchnet {

namespace {
const PropertyTable& Empty() {
    static const PropertyTable empty;
    return empty;
}
std::string& LocalName() {
    static std::string name;
    return name;
}
void Refuse(const char* op) { Log::Warning("{}: no service client in this build; the game runs offline", op); }
}  // namespace

void Connect(const std::string&) { Refuse("Connect"); }
void Disconnect() {}
bool IsConnectedAndReady() { return false; }
std::string ConnectionStateName() { return "Disconnected"; }
void SetAutomaticallySyncScene(bool) {}
void SetLocalNickName(const std::string& name) { LocalName() = name; }
std::string LocalNickName() { return LocalName(); }

std::vector<RoomListEntry> RoomList() { return {}; }
void CreateRoom(const std::string&, const CreateOptions&) { Refuse("CreateRoom"); }
void JoinRoom(const std::string&) { Refuse("JoinRoom"); }
void JoinRandomRoom() { Refuse("JoinRandomRoom"); }
void LeaveRoom() {}
bool InRoom() { return false; }
std::string RoomName() { return {}; }
const PropertyTable& RoomProperties() { return Empty(); }
void SetRoomProperties(const PropertyTable&) {}

bool IsMasterClient() { return false; }
NetPlayer* LocalPlayer() { return nullptr; }
std::vector<NetPlayer*> Players() { return {}; }
std::vector<NetPlayer*> OtherPlayers() { return {}; }
NetPlayer* FindPlayer(PlayerRef) { return nullptr; }
PlayerRef RefOf(const NetPlayer*) { return {}; }
std::string NickName(const NetPlayer*) { return {}; }
const PropertyTable& PlayerProperties(const NetPlayer*) { return Empty(); }
void SetPlayerProperties(NetPlayer*, const PropertyTable&) {}
GameObject* TagObject(const NetPlayer*) { return nullptr; }

int32_t ServerTimestamp() { return 0; }
void LoadLevel(const std::string&) { Refuse("LoadLevel"); }
GameObject* Instantiate(const std::string&, const Vector3&, const Quaternion&, uint8_t) {
    Refuse("Instantiate");
    return nullptr;
}
Ref<NetView> ViewOf(GameObject*) { return {}; }
void Rpc(NetView*, const std::string& method, Target, std::vector<Value>) { Log::Warning("Rpc {}: offline", method); }
void ClearBufferedRpcs(NetView*) {}

}  // namespace ft::matchnet

// MatchNet.h -- the networking operations the match code uses, in one place over the service client.
//
// Everything here acts on the current context's client. Outside a room the room operations do
// nothing and the reads return empty values, so callers need no checks of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Value.h"
#include "net/wire/PropertyTable.h"

namespace ft {

class GameObject;
class NetPlayer;
class NetView;

namespace matchnet {

// The ...ViaService targets run on the sender too, but in the service's order (see RpcTarget).
enum class Target : uint8_t { All, Others, MasterClient, AllBuffered, OthersBuffered, AllViaService, AllBufferedViaService };

struct RoomListEntry {
    std::string name;
    int playerCount = 0;
    int maxPlayers = 0;
    PropertyTable props;  // the keys the creator listed in the lobby
};

struct CreateOptions {
    uint8_t maxPlayers = 0;
    PropertyTable props;
    std::vector<std::string> lobbyKeys;
};

// Connection --------------------------------------------------------------------------------------
void Connect(const std::string& gameVersion);
void Disconnect();
bool IsConnectedAndReady();
// "Disconnected", "Connecting", "Connected", "Disconnecting", "InitializingApplication".
std::string ConnectionStateName();
void SetAutomaticallySyncScene(bool on);
void SetLocalNickName(const std::string& name);
std::string LocalNickName();

// Lobby and rooms -------------------------------------------------------------------------------
std::vector<RoomListEntry> RoomList();
// The lobby list shows only rooms whose name holds `text` (any case; empty: every room).
void SearchRooms(const std::string& text);
// How many rooms the search matches in all (the list holds at most a few hundred of them).
uint32_t RoomListTotal();
// The same search's list from the `offset`th matching room on; where the list held starts.
void ListRoomsFrom(uint32_t offset);
uint32_t RoomListOffset();
void CreateRoom(const std::string& name, const CreateOptions& options);
void JoinRoom(const std::string& name);
// Enters the room as a spectator; false when the request could not be sent.
bool SpectateRoom(const std::string& name);
void JoinRandomRoom();
void LeaveRoom();
bool InRoom();
// In the room only to watch: no local player, nothing it writes reaches the others.
bool IsSpectating();
// The connection was lost in the room and the client is getting back in.
bool Reconnecting();
std::string RoomName();
const PropertyTable& RoomProperties();
void SetRoomProperties(const PropertyTable& changes);
// The service adds `delta` to the integer room property `key`; `done` gets the sum it decided
// (nullopt when it refused). Nothing happens outside a room.
void AddRoomProperty(const std::string& key, int32_t delta, std::function<void(std::optional<int32_t>)> done = {});

// Players --------------------------------------------------------------------------------------
bool IsMasterClient();
NetPlayer* MasterClient();  // null outside a room
NetPlayer* LocalPlayer();
// Every participant in the service's order, the local one included.
std::vector<NetPlayer*> Players();
std::vector<NetPlayer*> OtherPlayers();
NetPlayer* FindPlayer(PlayerRef ref);
PlayerRef RefOf(const NetPlayer* player);
std::string NickName(const NetPlayer* player);
const PropertyTable& PlayerProperties(const NetPlayer* player);
void SetPlayerProperties(NetPlayer* player, const PropertyTable& changes);
// The service adds `delta` to the player's integer property `key` (adds from many clients all count).
void AddPlayerProperty(NetPlayer* player, const std::string& key, int32_t delta);
// The scene object of the player's avatar (set by the health component); null when none.
GameObject* TagObject(const NetPlayer* player);

// Time, scenes, objects, calls -------------------------------------------------------------------
int32_t ServerTimestamp();
// Master only: loads the scene here and makes the other clients of the room follow.
void LoadLevel(const std::string& sceneName);
GameObject* Instantiate(const std::string& templateName, const Vector3& position, const Quaternion& rotation,
                        uint8_t group);
Ref<NetView> ViewOf(GameObject* object);
// Gives a scene object (the hub) its network identity: the same fixed view id on every client.
Ref<NetView> AddSceneView(GameObject* object, int32_t viewId);
void Rpc(NetView* view, const std::string& method, Target target, std::vector<Value> args);
void ClearBufferedRpcs(NetView* view);

}  // namespace matchnet
}  // namespace ft

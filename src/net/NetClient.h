// NetClient.h -- the client of the Varnet service, as an engine subsystem of one Context.
//
// Add it with `context.AddSubsystem<NetClient>()`; game code reaches it as NetClient::Current().
// Everything runs on the context's thread: incoming messages are read in the NetworkDispatch
// phase and handled in the service's order, each one's notifications (NetCallbacks.h) running
// as it is handled; while the context loads a scene, handling pauses and resumes after the
// load. Outgoing messages are batched and sent once per frame (PostLateUpdate), after the
// observed views have written their per-tick state.
//
// Failures: every operation returns false, sends nothing and logs a warning when it cannot be
// started (not connected, not in a room, an operation already on its way, bad arguments). A
// started operation that the service refuses ends in a notification (OnCreateRoomFailed,
// OnJoinRoomFailed, OnVarnetRandomJoinFailed) with the reason in lastError(). A refused or
// lost connection ends in OnDisconnected(reason) (and OnLeftRoom first when in a room).
//
// Buffers: arguments are copied before a call returns; references and pointers returned (room,
// players, room list) stay valid until the next frame's NetworkDispatch, NetPlayer pointers until
// the local client leaves the room (see NetPlayer.h).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/core/Context.h"
#include "net/NetCallbacks.h"
#include "net/NetPlayer.h"
#include "net/NetRoom.h"
#include "net/NetTypes.h"
#include "net/NetView.h"
#include "net/RpcInfo.h"
#include "net/wire/Messages.h"
#include "net/wire/Transport.h"

namespace ft {

class NetClient : public Subsystem {
public:
    // Makes the transport for a connection; null with a reason in `error` when it cannot.
    using TransportFactory =
        std::function<std::unique_ptr<wire::ClientTransport>(const ServiceAddress&, std::string* error)>;
    using Clock = std::function<uint64_t()>;  // milliseconds, monotonic

    NetClient();
    ~NetClient() override;

    // The current context's client; null when none was added.
    static NetClient* Current();

    // Settings ---------------------------------------------------------------------------------------
    // Default: Varnet's UDP transport. Tests pass the in-process network's.
    void SetTransportFactory(TransportFactory factory) { factory_ = std::move(factory); }
    // Default: the steady clock. Tests pass the in-process network's.
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    void SetServiceAddress(const ServiceAddress& address) { address_ = address; }
    // Where the default transport remembers the keys of services met without one pinned (trust on
    // first use); empty: none remembered or checked.
    void SetKnownServicesFile(std::string path) { knownServicesFile_ = std::move(path); }
    // The device changed network: the transport moves to a new socket and its next datagram takes
    // the connection along (the room and the seat are kept). False when it cannot.
    bool NetworkChanged();
    // The context this client belongs to. Bound by itself on its first frame; bind it at once
    // when operations may run before that from outside the context's frame (tests).
    void BindContext(Context& context) { context_ = &context; }
    const ServiceAddress& serviceAddress() const { return address_; }

    bool autoJoinLobby = true;            // enter the lobby by itself after connecting
    bool automaticallySyncScene = false;  // follow the master's networked level loads
    int serializationRate = 20;           // per-tick stream updates per second
    uint32_t pingIntervalMs = 1000;       // clock samples; also keeps the connection alive
    // How long, at most, the first clock samples wait for their answer inside one frame, so a
    // loopback or LAN round trip is measured without a frame's delay added. 0: never wait.
    uint32_t clockSyncWaitMs = 3;
    // A create or join the service sends to another node gives up on that node after this long
    // without an answer, and fails where it started.
    uint32_t redirectTimeoutMs = 3000;

    // Connection ----------------------------------------------------------------------------------------
    // Connects to serviceAddress() with `gameVersion` (clients see only rooms of their version).
    // Any previous connection is dropped first. False when the transport cannot be made.
    bool ConnectUsingSettings(const std::string& gameVersion);
    bool Connect(const ServiceAddress& address, const std::string& gameVersion);
    // Leaves any room and closes the connection; OnLeftRoom (when in a room) and OnDisconnected
    // follow. The state is Disconnecting until the next frame, then Disconnected.
    void Disconnect();

    ClientState state() const { return state_; }
    ConnectionState connectionState() const { return ToConnectionState(state_); }
    const char* connectionStateName() const { return ConnectionStateName(connectionState()); }
    bool isConnected() const;
    // Connected, welcomed and not waiting for a room operation.
    bool isConnectedAndReady() const;
    bool inLobby() const { return state_ == ClientState::InLobby; }
    bool inRoom() const { return state_ == ClientState::InRoom; }
    // The connection was lost in a room and the client is getting back in (the room stays as it
    // was meanwhile; what is sent is lost). Gives up after rejoinWindowMs.
    bool reconnecting() const { return reconnect_.active && !reconnect_.replaying; }
    uint32_t rejoinWindowMs = 30000;
    const std::string& gameVersion() const { return gameVersion_; }
    const std::string& lastError() const { return lastError_; }
    wire::ErrorCode lastErrorCode() const { return lastErrorCode_; }

    // Lobby and rooms ---------------------------------------------------------------------------------
    bool JoinLobby();
    // The lobby's rooms of this game version that the lobby query matches, in the service's order,
    // at most wire::kMaxRoomsListed from the query's offset on; empty outside the lobby.
    const std::vector<NetRoomInfo>& GetRoomList() const { return roomList_; }
    // What the lobby list shows from now on (a search by name, the mode or map, free seats, a
    // page); kept across reconnects. OnRoomListUpdate follows with the new list.
    void SetLobbyQuery(const wire::LobbyQuery& query);
    const wire::LobbyQuery& lobbyQuery() const { return lobbyQuery_; }
    // How many rooms the query matches in all, and the place of the list's first among them.
    uint32_t roomListTotal() const { return roomListTotal_; }
    uint32_t roomListOffset() const { return roomListOffset_; }
    // Empty name: the service makes one up. OnCreatedRoom and OnJoinedRoom follow, or
    // OnCreateRoomFailed (name taken, too many rooms).
    bool CreateRoom(const std::string& name, const RoomOptions& options = {});
    // OnJoinedRoom, or OnJoinRoomFailed (missing, full, closed).
    bool JoinRoom(const std::string& name);
    // OnJoinedRoom, or OnVarnetRandomJoinFailed when no open, visible room has space.
    bool JoinRandomRoom();
    // Watches the room: OnJoinedRoom (isSpectating() true, no local player in the room), or
    // OnJoinRoomFailed (missing, no spectator's seat left). Whatever a watcher would send the
    // room (calls, streams, writes, objects) is not sent.
    bool SpectateRoom(const std::string& name);
    bool isSpectating() const { return inRoom() && spectating_; }
    // OnLeftRoom follows when the service confirms; the players are dropped then.
    bool LeaveRoom();
    NetRoom* currentRoom() { return inRoom() ? &room_ : nullptr; }
    const NetRoom* currentRoom() const { return inRoom() ? &room_ : nullptr; }

    // Players ---------------------------------------------------------------------------------------------
    // Always present (actor 0 outside a room); holds the nick name between rooms.
    NetPlayer* localPlayer() { return local_.get(); }
    // Every participant in join order, the local one included; empty outside a room.
    const std::vector<NetPlayer*>& playerList() const { return players_; }
    std::vector<NetPlayer*> playerListOthers() const;
    NetPlayer* FindPlayer(int32_t actor) const;
    NetPlayer* masterClient() const { return FindPlayer(room_.masterActor_); }
    bool isMasterClient() const { return inRoom() && room_.masterActor_ == local_->actorNumber(); }
    // Master only: hands the role to `player`; MasterChanged reaches everyone.
    bool SetMasterClient(NetPlayer* player);
    void SetNickName(const std::string& name);
    const std::string& nickName() const { return local_->nickName(); }

    // Properties (NetRoom/NetPlayer::SetCustomProperties call these) ---------------------------
    bool SetRoomProperties(const PropertyTable& changes);
    bool SetPlayerProperties(NetPlayer* player, const PropertyTable& changes);
    bool SetRoomFlags(bool isOpen, bool isVisible);
    // Adds `delta` to the room's 32-bit integer property `key` on the service, which alone sums
    // (adds from many members at once all count; an absent key counts as 0). The local copy
    // changes when the result arrives, and `done` runs then with the new value, or with nullopt
    // when the service refused (the key holds another type, the sum would overflow). Pending adds
    // are dropped, without `done`, when the room is left. False when not in a room or the key
    // does not fit the wire.
    using PropertyAddDone = std::function<void(std::optional<int32_t>)>;
    bool AddRoomProperty(const std::string& key, int32_t delta, PropertyAddDone done = {});
    // The same for a player's integer property; the player's copy changes when the sum arrives.
    bool AddPlayerProperty(NetPlayer* player, const std::string& key, int32_t delta);

    // Server clock ------------------------------------------------------------------------------------------
    // The service's 32-bit millisecond clock as estimated here (wraps); 0 before connecting.
    int32_t ServerTimestamp() const;
    double serverTimeSeconds() const { return double(uint32_t(ServerTimestamp())) * 1e-3; }
    int roundTripMs() const { return bestRttMs_; }

    // Scenes ------------------------------------------------------------------------------------------------
    // Loads `scene` here; the master client in a room (or one whose create or join is on its way)
    // also makes it the room's scene, which the other clients follow with automaticallySyncScene.
    void LoadLevel(const std::string& scene);

    // Objects ------------------------------------------------------------------------------------------------
    // Instantiates the template here and on every client of the room (and for later joiners),
    // owned by the local player. Null (nothing sent) outside a room or for an unknown template.
    [[nodiscard]] GameObject* Instantiate(const std::string& templateName, const Vector3& position,
                                          const Quaternion& rotation, uint8_t group = 0);
    // The same for an object of the room (master client only); it stays when its creator leaves.
    [[nodiscard]] GameObject* InstantiateRoomObject(const std::string& templateName, const Vector3& position,
                                                    const Quaternion& rotation, uint8_t group = 0);
    // Destroys the networked object here and everywhere and drops its cached events. Only its
    // controller or the master client may; false otherwise.
    bool Destroy(GameObject* object);
    bool Destroy(NetView* view);
    // Drops the view's buffered calls from the room's cache (the view's controller or the master).
    bool ClearBufferedRpcs(NetView* view);
    bool TransferOwnership(NetView* view, NetPlayer* newOwner);
    // Runs `done` on the main thread once every message the service relayed before the ones sent
    // so far this frame has been dispatched here; what arrives later was ordered after them. It
    // rides a ping that travels in the same batch, so it is exact while that batch is one
    // datagram. Dropped, never run, when the room is left or the connection ends first. False
    // (and nothing runs) outside a room.
    bool RunAfterServiceOrder(std::function<void()> done);
    NetView* FindView(int32_t viewId) const;
    int32_t OwnerOf(int32_t viewId) const;

    // Notifications --------------------------------------------------------------------------------------
    // A listener outside the scene (a test probe, another subsystem); not owned.
    void AddCallbackTarget(NetCallbacks* target);
    void RemoveCallbackTarget(NetCallbacks* target);
    const RpcInfo& currentRpcInfo() const { return currentInfo_; }
    // Messages received but not handled yet (held during a scene load).
    size_t heldMessages() const { return queue_.size(); }

    // Subsystem -------------------------------------------------------------------------------------------
    void NetworkDispatch() override;
    void PostLateUpdate() override;
    int order() const override { return -10; }

    // Used by NetView -----------------------------------------------------------------------------------
    void RegisterView(NetView* view);
    void UnregisterView(NetView* view);
    bool SendRpc(NetView* view, std::string_view method, RpcTarget target, std::vector<Value> args);

private:
    using Deferred = std::function<void()>;
    using Item = std::variant<wire::Message, Deferred>;

    void ResetTransport();
    bool EnterByName(const char* what, const std::string& name, const wire::Message& request);
    void ResetRoom();
    void EnterState(ClientState s);
    void Send(const wire::Message& m, wire::Channel ch = wire::Channel::Reliable);
    void Flush();
    void PollTransport();
    void OnDatagram(std::span<const uint8_t> data);
    void HandleItems();
    void Handle(wire::Message& m);
    uint64_t NowMs() const;
    void SendPing();
    void SyncClockNow();
    void SendStreams();
    GameObject* SpawnLocal(const wire::InstantiateData& data, int32_t owner, int32_t creator);
    int32_t NextViewId();
    int32_t ClaimSpawnId(NetView* view);
    int32_t LowestFreeSceneViewId() const;
    bool RequireRoom(const char* op) const;
    void Refused(std::string reason);  // by value: the reason may live in a member it clears

    void On(wire::Welcome& m);
    void On(wire::Refused& m);
    void On(wire::JoinedLobby& m);
    void On(wire::RoomList& m);
    void On(wire::RoomListPage& m);
    void On(wire::RoomListInfo& m);
    void On(wire::RoomPlayersPage& m);
    void On(wire::RejoinTicket& m);
    void LostInRoom(const std::string& reason);
    void TryReconnect();
    void GiveUpReconnect(std::string reason);
    void RejoinedRoom(wire::JoinedRoom& m);
    void On(wire::OperationFailed& m);
    void On(wire::JoinedRoom& m);
    void On(wire::CacheReplayed& m);
    void On(wire::LeftRoom& m);
    void On(wire::PlayerJoined& m);
    void On(wire::PlayerLeft& m);
    void On(wire::MasterChanged& m);
    void On(wire::PropertiesChanged& m);
    void On(wire::NickNameChanged& m);
    void On(wire::RpcEvent& m);
    void On(wire::InstantiateEvent& m);
    void On(wire::DestroyEvent& m);
    void On(wire::OwnershipChanged& m);
    void On(wire::StreamEvent& m);
    void On(wire::SceneChanged& m);
    void On(wire::Redirect& m);
    // A redirected join could not finish on the other node: back to the first one, then fail it.
    void ReturnFromRedirect(std::string reason);
    void FailOperation(wire::Operation op, wire::ErrorCode code, std::string message);

    // Calls `f` on every callback target, then `byName` (when given) on components that expose
    // a method of that name instead of implementing NetCallbacks.
    void Notify(const std::function<void(NetCallbacks&)>& f, const char* byName = nullptr,
                std::vector<Value> byNameArgs = {});
    void NotifyJoinedRoom(bool created);

    Context* context_ = nullptr;  // the owning context: bound in the frame hooks (or BindContext)
    Context& ctx();
    TransportFactory factory_;
    std::string knownServicesFile_;
    bool spectating_ = false;
    bool spectatorWriteLogged_ = false;
    Clock clock_;
    ServiceAddress address_;
    std::unique_ptr<wire::ClientTransport> transport_;
    bool transportUp_ = false;
    ClientState state_ = ClientState::Initial;
    std::string gameVersion_;
    std::string lastError_;
    std::string refusedReason_;  // the service's last Refused, reported when the transport closes
    wire::ErrorCode lastErrorCode_ = wire::ErrorCode::None;
    uint64_t disconnectAtMs_ = 0;
    bool notifyDisconnect_ = false;

    std::vector<uint8_t> out_[2];
    std::deque<Item> queue_;
    std::vector<wire::Message> scratch_;

    std::unique_ptr<NetPlayer> local_;
    NetRoom room_{this};
    std::vector<std::unique_ptr<NetPlayer>> allPlayers_;  // owns; players who left stay until we leave
    std::vector<NetPlayer*> players_;                     // those in the room, join order
    std::vector<NetRoomInfo> roomList_;
    wire::LobbyQuery lobbyQuery_;
    uint32_t roomListTotal_ = 0, roomListOffset_ = 0;
    // Pages that lead the next RoomList / JoinedRoom.
    std::vector<NetRoomInfo> pendingRooms_;
    std::vector<wire::PlayerState> pendingPlayers_;
    std::string rejoinTicket_;
    struct Reconnect {
        bool active = false;
        bool replaying = false;  // back in the room, the cache replay still coming
        uint64_t startMs = 0, nextAttemptMs = 0;
        std::string reason;
    } reconnect_;
    std::string pendingLevel_;
    // Room property adds sent and not yet answered, in send order (the service answers in order);
    // an answer settles the oldest add of its key.
    std::deque<std::pair<std::string, PropertyAddDone>> pendingAdds_;
    static constexpr size_t kMaxPendingAdds = 256;
    bool joinPending_ = false;
    wire::CreateRoom lastCreate_;  // sent again when the service redirects the create
    std::vector<wire::WriteRule> lastCreateRules_;
    // A create or join the service sent to another node. The game sees only a longer join: no
    // second OnConnectedToMaster or OnJoinedLobby.
    struct Redirecting {
        bool active = false;
        wire::Operation op = wire::Operation::JoinRoom;
        std::string ticket;
        ServiceAddress origin;
        std::string failure;  // set while returning to the origin after a failed hop
        int hops = 0;
        bool quietLobby = false;
        uint64_t deadlineMs = 0;  // the other node's Welcome is due by then
    } redirect_;

    std::unordered_map<int32_t, Ref<NetView>> views_;
    std::unordered_map<int32_t, int32_t> owners_;  // views whose owner is not their id block's actor
    int32_t nextViewSuffix_ = 1;
    // While a networked instantiate builds its object: the ids to hand to the views as they wake.
    struct Spawn {
        bool active = false;
        bool allocate = false;  // the local creator: take fresh ids from our block
        std::vector<int32_t> ids;
        size_t next = 0;
        int32_t creator = 0;
        uint8_t group = 0;
    } spawn_;

    std::vector<NetCallbacks*> listeners_;
    RpcInfo currentInfo_;

    // Clock estimate: offset = server - local (mod 2^32) from the sample with the least round trip.
    uint32_t clockOffset_ = 0;
    bool clockKnown_ = false;
    int bestRttMs_ = -1;
    struct Sample { uint32_t rtt; uint32_t offset; };  // offset: the pong's stamp minus its arrival
    std::deque<Sample> samples_;
    int syncPingsLeft_ = 0;
    uint64_t nextPingMs_ = 0;
    uint32_t lastPingValue_ = 0;  // barrier pings never share a value with an earlier ping
    std::deque<std::pair<uint32_t, std::function<void()>>> barriers_;
    double streamAccumulator_ = 0;
};

}  // namespace ft

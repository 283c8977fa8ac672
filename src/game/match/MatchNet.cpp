// MatchNet.cpp -- the match code's networking operations over the current context's NetClient.
// Without a client in the context (a test of the menu alone) the game reads as disconnected and
// outside any room, and room operations are refused with a log line.
#include "game/match/MatchNet.h"

#include "game/match/PlayerProperties.h"

#include "engine/core/Log.h"
#include "game/match/MatchLobby.h"
#include "net/NetClient.h"

namespace ft::matchnet {

namespace {

// Lets the functions that return a property table by reference answer without a room or player; a
// table local to them would be gone by the time the caller read it.
const PropertyTable& Empty() {
    static const PropertyTable empty;
    return empty;
}

// Asked anew on each call and not kept, so every operation acts on the client that is current at
// that moment.
NetClient* Client() { return NetClient::Current(); }

// For operations that should not fail silently: a null result has already been logged, so the
// caller just returns. Reads and optional steps use Client() and stay quiet.
NetClient* Require(const char* op) {
    NetClient* c = Client();
    if (!c) Log::Warning("{}: this context has no NetClient; add it with AddSubsystem<NetClient>()", op);
    return c;
}

// The switch has no default, so a compiler can warn when a new Target lacks its case. The return
// after it covers values outside the enum.
RpcTarget ToRpc(Target t) {
    switch (t) {
        case Target::All: return RpcTarget::All;
        case Target::Others: return RpcTarget::Others;
        case Target::MasterClient: return RpcTarget::MasterClient;
        case Target::AllBuffered: return RpcTarget::AllBuffered;
        case Target::OthersBuffered: return RpcTarget::OthersBuffered;
        case Target::AllViaService: return RpcTarget::AllViaService;
        case Target::AllBufferedViaService: return RpcTarget::AllBufferedViaService;
    }
    return RpcTarget::All;
}

}  // namespace

void Connect(const std::string& gameVersion) {
    if (NetClient* c = Require("Connect")) c->ConnectUsingSettings(gameVersion);
}
void Disconnect() {
    NetClient* c = Client();
    if (!c) return;
    const ClientState s = c->state();
    // With no connection to end, the lobby must not be told of a disconnect: the note would then
    // stand for one that this client did not ask for.
    if (s == ClientState::Initial || s == ClientState::Disconnected || s == ClientState::Disconnecting) return;
    // Noted before the call, so the lobby already knows when the disconnect reaches it.
    if (MatchLobby* m = MatchLobby::instance()) m->NoteLocalDisconnect();
    c->Disconnect();
}
bool IsConnectedAndReady() {
    NetClient* c = Client();
    return c && c->isConnectedAndReady();
}
// Without a client the answer is one of the ordinary state names, so callers need no extra case
// for it.
std::string ConnectionStateName() {
    NetClient* c = Client();
    return c ? c->connectionStateName() : "Disconnected";
}
void SetAutomaticallySyncScene(bool on) {
    if (NetClient* c = Client()) c->automaticallySyncScene = on;
}
void SetLocalNickName(const std::string& name) {
    if (NetClient* c = Client()) c->SetNickName(name);
}
std::string LocalNickName() {
    NetClient* c = Client();
    return c ? c->nickName() : std::string();
}

// Copies name, counts and properties out of the client's list, so the result stays usable when
// that list changes.
std::vector<RoomListEntry> RoomList() {
    std::vector<RoomListEntry> out;
    if (NetClient* c = Client())
        for (const NetRoomInfo& r : c->GetRoomList()) out.push_back({r.name, r.playerCount, r.maxPlayers, r.customProperties});
    return out;
}
void SearchRooms(const std::string& text) {
    // Sends a fresh query with everything but the text empty or zero, so nothing of the previous
    // query carries over, including the place its list started from.
    if (NetClient* c = Client()) c->SetLobbyQuery({text, {}, 0, 0});
}
void ListRoomsFrom(uint32_t offset) {
    NetClient* c = Client();
    if (!c) return;
    // Works on a copy of the current query and changes only the offset, which keeps the search
    // text. Asking for the offset already set sends nothing.
    wire::LobbyQuery query = c->lobbyQuery();
    if (query.offset == offset) return;
    query.offset = offset;
    c->SetLobbyQuery(query);
}
// This is the start of the list the client holds, while ListRoomsFrom compares against the offset
// in the query.
uint32_t RoomListOffset() {
    NetClient* c = Client();
    return c ? c->roomListOffset() : 0;
}
uint32_t RoomListTotal() {
    NetClient* c = Client();
    return c ? c->roomListTotal() : 0;
}
void CreateRoom(const std::string& name, const CreateOptions& options) {
    NetClient* c = Require("CreateRoom");
    if (!c) return;
    RoomOptions o;
    o.maxPlayers = options.maxPlayers;
    o.customRoomProperties = options.props;
    o.customRoomPropertiesForLobby = options.lobbyKeys;
    // Every room created through here carries the player property write rules; callers cannot
    // leave them out, as CreateOptions has no field for them.
    o.writeRules = PlayerPropertyWriteRules();
    c->CreateRoom(name, o);
}
// True means only that the request went out. Whether the room was entered is told by InRoom and
// IsSpectating.
bool SpectateRoom(const std::string& name) {
    NetClient* c = Require("SpectateRoom");
    return c && c->SpectateRoom(name);
}
void JoinRoom(const std::string& name) {
    if (NetClient* c = Require("JoinRoom")) c->JoinRoom(name);
}
void JoinRandomRoom() {
    if (NetClient* c = Require("JoinRandomRoom")) c->JoinRandomRoom();
}
// Does nothing outside a room, so it can be called without checking first.
void LeaveRoom() {
    if (NetClient* c = Client(); c && c->inRoom()) c->LeaveRoom();
}
bool IsSpectating() {
    NetClient* c = Client();
    return c && c->isSpectating();
}

bool InRoom() {
    NetClient* c = Client();
    return c && c->inRoom();
}
bool Reconnecting() {
    NetClient* c = Client();
    return c && c->reconnecting();
}
std::string RoomName() {
    NetClient* c = Client();
    // The client and the room can each be absent; both cases end in a null room and so in an empty
    // name. RoomProperties and SetRoomProperties use the same chain.
    const NetRoom* r = c ? c->currentRoom() : nullptr;
    return r ? r->name() : std::string();
}
const PropertyTable& RoomProperties() {
    NetClient* c = Client();
    const NetRoom* r = c ? c->currentRoom() : nullptr;
    return r ? r->customProperties() : Empty();
}
void SetRoomProperties(const PropertyTable& changes) {
    NetClient* c = Client();
    if (NetRoom* r = c ? c->currentRoom() : nullptr) r->SetCustomProperties(changes);
}

void AddRoomProperty(const std::string& key, int32_t delta, std::function<void(std::optional<int32_t>)> done) {
    // Outside a room `done` is dropped without being called, so a caller must not wait for it as
    // its only way forward.
    if (NetClient* c = Client(); c && c->inRoom()) c->AddRoomProperty(key, delta, std::move(done));
}

bool IsMasterClient() {
    NetClient* c = Client();
    return c && c->isMasterClient();
}
NetPlayer* MasterClient() {
    NetClient* c = Client();
    // The room is tested first, so a client that is connected but in no room gives null.
    return c && c->inRoom() ? c->masterClient() : nullptr;
}
NetPlayer* LocalPlayer() {
    NetClient* c = Client();
    return c ? c->localPlayer() : nullptr;
}
std::vector<NetPlayer*> Players() {
    NetClient* c = Client();
    return c ? c->playerList() : std::vector<NetPlayer*>{};
}
std::vector<NetPlayer*> OtherPlayers() {
    NetClient* c = Client();
    return c ? c->playerListOthers() : std::vector<NetPlayer*>{};
}
NetPlayer* FindPlayer(PlayerRef ref) {
    NetClient* c = Client();
    // An actor number of 0 means no player and is answered with null without asking the client.
    return c && ref.actorNumber ? c->FindPlayer(ref.actorNumber) : nullptr;
}
PlayerRef RefOf(const NetPlayer* p) { return p ? p->ref() : PlayerRef{}; }
std::string NickName(const NetPlayer* p) { return p ? p->nickName() : std::string(); }
const PropertyTable& PlayerProperties(const NetPlayer* p) { return p ? p->customProperties() : Empty(); }
// Sends the difference, not a new total. If two clients both read 4 and each set 5, one point is
// lost; if each adds 1, the service arrives at 6.
void AddPlayerProperty(NetPlayer* p, const std::string& key, int32_t delta) {
    if (NetClient* c = Client(); c && c->inRoom() && p) c->AddPlayerProperty(p, key, delta);
}

// Goes straight to the player object, so unlike AddPlayerProperty it makes no check here for a
// client or a room.
void SetPlayerProperties(NetPlayer* p, const PropertyTable& changes) {
    if (p) p->SetCustomProperties(changes);
}
GameObject* TagObject(const NetPlayer* p) { return p ? p->tagObject() : nullptr; }

// Without a client this gives 0, which cannot be told apart from a real timestamp of 0.
int32_t ServerTimestamp() {
    NetClient* c = Client();
    return c ? c->ServerTimestamp() : 0;
}
void LoadLevel(const std::string& sceneName) {
    // Without a client there is nobody to take along, so the scene is loaded in the current
    // context alone.
    if (NetClient* c = Client()) c->LoadLevel(sceneName);
    else Context::current().LoadScene(sceneName);
}
GameObject* Instantiate(const std::string& templateName, const Vector3& position, const Quaternion& rotation,
                        uint8_t group) {
    NetClient* c = Require("Instantiate");
    // Null when there is no client, so the result has to be checked before use.
    return c ? c->Instantiate(templateName, position, rotation, group) : nullptr;
}
Ref<NetView> ViewOf(GameObject* object) { return Ref<NetView>(object ? NetView::Get(object) : nullptr); }
// Adds a new view on each call without looking for an existing one, so call it once per object.
Ref<NetView> AddSceneView(GameObject* object, int32_t viewId) {
    if (!object) return {};
    NetView* view = object->AddComponent<NetView>();
    view->viewId = viewId;
    return Ref<NetView>(view);
}
void Rpc(NetView* view, const std::string& method, Target target, std::vector<Value> args) {
    // A missing view is logged with the method's name and the call is dropped; it does not run
    // locally either.
    if (!view) {
        Log::Warning("Rpc {}: the hub has no network view; nothing is sent", method);
        return;
    }
    view->RpcValues(method, ToRpc(target), std::move(args));
}
// Needs both the client and the view, and quietly does nothing when either is absent.
void ClearBufferedRpcs(NetView* view) {
    NetClient* c = Client();
    if (c && view) c->ClearBufferedRpcs(view);
}

}  // namespace ft::matchnet

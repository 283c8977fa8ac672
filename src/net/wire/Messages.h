// Messages.h -- every message of the Varnet protocol and the batch codec (docs/protocol.md).
//
// A datagram is a batch: messages back to back, each [type u8][body length varint][body].
// Messages a client sends carry no sender: the service stamps the sender on what it relays.
// Each struct lists its fields once in `Fields`, which both the encoder and the decoder walk.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/Value.h"
#include "net/wire/ByteIo.h"
#include "net/wire/PropertyTable.h"
#include "net/wire/WireLimits.h"
#include "net/wire/WriteRule.h"

namespace ft::wire {

enum class Channel : uint8_t { Reliable = 0, Unreliable = 1 };

// The recipients of a call, as the sender names them.
// The ...ViaService targets come back to the sender too, so every member, the sender included,
// runs the call in the service's order (a claim two members make at once has one winner).
enum class WireTarget : uint8_t {
    All = 0, Others = 1, MasterClient = 2, AllBuffered = 3, OthersBuffered = 4, AllViaService = 5,
    AllBufferedViaService = 6
};
inline constexpr uint8_t kWireTargetCount = 7;

// Operations that can fail, and why (OperationFailed).
enum class Operation : uint8_t { Connect = 0, CreateRoom, JoinRoom, JoinRandomRoom, LeaveRoom, SetMaster, Other, SetProperties, Spectate };
enum class ErrorCode : uint8_t {
    None = 0,
    NameTaken,        // create: a room of that name exists
    RoomFull,         // join: maximum players reached
    RoomClosed,       // join: the room is not open
    RoomMissing,      // join: no room of that name (for this game version)
    NoRandomRoom,     // join random: no open, visible room with space
    TooManyRooms,     // create: the service's room limit
    AlreadyInRoom,    // create/join while in a room
    NotInRoom,        // an in-room operation outside a room
    NotMaster,        // a master-only operation from another actor
    BadRequest,       // a field out of range (empty name, unknown actor)
    DirectoryUnavailable,  // create/join across nodes while the room directory is unreachable
    BadTicket,        // a ticket join whose ticket is forged, spent, expired or for another node
    TooLarge,         // the write would make a table or what a joiner receives too big
    WriteDenied,      // a property write the room's rules do not allow this sender
    NoSpectatorSeat,  // spectate: the room holds as many spectators as its creator allowed
};
const char* ErrorCodeName(ErrorCode c);
const char* OperationName(Operation op);

// --- shared records --------------------------------------------------------------------------
struct PlayerState {
    int32_t actor = 0;
    std::string nickName;
    PropertyTable props;
    template <class A> void Fields(A& a) { a.I32(actor); a.Name(nickName); a.Table(props); }
    bool operator==(const PlayerState&) const = default;
};

struct RoomListing {
    std::string name;
    uint8_t playerCount = 0;
    uint8_t maxPlayers = 0;  // 0: no limit
    bool isOpen = true;
    PropertyTable props;     // only the keys the creator listed
    template <class A> void Fields(A& a) { a.Name(name); a.U8(playerCount); a.U8(maxPlayers); a.Bool(isOpen); a.Table(props); }
    bool operator==(const RoomListing&) const = default;
};

struct InstantiateData {
    std::string templateName;
    Vector3 position;
    Quaternion rotation;
    uint8_t group = 0;
    bool isRoomObject = false;
    std::vector<int32_t> viewIds;  // in the order the receiver's views wake
    template <class A> void Fields(A& a) {
        a.Name(templateName); a.Vec(position); a.Quat(rotation); a.U8(group); a.Bool(isRoomObject); a.Ids(viewIds);
    }
    bool operator==(const InstantiateData&) const = default;
};

struct StreamEntry {
    int32_t viewId = 0;
    std::vector<uint8_t> data;
    template <class A> void Fields(A& a) { a.VarI(viewId); a.Blob(data); }
    bool operator==(const StreamEntry&) const = default;
};

// --- connection ------------------------------------------------------------------------------
struct Hello {  // C: first message after the transport connects
    uint32_t magic = kHelloMagic;
    uint16_t protocolVersion = kProtocolVersion;
    std::string gameVersion;
    std::string nickName;
    template <class A> void Fields(A& a) { a.U32(magic); a.U16(protocolVersion); a.Name(gameVersion); a.Name(nickName); }
    bool operator==(const Hello&) const = default;
};
struct Welcome {  // S
    uint16_t protocolVersion = 0;
    uint32_t serverTimeMs = 0;
    template <class A> void Fields(A& a) { a.U16(protocolVersion); a.U32(serverTimeMs); }
    bool operator==(const Welcome&) const = default;
};
// The reason of the Refused a stopping service sends everybody: nothing to rejoin.
inline constexpr const char* kShuttingDownReason = "the service is shutting down";
struct Refused {  // S: sent before the service closes a connection
    std::string reason;
    template <class A> void Fields(A& a) { a.Text(reason); }
    bool operator==(const Refused&) const = default;
};
struct Ping {  // C
    uint32_t clientTimeMs = 0;
    template <class A> void Fields(A& a) { a.U32(clientTimeMs); }
    bool operator==(const Ping&) const = default;
};
struct Pong {  // S
    uint32_t clientTimeMs = 0;
    uint32_t serverTimeMs = 0;
    template <class A> void Fields(A& a) { a.U32(clientTimeMs); a.U32(serverTimeMs); }
    bool operator==(const Pong&) const = default;
};

// --- lobby and rooms ---------------------------------------------------------------------------
struct JoinLobby { template <class A> void Fields(A&) {} bool operator==(const JoinLobby&) const = default; };
struct JoinedLobby { template <class A> void Fields(A&) {} bool operator==(const JoinedLobby&) const = default; };
struct RoomList {  // S: the whole list of the client's game version, on entry and on change
    std::vector<RoomListing> rooms;
    template <class A> void Fields(A& a) { a.Rooms(rooms); }
    bool operator==(const RoomList&) const = default;
};
struct RoomListPage {  // S: rooms that lead the next RoomList, when the whole list is too big for one message
    std::vector<RoomListing> rooms;
    template <class A> void Fields(A& a) { a.Rooms(rooms); }
    bool operator==(const RoomListPage&) const = default;
};
struct CreateRoom {  // C
    std::string name;
    uint8_t maxPlayers = 0;
    bool isVisible = true;
    bool isOpen = true;
    PropertyTable props;
    std::vector<std::string> lobbyKeys;
    uint8_t maxSpectators = 4;  // 0: nobody may watch
    template <class A> void Fields(A& a) {
        a.Name(name); a.U8(maxPlayers); a.Bool(isVisible); a.Bool(isOpen); a.Table(props); a.Names(lobbyKeys);
        a.U8(maxSpectators);
    }
    bool operator==(const CreateRoom&) const = default;
};
struct JoinRoom {  // C
    std::string name;
    template <class A> void Fields(A& a) { a.Name(name); }
    bool operator==(const JoinRoom&) const = default;
};
struct JoinRandomRoom { template <class A> void Fields(A&) {} bool operator==(const JoinRandomRoom&) const = default; };
struct OperationFailed {  // S
    Operation op = Operation::Other;
    ErrorCode code = ErrorCode::None;
    std::string message;
    template <class A> void Fields(A& a) { a.Enum(op, uint8_t(Operation::Spectate)); a.Enum(code, uint8_t(ErrorCode::NoSpectatorSeat)); a.Text(message); }
    bool operator==(const OperationFailed&) const = default;
};
// C: watch a room. The answer is a JoinedRoom with localActor 0, the cached events and
// CacheReplayed, then everything the room's players receive from one another; a spectator's own
// calls, streams, writes and objects are refused.
struct SpectateRoom {
    std::string name;
    template <class A> void Fields(A& a) { a.Name(name); }
    bool operator==(const SpectateRoom&) const = default;
};
struct JoinedRoom {  // S: followed by the cached events, then CacheReplayed
    std::string name;
    uint8_t maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    bool created = false;  // this client made the room
    PropertyTable props;
    std::vector<std::string> lobbyKeys;
    std::string scene;     // the master's last networked level load; empty before the first
    int32_t masterActor = 0;
    int32_t localActor = 0;
    std::vector<PlayerState> players;  // in join order, the local player included
    template <class A> void Fields(A& a) {
        a.Name(name); a.U8(maxPlayers); a.Bool(isOpen); a.Bool(isVisible); a.Bool(created); a.Table(props);
        a.Names(lobbyKeys); a.Name(scene); a.I32(masterActor); a.I32(localActor); a.Players(players);
    }
    bool operator==(const JoinedRoom&) const = default;
};
struct RoomPlayersPage {  // S: players that lead the next JoinedRoom's list, when it is too big for one message
    std::vector<PlayerState> players;
    template <class A> void Fields(A& a) { a.Players(players); }
    bool operator==(const RoomPlayersPage&) const = default;
};
struct DeclareWriteRules {  // C: once per room, by the master
    std::vector<WriteRule> rules;
    template <class A> void Fields(A& a) { a.Rules(rules); }
    bool operator==(const DeclareWriteRules&) const = default;
};
struct CacheReplayed {  // S: the end of a joiner's replay; ownership records follow inside it
    std::vector<int32_t> ownedViews;   // pairs: view id, owner actor (0: the room)
    template <class A> void Fields(A& a) { a.Ids(ownedViews); }
    bool operator==(const CacheReplayed&) const = default;
};
struct LeaveRoom { template <class A> void Fields(A&) {} bool operator==(const LeaveRoom&) const = default; };
struct LeftRoom { template <class A> void Fields(A&) {} bool operator==(const LeftRoom&) const = default; };
struct PlayerJoined {  // S
    PlayerState player;
    template <class A> void Fields(A& a) { a.Rec(player); }
    bool operator==(const PlayerJoined&) const = default;
};
struct PlayerLeft {  // S
    int32_t actor = 0;
    template <class A> void Fields(A& a) { a.I32(actor); }
    bool operator==(const PlayerLeft&) const = default;
};
struct MasterChanged {  // S
    int32_t actor = 0;
    template <class A> void Fields(A& a) { a.I32(actor); }
    bool operator==(const MasterChanged&) const = default;
};
struct SetMasterClient {  // C: master only
    int32_t actor = 0;
    template <class A> void Fields(A& a) { a.I32(actor); }
    bool operator==(const SetMasterClient&) const = default;
};
struct SetRoomFlags {  // C: any participant
    bool isOpen = true;
    bool isVisible = true;
    template <class A> void Fields(A& a) { a.Bool(isOpen); a.Bool(isVisible); }
    bool operator==(const SetRoomFlags&) const = default;
};

// --- properties and names -------------------------------------------------------------------
struct SetProperties {  // C: targetActor 0 writes the room
    int32_t targetActor = 0;
    PropertyTable props;
    template <class A> void Fields(A& a) { a.I32(targetActor); a.Table(props); }
    bool operator==(const SetProperties&) const = default;
};
struct PropertiesChanged {  // S
    int32_t targetActor = 0;
    int32_t senderActor = 0;
    PropertyTable props;
    template <class A> void Fields(A& a) { a.I32(targetActor); a.I32(senderActor); a.Table(props); }
    bool operator==(const PropertiesChanged&) const = default;
};
// C: the service adds `delta` to a 32-bit integer property (absent counts as 0) and sends the result
// to every member, the sender included; concurrent adds from many members all count.
struct AddProperty {
    int32_t targetActor = 0;  // 0: the room
    std::string key;
    int32_t delta = 0;
    template <class A> void Fields(A& a) { a.I32(targetActor); a.Name(key); a.I32(delta); }
    bool operator==(const AddProperty&) const = default;
};
struct SetNickName {  // C: in or out of a room
    std::string nickName;
    template <class A> void Fields(A& a) { a.Name(nickName); }
    bool operator==(const SetNickName&) const = default;
};
struct NickNameChanged {  // S
    int32_t actor = 0;
    std::string nickName;
    template <class A> void Fields(A& a) { a.I32(actor); a.Name(nickName); }
    bool operator==(const NickNameChanged&) const = default;
};

// --- calls, objects, streams --------------------------------------------------------------------
struct RpcCall {  // C
    int32_t viewId = 0;
    WireTarget target = WireTarget::All;
    std::string method;
    std::vector<Value> args;
    template <class A> void Fields(A& a) { a.I32(viewId); a.Enum(target, kWireTargetCount - 1); a.Name(method); a.Args(args); }
    bool operator==(const RpcCall&) const = default;
};
struct RpcEvent {  // S
    int32_t senderActor = 0;
    uint32_t serverTimeMs = 0;
    int32_t viewId = 0;
    std::string method;
    std::vector<Value> args;
    template <class A> void Fields(A& a) { a.I32(senderActor); a.U32(serverTimeMs); a.I32(viewId); a.Name(method); a.Args(args); }
    bool operator==(const RpcEvent&) const = default;
};
struct ClearRpcs {  // C: drops the buffered calls of one view from the room's cache
    int32_t viewId = 0;
    template <class A> void Fields(A& a) { a.I32(viewId); }
    bool operator==(const ClearRpcs&) const = default;
};
struct InstantiateCall {  // C
    InstantiateData data;
    template <class A> void Fields(A& a) { a.Rec(data); }
    bool operator==(const InstantiateCall&) const = default;
};
struct InstantiateEvent {  // S
    int32_t senderActor = 0;
    uint32_t serverTimeMs = 0;
    InstantiateData data;
    template <class A> void Fields(A& a) { a.I32(senderActor); a.U32(serverTimeMs); a.Rec(data); }
    bool operator==(const InstantiateEvent&) const = default;
};
struct DestroyCall {  // C: the first view id of an instantiated object (or a scene view)
    int32_t viewId = 0;
    template <class A> void Fields(A& a) { a.I32(viewId); }
    bool operator==(const DestroyCall&) const = default;
};
struct DestroyEvent {  // S: senderActor 0 when the service destroys a leaver's objects
    int32_t senderActor = 0;
    int32_t viewId = 0;
    template <class A> void Fields(A& a) { a.I32(senderActor); a.I32(viewId); }
    bool operator==(const DestroyEvent&) const = default;
};
struct TransferOwnership {  // C: newOwner 0 gives the view to the room
    int32_t viewId = 0;
    int32_t newOwner = 0;
    template <class A> void Fields(A& a) { a.I32(viewId); a.I32(newOwner); }
    bool operator==(const TransferOwnership&) const = default;
};
struct OwnershipChanged {  // S
    int32_t senderActor = 0;
    int32_t viewId = 0;
    int32_t owner = 0;
    template <class A> void Fields(A& a) { a.I32(senderActor); a.I32(viewId); a.I32(owner); }
    bool operator==(const OwnershipChanged&) const = default;
};
// Stream times are the low 16 bits of the writer's estimate of the service clock: a receiver
// takes the value nearest its own estimate, which is never half a minute away.
struct StreamData {  // C, unreliable channel
    uint16_t serverTimeMs = 0;
    std::vector<StreamEntry> entries;
    template <class A> void Fields(A& a) { a.U16(serverTimeMs); a.Streams(entries); }
    bool operator==(const StreamData&) const = default;
};
// One sender's part of a StreamEvent. View ids travel relative to the sender's id block, so
// the sender's own views take a byte.
struct StreamUpdate {
    int32_t senderActor = 0;
    uint16_t serverTimeMs = 0;
    std::vector<StreamEntry> entries;
    template <class A> void Fields(A& a) { a.VarI(senderActor); a.U16(serverTimeMs); a.StreamsOf(entries, senderActor); }
    bool operator==(const StreamUpdate&) const = default;
};
struct StreamEvent {  // S, unreliable channel: every update a peer gets in one tick
    std::vector<StreamUpdate> updates;
    template <class A> void Fields(A& a) { a.Updates(updates); }
    bool operator==(const StreamEvent&) const = default;
};
struct LoadScene {  // C: master only; becomes the room's scene
    std::string scene;
    template <class A> void Fields(A& a) { a.Name(scene); }
    bool operator==(const LoadScene&) const = default;
};
struct SceneChanged {  // S
    int32_t senderActor = 0;
    std::string scene;
    template <class A> void Fields(A& a) { a.I32(senderActor); a.Name(scene); }
    bool operator==(const SceneChanged&) const = default;
};

// The room is on another node (or, for a create, this node is full): connect to `address` and
// send JoinWithTicket with `ticket` (joins) or the same CreateRoom again (creates).
struct Redirect {  // S
    Operation op = Operation::JoinRoom;
    std::string address;  // HOST:PORT
    std::string ticket;   // empty for a create
    template <class A> void Fields(A& a) { a.Enum(op, uint8_t(Operation::Other)); a.Text(address); a.Text(ticket); }
    bool operator==(const Redirect&) const = default;
};
struct JoinWithTicket {  // C: the join a Redirect asked for, on the node it named
    std::string ticket;
    template <class A> void Fields(A& a) { a.Text(ticket); }
    bool operator==(const JoinWithTicket&) const = default;
};

struct RejoinTicket {  // S: after JoinedRoom; lets this client back into the room after a lost connection
    std::string ticket;
    template <class A> void Fields(A& a) { a.Text(ticket); }
    bool operator==(const RejoinTicket&) const = default;
};
struct RejoinRoom {  // C: instead of a join, after a reconnect's Welcome
    std::string ticket;
    template <class A> void Fields(A& a) { a.Text(ticket); }
    bool operator==(const RejoinRoom&) const = default;
};

// The service's round-trip probe: it stamps a probe with its own clock and times the echo, so a
// player's ping is measured by the service alone and published to his room as the player
// property kPingProperty, which no client may write.
inline constexpr const char* kPingProperty = "ping";
// The service's word to a room whose match it lets finish before it shuts down: the room property
// kClosingProperty, an int of the seconds it gives the match at most, published once when the
// drain begins. No client may write it; the room closes when its match ends.
inline constexpr const char* kClosingProperty = "closing";
struct Probe {  // S
    uint32_t serviceTimeMs = 0;
    template <class A> void Fields(A& a) { a.U32(serviceTimeMs); }
    bool operator==(const Probe&) const = default;
};
struct ProbeEcho {  // C: the probe's stamp sent back at once
    uint32_t serviceTimeMs = 0;
    template <class A> void Fields(A& a) { a.U32(serviceTimeMs); }
    bool operator==(const ProbeEcho&) const = default;
};

// C: what this client's lobby list shows, from now on (every later push follows it too): rooms
// whose name holds `nameContains` (any case), whose listed properties equal every entry of
// `match` (the mode, the map), that are open with at least `freeSeats` seats free when it is not
// 0, from the `offset`-th such room on. An empty query is the whole list from the start.
struct LobbyQuery {
    std::string nameContains;
    PropertyTable match;
    uint8_t freeSeats = 0;
    uint32_t offset = 0;
    template <class A> void Fields(A& a) { a.Name(nameContains); a.Table(match); a.U8(freeSeats); a.U32(offset); }
    bool operator==(const LobbyQuery&) const = default;
};
// S: before every room list: how many rooms the client's query matches in all, and which of them
// the list starts with. A list holds at most kMaxRoomsListed; the rest are reached by offset.
struct RoomListInfo {
    uint32_t total = 0;
    uint32_t offset = 0;
    template <class A> void Fields(A& a) { a.U32(total); a.U32(offset); }
    bool operator==(const RoomListInfo&) const = default;
};

// The variant index is the type byte on the wire: append only, never reorder.
using Message = std::variant<Hello, Welcome, Refused, Ping, Pong, JoinLobby, JoinedLobby, RoomList, CreateRoom,
                             JoinRoom, JoinRandomRoom, OperationFailed, JoinedRoom, CacheReplayed, LeaveRoom, LeftRoom,
                             PlayerJoined, PlayerLeft, MasterChanged, SetMasterClient, SetRoomFlags, SetProperties,
                             PropertiesChanged, SetNickName, NickNameChanged, RpcCall, RpcEvent, ClearRpcs,
                             InstantiateCall, InstantiateEvent, DestroyCall, DestroyEvent, TransferOwnership,
                             OwnershipChanged, StreamData, StreamEvent, LoadScene, SceneChanged, Redirect,
                             JoinWithTicket, RoomListPage, RoomPlayersPage, DeclareWriteRules, RejoinTicket,
                             RejoinRoom, AddProperty, Probe, ProbeEcho, LobbyQuery, RoomListInfo, SpectateRoom>;

const char* MessageName(const Message& m);
const char* MessageNameOf(uint8_t type);

// The body length of the framed message at the start of `framed` (0 when it cannot be read).
size_t FramedBodySize(std::span<const uint8_t> framed);
// True when a framed message's body is within kMaxMessage, so every decoder accepts it.
inline bool FitsMessage(std::span<const uint8_t> framed) { return FramedBodySize(framed) <= kMaxMessage; }

// Appends one framed message to `out`.
void EncodeMessage(const Message& m, std::vector<uint8_t>& out);
// Decodes one framed message; on failure `r` holds the error and `out` is unspecified.
bool DecodeMessage(WireReader& r, Message& out);

struct BatchResult {
    WireError error = WireError::None;
    size_t decoded = 0;       // messages appended to `out` before the error
    uint8_t badType = 0xFF;   // type byte of the message that failed
    bool ok() const { return error == WireError::None; }
};
// Decodes every message of a datagram, appending to `out`. Stops at the first malformed message
// (the ones before it are kept: each is whole and valid by itself). An empty or oversized
// datagram is an error.
BatchResult DecodeBatch(std::span<const uint8_t> datagram, std::vector<Message>& out);

}  // namespace ft::wire

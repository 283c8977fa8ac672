// NetClient.cpp -- connection, room state, message handling in order, notifications, views and the clock.
#include "net/NetClient.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/Log.h"
#include "net/UdpClientTransport.h"
#include "net/wire/WireLimits.h"
#include "net/wire/WireValue.h"

namespace ft {

using namespace ft::wire;

namespace {

// Keeps one connection to the game service and mirrors the room it is in. NetworkDispatch polls
// the transport, which decodes datagrams into queue_, and HandleItems passes the queued items in
// order to the On overloads; these update room, players and views and then call Notify. Outgoing
// calls check state and limits, encode into the batches of out_, and leave when PostLateUpdate
// flushes. Redirects to another node and rejoins after a lost link swap the transport underneath,
// steered by redirect_ and reconnect_. Work that must keep its place among the messages is queued
// as a Deferred.
uint64_t SteadyMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Lengths are counted in bytes, not characters, and an empty name fails; callers that allow an
// empty one test for it first.
bool FitsName(const std::string& s) { return !s.empty() && s.size() <= kMaxName && IsValidUtf8(s); }

// The codec would encode an over-long field, and the service would drop the whole datagram as
// malformed; refusing here keeps the rest of the frame's messages.
bool FitsWire(const PropertyTable& t, std::string* why) {
    // The reason is written through the pointer unchecked, so callers must pass a valid one.
    if (t.size() > kMaxTableEntries) { *why = "more than " + std::to_string(kMaxTableEntries) + " keys"; return false; }
    for (auto& [k, v] : t) {
        if (!FitsName(k)) { *why = "key '" + k + "' is empty, too long or not UTF-8"; return false; }
        if (auto* s = v.tryGet<std::string>(); s && (s->size() > kMaxString || !IsValidUtf8(*s))) {
            *why = "value of '" + k + "' is too long or not UTF-8";
            return false;
        }
    }
    return true;
}

// The service keeps tables within these bytes so that a joiner's state always fits one message.
bool FitsTableBytes(const PropertyTable& stored, const PropertyTable& changes, size_t limit, std::string* why) {
    // Encodes a merged copy, so what is measured is the table as it would stand after the write. A
    // small change to a nearly full table is therefore refused, although it would fit by itself.
    PropertyTable merged = stored;
    merged.Merge(changes);
    std::vector<uint8_t> bytes;
    WireWriter w(bytes);
    PutTable(w, merged);
    if (bytes.size() <= limit) return true;
    *why = "the table would hold " + std::to_string(bytes.size()) + " bytes (limit " + std::to_string(limit) + ")";
    return false;
}

// What the service relays carries the sender and the clock besides what was sent, and must still
// fit what every receiver accepts.
bool FitsRelayed(const Message& relayed, std::string* why) {
    std::vector<uint8_t> bytes;
    EncodeMessage(relayed, bytes);
    if (FitsMessage(bytes)) return true;
    *why = "it would reach other clients as " + std::to_string(FramedBodySize(bytes)) + " bytes (limit " +
           std::to_string(kMaxMessage) + ")";
    return false;
}

// Checks the argument count and the strings one by one. The total size is a separate matter, which
// SendRpc settles with FitsRelayed.
bool FitsWire(const std::vector<Value>& args, std::string* why) {
    if (args.size() > kMaxArgs) { *why = "more than " + std::to_string(kMaxArgs) + " arguments"; return false; }
    for (auto& v : args)
        if (auto* s = v.tryGet<std::string>(); s && (s->size() > kMaxString || !IsValidUtf8(*s))) {
            *why = "a string argument is too long or not UTF-8";
            return false;
        }
    return true;
}

}  // namespace

// The local player exists from the start, with actor 0 while outside a room, so local_ can be used
// without a null test. Transport and clock are held as functions, and the rest of the class
// reaches time through NowMs.
NetClient::NetClient() : local_(std::make_unique<NetPlayer>(this, 0, "", true)) {
    factory_ = [](const ServiceAddress& a, std::string* error) { return CreateUdpClientTransport(a, error); };
    clock_ = SteadyMs;
}

// Views may outlive the client, so their pointers back to it are cleared before anything else is
// torn down.
NetClient::~NetClient() {
    for (auto& [id, ref] : views_)
        if (NetView* v = ref.get()) v->client_ = nullptr, v->registered_ = false;
    // A game that closes leaves its room; only a lost connection keeps the seat.
    if (transport_ && transportUp_ && inRoom() && !reconnect_.active) {
        Send(wire::LeaveRoom{});
        Flush();
    }
    ResetTransport();
}

// Null both without a current context and when that context has no client.
NetClient* NetClient::Current() {
    Context* c = Context::currentOrNull();
    return c ? c->TryGet<NetClient>() : nullptr;
}

// Binds to the current context on first use; the two frame hooks bind again every frame.
Context& NetClient::ctx() {
    if (!context_) context_ = &Context::current();
    return *context_;
}

uint64_t NetClient::NowMs() const { return clock_(); }

// --- connection ----------------------------------------------------------------------------------

bool NetClient::ConnectUsingSettings(const std::string& gameVersion) { return Connect(address_, gameVersion); }

// True means that an attempt has begun, not that it succeeded: the Connected state comes with the
// service's Welcome. The old connection is dropped before the arguments are checked, so a refused
// version or an address that can't be opened leaves the client Disconnected.
bool NetClient::Connect(const ServiceAddress& address, const std::string& gameVersion) {
    if (state_ != ClientState::Initial && state_ != ClientState::Disconnected && state_ != ClientState::Disconnecting)
        Log::Info("varnet: reconnecting; the connection to {} is dropped first", address_.ToString());
    bool wasInRoom = state_ == ClientState::InRoom || state_ == ClientState::Leaving;
    ResetTransport();
    redirect_ = {};
    // The room was noted before the reset, so listeners hear OnLeftRoom for a room that a new
    // connection abandons.
    if (wasInRoom) {
        ResetRoom();
        Notify([](NetCallbacks& c) { c.OnLeftRoom(); }, "OnLeftRoom");
    }
    if (gameVersion.size() > kMaxName || !IsValidUtf8(gameVersion)) {
        lastError_ = "the game version must be UTF-8 of at most " + std::to_string(kMaxName) + " bytes";
        Log::Warning("varnet: {}", lastError_);
        EnterState(ClientState::Disconnected);
        return false;
    }
    address_ = address;
    gameVersion_ = gameVersion;
    std::string error;
    transport_ = factory_(address, &error);
    if (!transport_) {
        lastError_ = error.empty() ? "cannot open a connection to " + address.ToString() : error;
        Log::Warning("varnet: {}", lastError_);
        EnterState(ClientState::Disconnected);
        return false;
    }
    EnterState(ClientState::Connecting);
    return true;
}

// First half of a two-step close: everything is sent and dropped here, and the next
// NetworkDispatch enters Disconnected and raises OnDisconnected. A listener is thus not called
// back with OnDisconnected from inside its own Disconnect call. Repeated calls do nothing.
void NetClient::Disconnect() {
    if (state_ == ClientState::Initial || state_ == ClientState::Disconnected || state_ == ClientState::Disconnecting)
        return;
    if (state_ == ClientState::InRoom || state_ == ClientState::Leaving) {
        // Leaving on purpose: the service must not keep the seat for a rejoin.
        Send(wire::LeaveRoom{});
        ResetRoom();
        Notify([](NetCallbacks& c) { c.OnLeftRoom(); }, "OnLeftRoom");
    }
    reconnect_ = {};
    rejoinTicket_.clear();
    // Moves the LeaveRoom from the batch into the transport; once the transport is disconnected it
    // would no longer go out.
    Flush();
    if (transport_) {
        transport_->Disconnect();
        transport_->Flush();
    }
    // Messages received but not yet handled are discarded, so no room or lobby notification
    // follows this call.
    queue_.clear();
    redirect_ = {};
    EnterState(ClientState::Disconnecting);
}

// Clears what belongs to a single connection: batches, queued items, clock samples, barriers, the
// room list and a pending level. The room, redirect_ and reconnect_ are left to the callers, and
// On(Redirect) has to save the pending level around this call.
void NetClient::ResetTransport() {
    if (transport_) {
        transport_->Disconnect();
        transport_->Flush();
        transport_.reset();
    }
    transportUp_ = false;
    barriers_.clear();
    refusedReason_.clear();
    out_[0].clear();
    out_[1].clear();
    queue_.clear();
    samples_.clear();
    clockKnown_ = false;
    bestRttMs_ = -1;
    syncPingsLeft_ = 0;
    joinPending_ = false;
    pendingLevel_.clear();
    roomList_.clear();
}

void NetClient::Refused(std::string reason) {
    // A refusal by the node a redirect led to doesn't end the session: the client goes back to the
    // origin and reports a failed operation. A non-empty failure means it was already on the way
    // back, and then the refusal is final.
    if (redirect_.active && redirect_.failure.empty()) return ReturnFromRedirect(std::move(reason));
    redirect_ = {};
    if (state_ == ClientState::InRoom || state_ == ClientState::Leaving) {
        ResetRoom();
        Notify([](NetCallbacks& c) { c.OnLeftRoom(); }, "OnLeftRoom");
    }
    ResetTransport();
    // Set before the notification, so OnDisconnected handlers can already read lastError().
    lastError_ = reason;
    EnterState(ClientState::Disconnected);
    Log::Info("varnet: disconnected: {}", reason);
    Notify([&](NetCallbacks& c) { c.OnDisconnected(reason); });
}

void NetClient::EnterState(ClientState s) {
    if (s == state_) return;
    Log::Debug("varnet: {} -> {}", ClientStateName(state_), ClientStateName(s));
    state_ = s;
}

// Looks at the state and not at the transport. During a rejoin the state stays InRoom, so this
// remains true while the link itself is down.
bool NetClient::isConnected() const {
    switch (state_) {
        case ClientState::Connected: case ClientState::JoiningLobby: case ClientState::InLobby:
        case ClientState::Joining: case ClientState::InRoom: case ClientState::Leaving: return true;
        default: return false;
    }
}

// Narrower than isConnected: states that wait for an answer (JoiningLobby, Joining, Leaving) don't
// count.
bool NetClient::isConnectedAndReady() const {
    return state_ == ClientState::Connected || state_ == ClientState::InLobby || state_ == ClientState::InRoom;
}

// --- frame hooks ---------------------------------------------------------------------------------------

void NetClient::NetworkDispatch() {
    // The frame loop runs with the owning context current: that is the one to bind.
    context_ = &Context::current();
    // Before the poll, so a transport opened here is already polled in the same frame.
    if (reconnect_.active) TryReconnect();
    // Second half of Disconnect. The state is Disconnected before listeners run, so a handler may
    // call Connect again straight away.
    if (state_ == ClientState::Disconnecting) {
        ResetTransport();
        EnterState(ClientState::Disconnected);
        lastError_ = "disconnected by this client";
        Notify([](NetCallbacks& c) { c.OnDisconnected("disconnected by this client"); });
    }
    PollTransport();
    HandleItems();
    // The clock becomes known with the Welcome, so this fires only while the other node has said
    // nothing. ReturnFromRedirect fills in the failure, which keeps the test from passing again on
    // the way back.
    if (redirect_.active && redirect_.failure.empty() && !clockKnown_ && NowMs() >= redirect_.deadlineMs)
        ReturnFromRedirect("the node holding the room did not answer");
    // No pings before the Welcome or during a rejoin. The first few after a Welcome go out one per
    // frame to settle the clock; after that the regular interval applies.
    if (transport_ && clockKnown_ && !reconnect_.active) {
        if (syncPingsLeft_ > 0) SyncClockNow();
        else if (NowMs() >= nextPingMs_) SendPing();
    }
}

void NetClient::PostLateUpdate() {
    context_ = &Context::current();
    if (!transport_) return;
    // Streams are written before the flush, so this frame's state leaves in this frame.
    if (inRoom()) SendStreams();
    Flush();
}

void NetClient::PollTransport() {
    if (!transport_) return;
    bool lost = false;
    // The callback just records or queues: handling a message here could replace the transport
    // while its own Poll is still running. That also lets SyncClockNow poll in a loop without
    // running game code.
    transport_->Poll([&](const TransportEvent& ev) {
        switch (ev.kind) {
            case TransportEvent::Kind::Connected:
                transportUp_ = true;
                // The service expects the greeting first, and it is flushed at once instead of
                // waiting for the end of the frame.
                Send(Hello{kHelloMagic, kProtocolVersion, gameVersion_, local_->nickName()});
                Flush();
                break;
            case TransportEvent::Kind::Received: OnDatagram(ev.data); break;
            case TransportEvent::Kind::Disconnected: lost = true; break;
        }
    });
    if (lost) {
        // Whatever the service said before closing (a Refused reason) is handled first.
        std::string reason = transportUp_ ? "the connection to the service was lost"
                                          : "cannot reach the service at " + address_.ToString();
        transportUp_ = false;
        // Queued behind the messages that arrived before the loss, so those still take effect. If
        // one of them already led to Disconnected, there is nothing left to do.
        queue_.push_back(Deferred([this, reason] {
            if (state_ == ClientState::Disconnected) return;
            std::string why = refusedReason_.empty() ? reason : refusedReason_;
            // The seat is worth claiming only from inside a room, with a ticket and a non-zero
            // window. While a rejoin is active, a lost link is just one more failed attempt.
            if (reconnect_.active || (inRoom() && !rejoinTicket_.empty() && rejoinWindowMs > 0)) return LostInRoom(why);
            Refused(why);
        }));
    }
}

void NetClient::OnDatagram(std::span<const uint8_t> data) {
    scratch_.clear();
    BatchResult res = DecodeBatch(data, scratch_);
    if (!res.ok())
        Log::Warning("varnet: the service sent a malformed {} ({}); dropped", MessageNameOf(res.badType),
                     WireErrorName(res.error));
    // Whatever was decoded into scratch_ is handled, even if the batch ended in an error.
    for (auto& m : scratch_) {
        // Pongs are dealt with on arrival and don't enter the queue. Only the oldest barrier is
        // compared, since pings and their pongs travel in order.
        if (auto* pong = std::get_if<Pong>(&m)) {
            // A barrier runs after everything queued before its pong, in order.
            if (!barriers_.empty() && barriers_.front().first == pong->clientTimeMs) {
                queue_.push_back(Deferred(std::move(barriers_.front().second)));
                barriers_.pop_front();
            }
            // Clock samples are taken on arrival, never after a held scene load.
            uint32_t now = uint32_t(NowMs());
            // Unsigned subtraction stays right when the millisecond counter wraps. A barrier's
            // ping may be stamped 1 ms ahead of the clock: stamped 1001 and answered at 1000, it
            // gives 4294967295 and is discarded by the next line.
            uint32_t rtt = now - pong->clientTimeMs;
            if (rtt > 60000) continue;
            // The service stamps a pong when it leaves, but a ping may wait for its tick before
            // it is read: only the way back is free of that wait. So the clock is the pong that
            // came back quickest (the largest stamp minus arrival) plus half the best round trip.
            samples_.push_back({rtt, pong->serverTimeMs - now});
            // Eight samples are kept, so an old quick answer eventually gives way and the estimate
            // can follow clock drift.
            if (samples_.size() > 8) samples_.pop_front();
            Sample best = samples_.front();
            uint32_t bestRtt = best.rtt;
            for (const Sample& x : samples_) {
                if (int32_t(x.offset - best.offset) > 0) best = x;
                bestRtt = std::min(bestRtt, x.rtt);
            }
            // With samples (rtt 30, offset 5000) and (rtt 20, offset 5004), the larger offset 5004
            // and the smaller round trip 20 give 5004 + 10 = 5014. The two may come from different
            // samples.
            clockOffset_ = best.offset + bestRtt / 2;
            bestRttMs_ = int(bestRtt);
            continue;
        }
        queue_.push_back(std::move(m));
    }
}

void NetClient::HandleItems() {
    // Stops as soon as a handler starts a scene load; the rest waits in order for a later frame,
    // when the scene's objects exist.
    while (!queue_.empty() && !ctx().isLoadingScene()) {
        // Taken out of the queue before it runs, because a handler may clear the queue
        // (ResetTransport) or push to its front (On(JoinedRoom)).
        Item item = std::move(queue_.front());
        queue_.pop_front();
        if (auto* d = std::get_if<Deferred>(&item)) (*d)();
        else Handle(std::get<Message>(item));
    }
}

void NetClient::Handle(Message& m) {
    std::visit(
        [&](auto& msg) {
            // Picks the overload at compile time. A message type added to the wire without an On
            // overload here still compiles, but is merely logged and ignored.
            if constexpr (requires { this->On(msg); }) On(msg);
            else Log::Warning("varnet: the service sent {}, which a client does not expect; ignored", MessageName(m));
        },
        m);
}

// Encodes into the channel's batch; nothing reaches the transport until Flush or until the batch
// is full. Without a transport the message is dropped silently.
void NetClient::Send(const Message& m, Channel ch) {
    if (!transport_) return;
    // Until the service has the seat back, only the handshake and the rejoin itself may go.
    if (reconnect_.active && !reconnect_.replaying && !std::holds_alternative<Hello>(m) &&
        !std::holds_alternative<wire::RejoinRoom>(m))
        return;
    auto& out = out_[size_t(ch)];
    size_t before = out.size();
    EncodeMessage(m, out);
    // If 900 bytes are waiting and a 400-byte message takes the batch past the target, the 900 go
    // now and the 400 start the next batch. A message that is too large by itself has nothing
    // before it and stays whole.
    if (before > 0 && out.size() > kBatchTarget) {
        // Cut the batch before this message.
        std::vector<uint8_t> tail(out.begin() + std::ptrdiff_t(before), out.end());
        out.resize(before);
        if (transportUp_) transport_->Send(uint8_t(ch), out);
        out = std::move(tail);
    }
}

void NetClient::Flush() {
    // Before the transport is up the batches are kept, and a later Flush sends them.
    if (!transport_ || !transportUp_) return;
    for (uint8_t ch = 0; ch < 2; ++ch) {
        if (out_[ch].empty()) continue;
        transport_->Send(ch, out_[ch]);
        out_[ch].clear();
    }
    transport_->Flush();
}

// --- clock -------------------------------------------------------------------------------------------------

int32_t NetClient::ServerTimestamp() const {
    // 0 stands for an unknown clock, before the Welcome and again after a transport reset.
    if (!clockKnown_) return 0;
    // The sum wraps at 32 bits: local 4294967290 plus offset 10 gives 4. Compare two timestamps by
    // the sign of their difference, as On(StreamEvent) does, not with a plain less-than.
    return int32_t(uint32_t(NowMs()) + clockOffset_);
}

void NetClient::SendPing() {
    nextPingMs_ = NowMs() + pingIntervalMs;
    lastPingValue_ = uint32_t(NowMs());
    Send(Ping{lastPingValue_});
}

// Uses a ping as a marker. When its pong returns, what the service sent before it is already in
// the queue, and the callback is queued behind that. Barriers are dropped when the room or the
// transport is reset, so the callback may not run at all.
bool NetClient::RunAfterServiceOrder(std::function<void()> done) {
    if (!RequireRoom("RunAfterServiceOrder")) return false;
    uint32_t value = uint32_t(NowMs());
    // The pong is matched by value, so two pings in the same millisecond need different ones: with
    // the clock and the last ping both at 1000, this one is sent as 1001.
    if (value <= lastPingValue_) value = lastPingValue_ + 1;
    lastPingValue_ = value;
    barriers_.emplace_back(value, std::move(done));
    Send(Ping{value});
    return true;
}

// Sends one ping and waits briefly for the answer, so the round trip isn't stretched to the next
// frame. The wait blocks the calling thread for at most clockSyncWaitMs; with 0 the pong is picked
// up by the normal poll.
void NetClient::SyncClockNow() {
    --syncPingsLeft_;
    size_t before = samples_.size();
    bool sawNewest = false;
    SendPing();
    Flush();
    if (clockSyncWaitMs == 0) return;
    // Measured with the real steady clock and not with NowMs, so a substituted clock that stands
    // still can't make the loop endless.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(clockSyncWaitMs);
    while (!sawNewest && std::chrono::steady_clock::now() < deadline && transport_) {
        PollTransport();
        sawNewest = samples_.size() != before || (before == 8 && samples_.back().rtt != samples_.front().rtt);
        if (!sawNewest) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

// --- service messages --------------------------------------------------------------------------------------

void NetClient::On(Welcome& m) {
    // A first estimate that ignores the time the Welcome spent on its way; the pings requested
    // below refine it.
    clockOffset_ = m.serverTimeMs - uint32_t(NowMs());
    clockKnown_ = true;
    syncPingsLeft_ = 5;
    // The game was never told of the loss, so there is no OnConnectedToMaster here: only the seat
    // is claimed back, and the state stays InRoom.
    if (reconnect_.active) {
        Send(wire::RejoinRoom{rejoinTicket_});
        return;
    }
    if (redirect_.active) {
        // The lobby first, so that a failed join leaves the client where it was: in the lobby.
        if (autoJoinLobby) {
            // Entering this lobby is part of the redirect, so its JoinedLobby answer is swallowed
            // instead of being announced.
            redirect_.quietLobby = true;
            Send(wire::JoinLobby{});
        }
        // Back at the origin after a failed redirect: the operation the game started is now
        // reported as failed. Reason and operation are copied out first, because resetting
        // redirect_ wipes them.
        if (!redirect_.failure.empty()) {
            std::string why = std::move(redirect_.failure);
            wire::Operation op = redirect_.op;
            redirect_ = {};
            return FailOperation(op, ErrorCode::DirectoryUnavailable, why);
        }
        // A redirected create is sent again in full from the copy kept by CreateRoom, with its
        // write rules; joins present the ticket that came with the redirect.
        if (redirect_.op == Operation::CreateRoom) {
            Send(lastCreate_);
            if (!lastCreateRules_.empty()) Send(wire::DeclareWriteRules{lastCreateRules_});
        } else {
            Send(JoinWithTicket{redirect_.ticket});
        }
        return;
    }
    EnterState(ClientState::Connected);
    lastError_.clear();
    Notify([](NetCallbacks& c) { c.OnConnectedToMaster(); }, "OnConnectedToMaster");
    // A handler of OnConnectedToMaster may itself have joined a lobby or room, or disconnected, so
    // the state is tested again.
    if (autoJoinLobby && state_ == ClientState::Connected) JoinLobby();
}

void NetClient::On(wire::Refused& m) {
    // The transport's close follows (maybe in a later frame); keep the service's reason for it.
    refusedReason_ = m.reason;
    Log::Warning("varnet: the service closed the connection: {}", m.reason);
}

void NetClient::On(JoinedLobby&) {
    if (redirect_.quietLobby) {
        redirect_.quietLobby = false;
        return;
    }
    // A room operation may have been started while the lobby was still being joined; its Joining
    // state must not be overwritten here.
    if (state_ == ClientState::JoiningLobby) EnterState(ClientState::InLobby);
    Notify([](NetCallbacks& c) { c.OnJoinedLobby(); }, "OnJoinedLobby");
}

void NetClient::On(RoomListPage& m) {
    // Pages pile up until the closing RoomList message, so roomList_ doesn't show a half-received
    // list.
    for (auto& r : m.rooms) pendingRooms_.push_back({r.name, r.playerCount, r.maxPlayers, r.isOpen, r.props});
}

void NetClient::On(RoomPlayersPage& m) {
    // Held until JoinedRoom, which puts these players ahead of its own.
    for (auto& p : m.players) pendingPlayers_.push_back(std::move(p));
}

void NetClient::On(RoomList& m) {
    // Replaces the whole list: the collected pages first, then the rooms of this last message.
    roomList_ = std::move(pendingRooms_);
    pendingRooms_.clear();
    for (auto& r : m.rooms) roomList_.push_back({r.name, r.playerCount, r.maxPlayers, r.isOpen, r.props});
    if (redirect_.active) return;  // the other node's lobby, entered on the way: kept, not announced
    Notify([](NetCallbacks& c) { c.OnRoomListUpdate(); }, "OnRoomListUpdate");
}

void NetClient::On(OperationFailed& m) {
    // A refused rejoin means that the seat is gone, so the client stops trying before its window
    // is over.
    if (reconnect_.active && m.op == Operation::JoinRoom) return GiveUpReconnect("the room kept no seat: " + m.message);
    if (m.op == Operation::CreateRoom || m.op == Operation::JoinRoom || m.op == Operation::JoinRandomRoom) {
        // The other node answers a ticket as a join; the game hears of the operation it started.
        if (redirect_.active) m.op = redirect_.op;
        redirect_ = {};
    }
    lastError_ = m.message;
    lastErrorCode_ = m.code;
    Log::Info("varnet: {} failed: {}", OperationName(m.op), m.message);
    if (m.op == Operation::CreateRoom || m.op == Operation::JoinRoom || m.op == Operation::JoinRandomRoom) {
        // A level remembered for the room that never came must not be applied to the next one.
        joinPending_ = false;
        pendingLevel_.clear();
        // Goes back to where the operation started from, so the game can try another room without
        // reconnecting.
        if (state_ == ClientState::Joining) EnterState(autoJoinLobby ? ClientState::InLobby : ClientState::Connected);
    }
    switch (m.op) {
        case Operation::CreateRoom: Notify([](NetCallbacks& c) { c.OnCreateRoomFailed(); }, "OnCreateRoomFailed"); break;
        case Operation::JoinRoom: Notify([](NetCallbacks& c) { c.OnJoinRoomFailed(); }, "OnJoinRoomFailed"); break;
        case Operation::JoinRandomRoom:
            Notify([](NetCallbacks& c) { c.OnVarnetRandomJoinFailed(); }, "OnVarnetRandomJoinFailed");
            break;
        default: Log::Warning("varnet: {}", m.message); break;
    }
}

void NetClient::On(RejoinTicket& m) { rejoinTicket_ = m.ticket; }

// --- rejoin -----------------------------------------------------------------------------------------------

void NetClient::LostInRoom(const std::string& reason) {
    // Dropped without a goodbye, as the link is already gone. state_ stays InRoom on purpose: the
    // game keeps its objects and players while Send holds back its messages.
    if (transport_) transport_.reset();
    transportUp_ = false;
    refusedReason_.clear();
    out_[0].clear();
    out_[1].clear();
    if (reconnect_.active) return;  // a failed attempt; the next one is due
    reconnect_.active = true;
    reconnect_.startMs = NowMs();
    // With a loss at 10000 the first attempt is due at 10200; later ones start at least 1000 ms
    // apart.
    reconnect_.nextAttemptMs = NowMs() + 200;
    reconnect_.reason = reason;
    Log::Warning("varnet: {} in room '{}'; reconnecting (up to {} s)", reason, room_.name_, rejoinWindowMs / 1000);
}

void NetClient::TryReconnect() {
    uint64_t now = NowMs();
    // The window runs from the loss and also covers an attempt in progress. A loss at 10000 with a
    // window of 30000 ms is given up in the first frame after 40000, even if a transport is open
    // by then.
    if (now - reconnect_.startMs > rejoinWindowMs) return GiveUpReconnect(reconnect_.reason);
    // One attempt at a time: while a transport exists its outcome is awaited, and a failed one is
    // removed by LostInRoom.
    if (transport_ || now < reconnect_.nextAttemptMs) return;
    reconnect_.nextAttemptMs = now + 1000;
    std::string error;
    transport_ = factory_(address_, &error);
    if (!transport_) Log::Info("varnet: reconnect attempt failed: {}", error);
}

void NetClient::GiveUpReconnect(const std::string& reason) {
    reconnect_ = {};
    rejoinTicket_.clear();
    Log::Warning("varnet: could not get back into the room: {}", reason);
    Refused(reason);
}

// Back in the room with the same actor: own objects stayed on every client and here; everything
// else is rebuilt from the replay that follows, as for a late joiner.
void NetClient::RejoinedRoom(JoinedRoom& m) {
    // Lifts the block in Send and makes the replay handlers skip this client's own calls and
    // objects. CacheReplayed clears it.
    reconnect_.replaying = true;
    room_.props_ = m.props;
    room_.scene_ = m.scene;
    if (room_.masterActor_ != m.masterActor) {
        room_.masterActor_ = m.masterActor;
        NetPlayer* p = FindPlayer(m.masterActor);
        Notify([p](NetCallbacks& c) { c.OnMasterClientSwitched(p); }, "OnMasterClientSwitched", {Value(PlayerRef{m.masterActor})});
    }
    // Collects the present players in the service's order; the list takes the place of players_ at
    // the end.
    std::vector<NetPlayer*> still;
    for (auto& ps : m.players) {
        if (ps.actor == local_->actorNumber()) {
            local_->props_ = ps.props;
            still.push_back(local_.get());
            continue;
        }
        NetPlayer* p = FindPlayer(ps.actor);
        // FindPlayer also returns players who have left, so hasLeft has to be checked. allPlayers_
        // owns the new object, and players_ merely points to it.
        if (!p || p->hasLeft()) {
            auto np = std::make_unique<NetPlayer>(this, ps.actor, ps.nickName, false);
            p = np.get();
            allPlayers_.push_back(std::move(np));
            p->props_ = ps.props;
            still.push_back(p);
            players_.push_back(p);
            Notify([p](NetCallbacks& c) { c.OnVarnetPlayerConnected(p); }, "OnVarnetPlayerConnected", {Value(p->ref())});
            continue;
        }
        p->nickName_ = ps.nickName;
        p->props_ = ps.props;
        still.push_back(p);
    }
    // Loops over a copy because departed players are erased from players_ inside. Their objects
    // stay alive in allPlayers_, so the pointer handed to listeners is valid.
    for (NetPlayer* p : std::vector<NetPlayer*>(players_))
        if (std::find(still.begin(), still.end(), p) == still.end()) {
            p->hasLeft_ = true;
            players_.erase(std::remove(players_.begin(), players_.end(), p), players_.end());
            Notify([p](NetCallbacks& c) { c.OnVarnetPlayerDisconnected(p); }, "OnVarnetPlayerDisconnected", {Value(p->ref())});
        }
    players_ = still;
    const int32_t me = local_->actorNumber();
    std::vector<GameObject*> others;
    // A view id divided by kViewIdsPerActor gives the actor that allocated it. Were the constant
    // 1000, id 3002 would belong to actor 3. Objects of other actors go, as the replay creates
    // them again; scene views stay.
    for (auto& [id, ref] : views_)
        if (NetView* v = ref.get(); v && !v->isSceneView() && id / kViewIdsPerActor != me)
            if (GameObject* g = v->gameObject(); g && g->alive()) others.push_back(g->transform()->root()->gameObject());
    for (GameObject* g : others)
        if (g->alive()) ctx().Destroy(g);
    // Ownership of this client's own ids survives; the rest comes back with the replay and with
    // CacheReplayed.
    std::erase_if(owners_, [me](const auto& kv) { return kv.first / kViewIdsPerActor != me; });
    Log::Info("varnet: back in room '{}' as actor {}", room_.name_, me);
}

void NetClient::On(JoinedRoom& m) {
    if (reconnect_.active) {
        // Earlier pages go in front, so the service's player order is kept.
        if (!pendingPlayers_.empty()) {
            m.players.insert(m.players.begin(), std::make_move_iterator(pendingPlayers_.begin()),
                             std::make_move_iterator(pendingPlayers_.end()));
            pendingPlayers_.clear();
        }
        return RejoinedRoom(m);
    }
    redirect_ = {};
    // Starts from an empty room: the fields, players and ids filled in below must not mix with
    // those of a previous one.
    ResetRoom();
    if (!pendingPlayers_.empty()) {
        m.players.insert(m.players.begin(), std::make_move_iterator(pendingPlayers_.begin()),
                         std::make_move_iterator(pendingPlayers_.end()));
        pendingPlayers_.clear();
    }
    room_.name_ = m.name;
    room_.props_ = m.props;
    room_.maxPlayers_ = m.maxPlayers;
    room_.isOpen_ = m.isOpen;
    room_.isVisible_ = m.isVisible;
    room_.lobbyKeys_ = m.lobbyKeys;
    room_.scene_ = m.scene;
    room_.masterActor_ = m.masterActor;
    local_->actor_ = m.localActor;
    for (auto& p : m.players) {
        // The local player keeps its object across rooms and takes on the new actor number, so no
        // second NetPlayer is made for it.
        if (p.actor == m.localActor) {
            local_->props_ = p.props;
            players_.push_back(local_.get());
            continue;
        }
        auto np = std::make_unique<NetPlayer>(this, p.actor, p.nickName, false);
        np->props_ = p.props;
        players_.push_back(np.get());
        allPlayers_.push_back(std::move(np));
    }
    joinPending_ = false;
    roomList_.clear();
    EnterState(ClientState::InRoom);
    bool created = m.created;
    // Works only because the actor numbers were stored above: isMasterClient needs to know both
    // this client and the room's master.
    if (!pendingLevel_.empty() && isMasterClient()) {
        // The creator loaded its map before the room existed; now it becomes the room's scene.
        room_.scene_ = pendingLevel_;
        Send(LoadScene{pendingLevel_});
    } else if (automaticallySyncScene && !m.scene.empty() && m.scene != ctx().activeSceneName()) {
        pendingLevel_.clear();
        ctx().LoadScene(m.scene);
        if (ctx().isLoadingScene()) {
            // The room is announced after the scene load, when its components exist. At the front
            // of the queue, this runs before the messages that arrived in the meantime. The flag
            // is captured by value, since the message is gone by then.
            queue_.push_front(Deferred([this, created] { NotifyJoinedRoom(created); }));
            return;
        }
    }
    pendingLevel_.clear();
    NotifyJoinedRoom(created);
}

void NetClient::NotifyJoinedRoom(bool created) {
    // The announcement may have waited for a scene load, and the client may have left the room
    // since.
    if (!inRoom()) return;
    if (created) Notify([](NetCallbacks& c) { c.OnCreatedRoom(); }, "OnCreatedRoom");
    Notify([](NetCallbacks& c) { c.OnJoinedRoom(); }, "OnJoinedRoom");
    if (!room_.props_.empty()) {
        // Properties that were there before this client joined are reported as a change, so
        // listeners need no separate path for them. The copy keeps the table steady if a handler
        // writes properties.
        PropertyTable all = room_.props_;
        Notify([&](NetCallbacks& c) { c.OnVarnetCustomRoomPropertiesChanged(all); });
    }
}

void NetClient::On(CacheReplayed& m) {
    // The list holds pairs of view id and owner: {2001, 3, 5, 2} gives view 2001 to actor 3 and
    // view 5 to actor 2. A stray last element without a partner is ignored.
    for (size_t i = 0; i + 1 < m.ownedViews.size(); i += 2) owners_[m.ownedViews[i]] = m.ownedViews[i + 1];
    // The replay is complete: ordinary sending, pings and the handling of own events resume.
    if (reconnect_.replaying) reconnect_ = {};
}

void NetClient::On(LeftRoom&) {
    // The room may already have been cleared by another path, such as a disconnect; OnLeftRoom is
    // then not raised twice.
    if (state_ != ClientState::Leaving && state_ != ClientState::InRoom) return;
    ResetRoom();
    EnterState(autoJoinLobby ? ClientState::InLobby : ClientState::Connected);
    Notify([](NetCallbacks& c) { c.OnLeftRoom(); }, "OnLeftRoom");
}

void NetClient::ResetRoom() {
    barriers_.clear();
    // Networked objects belong to the room; scene views stay with their scene.
    for (auto& [id, ref] : views_)
        if (NetView* v = ref.get(); v && !v->isSceneView())
            if (GameObject* g = v->gameObject(); g && g->alive()) ctx().Destroy(g->transform()->root()->gameObject());
    owners_.clear();
    players_.clear();
    // Frees the other players' objects, so NetPlayer pointers kept by game code end with the room.
    // The local player stays and merely loses its number and properties.
    allPlayers_.clear();
    local_->actor_ = 0;
    local_->props_.Clear();
    room_ = NetRoom(this);
    nextViewSuffix_ = 1;
    // Adds still waiting for an answer are forgotten, and their callbacks don't run.
    pendingAdds_.clear();
}

void NetClient::On(PlayerJoined& m) {
    // While leaving, the room is kept up to date until the service confirms with LeftRoom.
    if (!inRoom() && state_ != ClientState::Leaving) return;
    auto np = std::make_unique<NetPlayer>(this, m.player.actor, m.player.nickName, false);
    np->props_ = m.player.props;
    NetPlayer* p = np.get();
    players_.push_back(p);
    allPlayers_.push_back(std::move(np));
    Notify([p](NetCallbacks& c) { c.OnVarnetPlayerConnected(p); }, "OnVarnetPlayerConnected", {Value(p->ref())});
}

void NetClient::On(PlayerLeft& m) {
    NetPlayer* p = FindPlayer(m.actor);
    if (!p || p->isLocal()) return;
    // Marked and taken off the list before listeners run. The object itself stays in allPlayers_
    // until the room is reset, so calls still in flight can name their sender.
    p->hasLeft_ = true;
    players_.erase(std::remove(players_.begin(), players_.end(), p), players_.end());
    Notify([p](NetCallbacks& c) { c.OnVarnetPlayerDisconnected(p); }, "OnVarnetPlayerDisconnected", {Value(p->ref())});
}

void NetClient::On(MasterChanged& m) {
    room_.masterActor_ = m.actor;
    NetPlayer* p = FindPlayer(m.actor);
    // The player is null for an actor unknown here, so listeners must allow for that; components
    // called by name get the number in a PlayerRef.
    Notify([p](NetCallbacks& c) { c.OnMasterClientSwitched(p); }, "OnMasterClientSwitched", {Value(PlayerRef{m.actor})});
}

void NetClient::On(PropertiesChanged& m) {
    if (m.targetActor == 0) {
        // Plain writes are never echoed to their writer: a change from ourselves (or from the
        // service itself, a refusal) answers our oldest pending add.
        PropertyAddDone done;
        std::optional<int32_t> result;
        if ((m.senderActor == local_->actorNumber() || m.senderActor == 0) && m.props.size() == 1) {
            // The oldest add of that key: an add the service dropped unanswered (rate limits) then
            // only shifts the answers of its own key by one, never those of another.
            const std::string& key = m.props.begin()->first;
            // With adds for "kills" and "score" waiting, a change of "score" to 7 by this client
            // answers the second and leaves "kills" in place.
            auto it = std::find_if(pendingAdds_.begin(), pendingAdds_.end(), [&](const auto& a) { return a.first == key; });
            if (it != pendingAdds_.end()) {
                done = std::move(it->second);
                pendingAdds_.erase(it);
                // The result stays empty when the service itself answered or the value isn't an
                // int32, which tells the callback that the add did not succeed.
                if (const int32_t* v = m.props.begin()->second.tryGet<int32_t>(); v && m.senderActor != 0) result = *v;
            }
        }
        room_.props_.Merge(m.props);
        Notify([&](NetCallbacks& c) { c.OnVarnetCustomRoomPropertiesChanged(m.props); });
        // Called after the merge and the notification, so the callback finds the new value in the
        // room. Its entry was already removed, so it may start another add.
        if (done) done(result);
        return;
    }
    NetPlayer* p = FindPlayer(m.targetActor);
    if (!p || p->hasLeft()) return;
    p->props_.Merge(m.props);
    Notify([&](NetCallbacks& c) { c.OnVarnetPlayerPropertiesChanged(p, m.props); });
}

void NetClient::On(NickNameChanged& m) {
    if (NetPlayer* p = FindPlayer(m.actor)) p->nickName_ = m.nickName;
}

void NetClient::On(RpcEvent& m) {
    // Own buffered calls in a rejoin's replay ran here when they were sent.
    if (reconnect_.replaying && m.senderActor == local_->actorNumber()) return;
    NetView* view = FindView(m.viewId);
    if (!view) {
        Log::Warning("varnet: call '{}' from actor {} for view {} dropped: no such view here", m.method, m.senderActor,
                     m.viewId);
        return;
    }
    // The sender's player can be null, but the actor number is kept beside it.
    RpcInfo info{FindPlayer(m.senderActor), m.senderActor, int32_t(m.serverTimeMs)};
    // Holds the sender's details only for the duration of the call.
    currentInfo_ = info;
    view->DispatchCall(m.method, m.args, info);
    currentInfo_ = {};
}

void NetClient::On(InstantiateEvent& m) {
    // A rejoin's replay brings this client's own objects, which never went away here.
    if (reconnect_.replaying && !m.data.viewIds.empty() && FindView(m.data.viewIds.front())) return;
    // Room objects get owner 0, while the sender is still recorded as their creator.
    SpawnLocal(m.data, m.data.isRoomObject ? 0 : m.senderActor, m.senderActor);
}

void NetClient::On(DestroyEvent& m) {
    NetView* view = FindView(m.viewId);
    if (!view) return;
    GameObject* root = view->gameObject()->transform()->root()->gameObject();
    // Destroying through one view takes the whole object tree, so the owner entries of its other
    // views have to go too, inactive ones included.
    for (NetView* v : root->GetComponentsInChildren<NetView>(true)) owners_.erase(v->viewId);
    ctx().Destroy(root);
}

void NetClient::On(OwnershipChanged& m) {
    int32_t previous = OwnerOf(m.viewId);
    // Recorded even when no such view exists here, so OwnerOf answers correctly if it is
    // registered later.
    owners_[m.viewId] = m.owner;
    NetView* view = FindView(m.viewId);
    if (view) view->hasStreamTime_ = false;  // the new owner's clock estimate starts its own sequence
    NetPlayer* prev = FindPlayer(previous);
    if (view) Notify([&](NetCallbacks& c) { c.OnOwnershipTransferred(view, prev); });
}

void NetClient::On(StreamEvent& ev) {
    int32_t now = ServerTimestamp();
    // The full time is rebuilt from the nearest match. With now at 70000, whose low 16 bits are
    // 4464, a stamp of 4460 differs by -4 and gives 69996. This holds for differences of up to
    // about 32 seconds either way.
    for (auto& m : ev.updates) {
        // The wire carries the low 16 bits; the writer's clock is within seconds of ours.
        int32_t time = now + int32_t(int16_t(uint16_t(m.serverTimeMs - uint16_t(uint32_t(now)))));
        for (auto& e : m.entries) {
            NetView* view = FindView(e.viewId);
            if (!view) continue;
            // Owner 0 means the room, whose views are written by the master client.
            int32_t owner = OwnerOf(e.viewId);
            // The service checked ownership; an update that crossed a transfer is stale here.
            if (owner != m.senderActor && !(owner == 0 && m.senderActor == room_.masterActor_)) continue;
            // Stream packets may arrive late or twice, so a time not newer than the last one is
            // skipped. The signed difference keeps this right across a wrap of the clock.
            if (view->hasStreamTime_ && int32_t(time - view->lastStreamTime_) <= 0) continue;
            view->hasStreamTime_ = true;
            view->lastStreamTime_ = time;
            NetStream stream(e.data);
            RpcInfo info{FindPlayer(m.senderActor), m.senderActor, time};
            view->ReadStream(stream, info);
        }
    }
}

void NetClient::On(SceneChanged& m) {
    room_.scene_ = m.scene;
    // Further messages wait in the queue while this load runs, so they find the objects of the new
    // scene.
    if (automaticallySyncScene) ctx().LoadScene(m.scene);
}

// Feeds a failure found on this side through the handler for the service's own, so state,
// lastError() and callbacks come out the same.
void NetClient::FailOperation(wire::Operation op, wire::ErrorCode code, std::string message) {
    OperationFailed f{op, code, std::move(message)};
    On(f);
}

void NetClient::On(wire::Redirect& m) {
    // Accepted only while a room operation is in progress, and during a redirect only for the
    // operation that began it.
    if (state_ != ClientState::Joining || m.op != (redirect_.active ? redirect_.op : m.op)) return;
    ServiceAddress target;
    std::string error;
    bool isCreate = m.op == Operation::CreateRoom;
    if (m.op != Operation::CreateRoom && m.op != Operation::JoinRoom && m.op != Operation::JoinRandomRoom) return;
    if (!ParseServiceAddress(m.address, target, &error) || (!isCreate && m.ticket.empty()))
        return FailOperation(m.op, ErrorCode::BadRequest, "the service sent this client to a bad address: " + m.address);
    // Counts moves already made: three are followed and a fourth fails, which ends a loop between
    // nodes.
    if (redirect_.hops >= 3)
        return FailOperation(m.op, ErrorCode::TooManyRooms, "the service kept sending this client to other nodes");
    // Remembered on the first move only. On a path from A to B to C a failure returns to A, where
    // the game was.
    if (!redirect_.active) redirect_.origin = address_;
    int hops = redirect_.hops + 1;
    ServiceAddress origin = redirect_.origin;
    redirect_ = {true, m.op, m.ticket, origin, {}, hops, false, NowMs() + redirectTimeoutMs};
    Log::Info("varnet: the service sends this client to {}", target.ToString());
    // ResetTransport clears the pending level and joinPending_, yet the operation goes on at the
    // other node, so both are restored.
    std::string level = pendingLevel_;
    ResetTransport();
    pendingLevel_ = level;
    joinPending_ = true;
    transport_ = factory_(target, &error);
    if (!transport_) return ReturnFromRedirect(error.empty() ? "cannot open a connection to " + target.ToString() : error);
    // Changed only once the transport exists.
    address_ = target;
}

void NetClient::ReturnFromRedirect(std::string reason) {
    Log::Warning("varnet: {}; back to {}", reason, redirect_.origin.ToString());
    // Must not be empty: Refused, NetworkDispatch and On(Welcome) all take a non-empty failure as
    // the sign that the client is on its way back.
    redirect_.failure = reason.empty() ? "the node holding the room cannot be reached" : reason;
    std::string error;
    ResetTransport();
    transport_ = factory_(redirect_.origin, &error);
    address_ = redirect_.origin;
    if (!transport_) {
        // Cleared first, so Refused ends the connection instead of starting another return.
        redirect_ = {};
        return Refused(error.empty() ? "cannot reach the service at " + address_.ToString() : error);
    }
    // Stays in Joining until the origin's Welcome, where the failure is delivered to the game.
    EnterState(ClientState::Joining);
}

// --- lobby and rooms ------------------------------------------------------------------------------------------

bool NetClient::JoinLobby() {
    // Asking again is harmless and sends nothing.
    if (state_ == ClientState::InLobby || state_ == ClientState::JoiningLobby) return true;
    if (state_ != ClientState::Connected) {
        Log::Warning("varnet: JoinLobby needs a connection outside rooms (state {})", ClientStateName(state_));
        return false;
    }
    Send(wire::JoinLobby{});
    EnterState(ClientState::JoiningLobby);
    return true;
}

bool NetClient::CreateRoom(const std::string& name, const RoomOptions& options) {
    std::string why;
    // JoiningLobby is accepted as well, so a room can be requested without waiting for the lobby's
    // answer.
    if (state_ != ClientState::Connected && state_ != ClientState::InLobby && state_ != ClientState::JoiningLobby) {
        Log::Warning("varnet: CreateRoom '{}' needs a connection outside rooms (state {})", name, ClientStateName(state_));
        return false;
    }
    bool keysFit = options.customRoomPropertiesForLobby.size() <= kMaxTableEntries;
    for (auto& k : options.customRoomPropertiesForLobby) keysFit = keysFit && FitsName(k);
    // An empty name is allowed here, unlike in JoinRoom. The properties shown in the lobby have a
    // size limit of their own besides the one for the full table.
    if ((!name.empty() && !FitsName(name)) || !FitsWire(options.customRoomProperties, &why) || !keysFit ||
        !FitsTableBytes({}, options.customRoomProperties, kMaxRoomTableBytes, &why) ||
        !FitsTableBytes({}, options.customRoomProperties.Filtered(options.customRoomPropertiesForLobby), kMaxListedBytes,
                        &why)) {
        Log::Warning("varnet: CreateRoom '{}' refused here: {}", name, why.empty() ? "name or key list too long" : why);
        return false;
    }
    // Kept after sending, because a redirect has to repeat the request at another node.
    lastCreate_ = wire::CreateRoom{name, options.maxPlayers, options.isVisible, options.isOpen,
                                   options.customRoomProperties, options.customRoomPropertiesForLobby};
    lastCreateRules_ = options.writeRules;
    Send(lastCreate_);
    // In the same batch, so the service holds the room to them before anyone else is in it.
    if (!lastCreateRules_.empty()) Send(wire::DeclareWriteRules{lastCreateRules_});
    // Lets LoadLevel remember a scene chosen before the room exists. The true returned below means
    // just that the request went out; callbacks tell the outcome.
    joinPending_ = true;
    EnterState(ClientState::Joining);
    return true;
}

bool NetClient::JoinRoom(const std::string& name) {
    if (state_ != ClientState::Connected && state_ != ClientState::InLobby && state_ != ClientState::JoiningLobby) {
        Log::Warning("varnet: JoinRoom '{}' needs a connection outside rooms (state {})", name, ClientStateName(state_));
        return false;
    }
    if (!FitsName(name)) {
        Log::Warning("varnet: JoinRoom needs a room name of 1..{} bytes of UTF-8", kMaxName);
        return false;
    }
    Send(wire::JoinRoom{name});
    joinPending_ = true;
    EnterState(ClientState::Joining);
    return true;
}

bool NetClient::JoinRandomRoom() {
    if (state_ != ClientState::Connected && state_ != ClientState::InLobby && state_ != ClientState::JoiningLobby) {
        Log::Warning("varnet: JoinRandomRoom needs a connection outside rooms (state {})", ClientStateName(state_));
        return false;
    }
    Send(wire::JoinRandomRoom{});
    joinPending_ = true;
    EnterState(ClientState::Joining);
    return true;
}

bool NetClient::LeaveRoom() {
    if (!inRoom()) {
        Log::Warning("varnet: LeaveRoom outside a room (state {})", ClientStateName(state_));
        return false;
    }
    // The room and its players remain until LeftRoom arrives; On(LeftRoom) then does the cleaning
    // and the notification.
    Send(wire::LeaveRoom{});
    EnterState(ClientState::Leaving);
    return true;
}

bool NetClient::RequireRoom(const char* op) const {
    if (inRoom()) return true;
    Log::Warning("varnet: {} needs the client in a room (state {})", op, ClientStateName(state_));
    return false;
}

std::vector<NetPlayer*> NetClient::playerListOthers() const {
    std::vector<NetPlayer*> out;
    for (NetPlayer* p : players_)
        if (!p->isLocal()) out.push_back(p);
    return out;
}

NetPlayer* NetClient::FindPlayer(int32_t actor) const {
    // Actor 0 stands for no player. Others are found even after they left, until the room is
    // reset, so callers that need someone present also test hasLeft.
    if (actor == 0) return nullptr;
    if (local_->actorNumber() == actor) return local_.get();
    for (auto& p : allPlayers_)
        if (p->actorNumber() == actor) return p.get();
    return nullptr;
}

bool NetClient::SetMasterClient(NetPlayer* player) {
    if (!RequireRoom("SetMasterClient")) return false;
    if (!isMasterClient() || !player || player->hasLeft()) {
        Log::Warning("varnet: SetMasterClient needs the master client and a participant");
        return false;
    }
    // Nothing changes locally; the new master takes effect when the service sends MasterChanged.
    Send(wire::SetMasterClient{player->actorNumber()});
    return true;
}

void NetClient::SetNickName(const std::string& name) {
    // Cut to the byte limit, then shortened further until it is valid. A two-byte character split
    // by the limit loses its remaining byte, and a bad byte in the middle ends the name there.
    std::string n = name.size() > kMaxName ? name.substr(0, kMaxName) : name;
    while (!n.empty() && !IsValidUtf8(n)) n.pop_back();  // never cut inside a character
    local_->nickName_ = n;
    // Without a connection the name is merely stored, and the next Hello carries it.
    if (isConnected()) Send(wire::SetNickName{n});
}

bool NetClient::SetRoomProperties(const PropertyTable& changes) {
    std::string why;
    if (!RequireRoom("SetCustomProperties (room)")) return false;
    if (!FitsWire(changes, &why) || !FitsTableBytes(room_.props_, changes, kMaxRoomTableBytes, &why)) {
        Log::Warning("varnet: room property write refused: {}", why);
        return false;
    }
    // Applied and announced here at once, because the service doesn't echo plain writes to their
    // writer. The size check has to come first, since it measures the table before the merge.
    room_.props_.Merge(changes);
    Send(SetProperties{0, changes});
    Notify([&](NetCallbacks& c) { c.OnVarnetCustomRoomPropertiesChanged(changes); });
    return true;
}

bool NetClient::AddRoomProperty(const std::string& key, int32_t delta, PropertyAddDone done) {
    if (!RequireRoom("AddRoomProperty")) return false;
    if (!FitsName(key)) {
        Log::Warning("varnet: room property add refused: key '{}' is empty, too long or not UTF-8", key);
        return false;
    }
    // The callback of the dropped entry isn't called, so callers can't count on an answer to each
    // add.
    if (pendingAdds_.size() >= kMaxPendingAdds) pendingAdds_.pop_front();  // long unanswered: forget it
    pendingAdds_.emplace_back(key, std::move(done));
    // Unlike a plain write, the sum isn't guessed here: the table changes when the service's
    // answer arrives, so concurrent adds by several clients all count.
    Send(wire::AddProperty{0, key, delta});
    return true;
}

bool NetClient::AddPlayerProperty(NetPlayer* player, const std::string& key, int32_t delta) {
    if (!RequireRoom("AddPlayerProperty")) return false;
    // The pointer must be the very object registered for that actor number, not just one with a
    // plausible number.
    if (!player || player->hasLeft() || FindPlayer(player->actorNumber()) != player) {
        Log::Warning("varnet: player property add for a player who is not in the room");
        return false;
    }
    if (!FitsName(key)) {
        Log::Warning("varnet: player property add refused: key '{}' is empty, too long or not UTF-8", key);
        return false;
    }
    Send(wire::AddProperty{player->actorNumber(), key, delta});
    return true;
}

bool NetClient::SetPlayerProperties(NetPlayer* player, const PropertyTable& changes) {
    std::string why;
    if (!RequireRoom("SetCustomProperties (player)")) return false;
    if (!player || player->hasLeft() || FindPlayer(player->actorNumber()) != player) {
        Log::Warning("varnet: player property write for a player who is not in the room");
        return false;
    }
    if (!FitsWire(changes, &why) || !FitsTableBytes(player->props_, changes, kMaxPlayerTableBytes, &why)) {
        Log::Warning("varnet: player property write refused: {}", why);
        return false;
    }
    // The same order as for room properties: check, apply, send, then announce to local listeners.
    player->props_.Merge(changes);
    Send(SetProperties{player->actorNumber(), changes});
    Notify([&](NetCallbacks& c) { c.OnVarnetPlayerPropertiesChanged(player, changes); });
    return true;
}

bool NetClient::SetRoomFlags(bool isOpen, bool isVisible) {
    if (!RequireRoom("SetRoomFlags")) return false;
    room_.isOpen_ = isOpen;
    room_.isVisible_ = isVisible;
    // The local flags already hold the new values, and no callback reports the change here.
    Send(wire::SetRoomFlags{isOpen, isVisible});
    return true;
}

// --- scenes and objects ---------------------------------------------------------------------------------------

void NetClient::LoadLevel(const std::string& scene) {
    if (!FitsName(scene)) {
        Log::Warning("varnet: LoadLevel: '{}' is not a scene name (1..{} bytes)", scene, kMaxName);
        return;
    }
    // The master's choice becomes the scene of the whole room. With a create or join pending it is
    // only remembered, and On(JoinedRoom) sends it if this client turns out to be the master.
    if ((inRoom() || state_ == ClientState::Leaving) && isMasterClient()) {
        room_.scene_ = scene;
        Send(wire::LoadScene{scene});
    } else if (joinPending_) {
        pendingLevel_ = scene;
    } else if (inRoom()) {
        Log::Warning("varnet: LoadLevel '{}' by a client that is not the master loads it here only", scene);
    }
    // Reached in all three cases, so the caller's own scene loads without waiting for the service.
    ctx().LoadScene(scene);
}

int32_t NetClient::NextViewId() {
    int32_t base = local_->actorNumber() * kViewIdsPerActor;
    for (int tries = 0; tries < kViewIdsPerActor - 1; ++tries) {
        int32_t id = base + nextViewSuffix_;
        // Cycles through 1 to kViewIdsPerActor - 1, leaving out 0. Were the constant 1000, actor 3
        // would use 3001 to 3999 and then start again at 3001.
        nextViewSuffix_ = nextViewSuffix_ % (kViewIdsPerActor - 1) + 1;
        auto it = views_.find(id);
        // An id is free only when no living view has it and no owner is recorded for it. If none
        // is left the result is 0, which means no id.
        if ((it == views_.end() || !it->second.get()) && !owners_.count(id)) return id;
    }
    Log::Error("varnet: actor {} has {} living views; no view id is free", local_->actorNumber(), kViewIdsPerActor - 1);
    return 0;
}

int32_t NetClient::ClaimSpawnId(NetView* view) {
    int32_t id = 0;
    // The creator allocates ids as its views register; everyone else takes the received ones in
    // the same order. Views must therefore wake in the same order on every client, or ids would
    // land on the wrong views.
    if (spawn_.allocate) {
        id = NextViewId();
        spawn_.ids.push_back(id);
    } else if (spawn_.next < spawn_.ids.size()) {
        id = spawn_.ids[spawn_.next++];
    } else {
        Log::Warning("varnet: the object has more views than its creator sent ids for; view '{}' stays local",
                     view->name());
    }
    view->creatorActor_ = spawn_.creator;
    view->group_ = spawn_.group;
    return id;
}

int32_t NetClient::LowestFreeSceneViewId() const {
    // Scene views share the range below kViewIdsPerActor. Those without a preset id are numbered
    // in registration order, so that order has to agree between clients.
    for (int32_t id = 1; id < kViewIdsPerActor; ++id) {
        auto it = views_.find(id);
        if (it == views_.end() || !it->second.get()) return id;
    }
    return 0;
}

void NetClient::RegisterView(NetView* view) {
    // During a spawn a view without an id claims one of the spawn's; outside a spawn it counts as
    // part of the scene.
    if (spawn_.active && view->viewId == 0) {
        view->viewId = ClaimSpawnId(view);
    } else if (view->viewId == 0) {
        view->viewId = LowestFreeSceneViewId();
    } else if (!spawn_.active && (view->viewId < 0 || view->viewId >= kViewIdsPerActor)) {
        Log::Warning("varnet: scene view '{}' has id {}; scene views use 1..{} (higher ids belong to players)",
                     view->name(), view->viewId, kViewIdsPerActor - 1);
    }
    view->client_ = this;
    // Without an id the view knows its client but isn't entered in the map, so it can't be found
    // by remote calls.
    if (view->viewId == 0) return;
    auto it = views_.find(view->viewId);
    if (it != views_.end() && it->second.get() && it->second.get() != view)
        Log::Warning("varnet: view id {} is used by '{}' and '{}'; calls reach the first", view->viewId,
                     it->second->name(), view->name());
    else
        views_[view->viewId] = Ref<NetView>(view);
    view->registered_ = true;
}

void NetClient::UnregisterView(NetView* view) {
    auto it = views_.find(view->viewId);
    // The entry is removed only if it is this view's own or already dead: a view that lost out
    // over a duplicate id must not unregister the first one.
    if (it != views_.end() && (!it->second.get() || it->second.get() == view)) views_.erase(it);
    view->registered_ = false;
}

NetView* NetClient::FindView(int32_t viewId) const {
    auto it = views_.find(viewId);
    return it == views_.end() ? nullptr : it->second.get();
}

int32_t NetClient::OwnerOf(int32_t viewId) const {
    auto it = owners_.find(viewId);
    // An owner is recorded explicitly only when needed. Otherwise the id tells it: a player's view
    // belongs to its creator, and a scene view's id divides to 0, the room.
    return it != owners_.end() ? it->second : viewId / kViewIdsPerActor;
}

GameObject* NetClient::SpawnLocal(const InstantiateData& data, int32_t owner, int32_t creator) {
    spawn_ = Spawn{};
    // While this is set, views that register during the instantiation below take their ids from
    // spawn_.
    spawn_.active = true;
    spawn_.allocate = creator == local_->actorNumber() && data.viewIds.empty();
    spawn_.ids = data.viewIds;
    spawn_.creator = creator;
    spawn_.group = data.group;
    // Recorded before the object exists, so code that runs as it wakes already sees the right
    // owner.
    for (int32_t id : data.viewIds) owners_[id] = owner;
    GameObject* root = ctx().Instantiate(data.templateName, data.position, data.rotation);
    if (root) {
        // Views that did not wake (an inactive part of the template) still take their ids now.
        for (NetView* v : root->GetComponentsInChildren<NetView>(true))
            if (!v->registered_) {
                if (v->viewId == 0) v->viewId = ClaimSpawnId(v);
                RegisterView(v);
            }
    }
    if (!spawn_.allocate && spawn_.next != spawn_.ids.size())
        Log::Warning("varnet: '{}' from actor {} has {} views here but {} ids were sent; its template differs",
                     data.templateName, creator, spawn_.next, spawn_.ids.size());
    // Only the flag is cleared; the callers still read the allocated ids from spawn_.ids after the
    // return.
    spawn_.active = false;
    return root;
}

GameObject* NetClient::Instantiate(const std::string& templateName, const Vector3& position, const Quaternion& rotation,
                                   uint8_t group) {
    if (!RequireRoom("Instantiate")) return nullptr;
    if (!TemplateRegistry::Has(templateName) || templateName.size() > kMaxName) {
        Log::Warning("varnet: Instantiate: no object template named '{}'", templateName);
        return nullptr;
    }
    InstantiateData data{templateName, position, rotation, group, false, {}};
    // Spawned here first, because the ids to send are allocated as the object's views register.
    GameObject* root = SpawnLocal(data, local_->actorNumber(), local_->actorNumber());
    data.viewIds = spawn_.ids;
    for (int32_t id : data.viewIds) owners_[id] = local_->actorNumber();
    if (data.viewIds.empty())
        Log::Warning("varnet: template '{}' has no NetView; other clients get it but cannot address it", templateName);
    Send(InstantiateCall{data});
    return root;
}

GameObject* NetClient::InstantiateRoomObject(const std::string& templateName, const Vector3& position,
                                             const Quaternion& rotation, uint8_t group) {
    if (!RequireRoom("InstantiateRoomObject")) return nullptr;
    if (!isMasterClient()) {
        Log::Warning("varnet: InstantiateRoomObject '{}' is for the master client only", templateName);
        return nullptr;
    }
    if (!TemplateRegistry::Has(templateName) || templateName.size() > kMaxName) {
        Log::Warning("varnet: InstantiateRoomObject: no object template named '{}'", templateName);
        return nullptr;
    }
    InstantiateData data{templateName, position, rotation, group, true, {}};
    GameObject* root = SpawnLocal(data, 0, local_->actorNumber());
    data.viewIds = spawn_.ids;
    // The ids come from the master's own range, so without this entry OwnerOf would name the
    // master as a player rather than the room.
    for (int32_t id : data.viewIds) owners_[id] = 0;
    Send(InstantiateCall{data});
    return root;
}

bool NetClient::Destroy(GameObject* object) {
    if (!object) return false;
    NetView* view = object->GetComponent<NetView>();
    // Falls back to the first view below the object. Whichever is found, the whole tree up to its
    // root is destroyed.
    if (!view) view = object->GetComponentInChildren<NetView>(true);
    if (!view) {
        Log::Warning("varnet: Destroy: '{}' has no NetView", object->name());
        return false;
    }
    return Destroy(view);
}

bool NetClient::Destroy(NetView* view) {
    if (!view || !RequireRoom("Destroy")) return false;
    if (!view->isMine() && !isMasterClient()) {
        Log::Warning("varnet: Destroy of view {} ('{}') by actor {}, who neither controls it nor is master", view->viewId,
                     view->name(), local_->actorNumber());
        return false;
    }
    GameObject* root = view->gameObject()->transform()->root()->gameObject();
    int32_t id = view->viewId;
    for (NetView* v : root->GetComponentsInChildren<NetView>(true)) owners_.erase(v->viewId);
    // Other clients are told by view id, and the local tree goes at once without waiting for an
    // answer. The id was read before the destruction.
    Send(DestroyCall{id});
    ctx().Destroy(root);
    return true;
}

bool NetClient::ClearBufferedRpcs(NetView* view) {
    if (!view || !RequireRoom("ClearBufferedRpcs")) return false;
    if (!view->isMine() && !isMasterClient()) {
        Log::Warning("varnet: ClearBufferedRpcs of view {} needs its controller or the master client", view->viewId);
        return false;
    }
    Send(ClearRpcs{view->viewId});
    return true;
}

bool NetClient::TransferOwnership(NetView* view, NetPlayer* newOwner) {
    if (!view || !RequireRoom("TransferOwnership")) return false;
    if (newOwner && (newOwner->hasLeft() || FindPlayer(newOwner->actorNumber()) != newOwner)) {
        Log::Warning("varnet: TransferOwnership of view {} to a player who is not in the room", view->viewId);
        return false;
    }
    // Read before the new owner is written, as the callback reports who had it before. A null
    // newOwner hands the view to the room, recorded as 0.
    int32_t previous = OwnerOf(view->viewId);
    int32_t owner = newOwner ? newOwner->actorNumber() : 0;
    owners_[view->viewId] = owner;
    Send(wire::TransferOwnership{view->viewId, owner});
    NetPlayer* prev = FindPlayer(previous);
    Notify([&](NetCallbacks& c) { c.OnOwnershipTransferred(view, prev); });
    return true;
}

bool NetClient::SendRpc(NetView* view, std::string_view method, RpcTarget target, std::vector<Value> args) {
    if (!RequireRoom("RPC")) return false;
    if (view->viewId == 0) {
        Log::Warning("RPC '{}' on '{}': the view has no id", method, view->name());
        return false;
    }
    const NamedMethod* found = nullptr;
    // The first living component that exposes the name decides the expected parameters.
    for (auto& c : view->gameObject()->components())
        if (c->alive())
            if ((found = c->FindMethod(method))) break;
    if (!found) {
        Log::Warning("RPC '{}' on '{}': no component there exposes it; nothing sent", method, view->name());
        return false;
    }
    // Count and types must match exactly, with no conversion: an integer passed for a float
    // parameter is refused here, before anything is sent.
    bool match = found->params.size() == args.size();
    for (size_t i = 0; match && i < args.size(); ++i) match = found->params[i] == args[i].type();
    if (!match) {
        std::string want, got;
        for (auto t : found->params) want += std::string(want.empty() ? "" : ", ") + ValueTypeName(t);
        for (auto& a : args) got += std::string(got.empty() ? "" : ", ") + ValueTypeName(a.type());
        Log::Warning("RPC '{}' on '{}' takes ({}) but was given ({}); nothing sent", method, view->name(), want, got);
        return false;
    }
    std::string why;
    if (!FitsName(std::string(method)) || !FitsWire(args, &why) ||
        !FitsRelayed(RpcEvent{0, 0, view->viewId, std::string(method), args}, &why)) {
        Log::Warning("RPC '{}' on '{}': {}; nothing sent", method, view->name(), why.empty() ? "name too long" : why);
        return false;
    }
    // Sent before it runs here: whatever the call sends in turn (a destroy, another call) must
    // reach the others after it, not ahead of it.
    const bool runHere = target == RpcTarget::All || target == RpcTarget::AllBuffered;
    std::vector<Value> local;
    // Copied because the arguments are moved into the outgoing message on the next line.
    if (runHere) local = args;
    // The target is converted by its number, so RpcTarget and WireTarget must keep their values
    // aligned.
    Send(RpcCall{view->viewId, WireTarget(uint8_t(target)), std::string(method), std::move(args)});
    if (runHere) {
        RpcInfo info{local_.get(), local_->actorNumber(), ServerTimestamp()};
        view->DispatchCall(method, local, info);
    }
    return true;
}

void NetClient::SendStreams() {
    if (serializationRate <= 0) return;
    double interval = 1.0 / serializationRate;
    streamAccumulator_ += ctx().time().delta();
    if (streamAccumulator_ < interval) return;
    // At 10 sends a second the interval is 0.1 s. After a frame of 0.35 s, one update goes out and
    // 0.1 of the remaining 0.25 s is carried over.
    streamAccumulator_ = std::min(streamAccumulator_ - interval, interval);  // a long frame sends once, not in a burst
    StreamData msg{uint16_t(uint32_t(ServerTimestamp())), {}};
    size_t bytes = 0;
    for (auto& [id, ref] : views_) {
        NetView* v = ref.get();
        if (!v || !v->isMine()) continue;
        NetStream stream;
        RpcInfo info{local_.get(), local_->actorNumber(), ServerTimestamp()};
        // A view may decline to write, and then takes no room in the message.
        if (!v->WriteStream(stream, info)) continue;
        if (stream.bytes().size() > kMaxBlob) {
            Log::Warning("varnet: view {} wrote {} stream bytes (limit {}); not sent", id, stream.bytes().size(), kMaxBlob);
            continue;
        }
        // Splits the streams so that a message stays near one batch: 64 bytes are kept back for
        // its header, and 8 are counted per entry besides the data. The parts share one timestamp.
        if (msg.entries.size() == kMaxStreamEntries || bytes + stream.bytes().size() > kBatchTarget - 64) {
            Send(msg, Channel::Unreliable);
            msg.entries.clear();
            bytes = 0;
        }
        bytes += stream.bytes().size() + 8;
        msg.entries.push_back({id, stream.bytes()});
    }
    if (!msg.entries.empty()) Send(msg, Channel::Unreliable);
}

// --- notifications ---------------------------------------------------------------------------------------------

void NetClient::AddCallbackTarget(NetCallbacks* target) {
    // A listener is entered once, however often it is added. The pointer isn't owned, so it must
    // be removed before the listener dies.
    if (target && std::find(listeners_.begin(), listeners_.end(), target) == listeners_.end()) listeners_.push_back(target);
}

void NetClient::RemoveCallbackTarget(NetCallbacks* target) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), target), listeners_.end());
}

void NetClient::Notify(const std::function<void(NetCallbacks&)>& f, const char* byName, std::vector<Value> byNameArgs) {
    // Targets are collected before the first call, because a handler may create or destroy
    // objects. The references turn null for a component destroyed in the meantime, which is then
    // skipped.
    std::vector<Ref<Component>> virtualTargets, namedTargets;
    for (GameObject* g : ctx().AllObjects()) {
        if (!g->activeInHierarchy()) continue;
        for (auto& c : g->components()) {
            if (!c->alive() || !c->enabled()) continue;
            // A component that derives from NetCallbacks is called through the interface alone, so
            // it doesn't hear the same event twice. Without a byName the second group stays empty.
            if (dynamic_cast<NetCallbacks*>(c.get())) virtualTargets.emplace_back(c.get());
            else if (byName && c->FindMethod(byName)) namedTargets.emplace_back(c.get());
        }
    }
    // Iterates over a copy and checks the live list each time, so a listener removed by an earlier
    // handler is not called any more.
    auto listeners = listeners_;
    for (NetCallbacks* l : listeners)
        if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) f(*l);
    for (auto& ref : virtualTargets)
        if (Component* c = ref.get()) f(*dynamic_cast<NetCallbacks*>(c));
    for (auto& ref : namedTargets)
        if (Component* c = ref.get()) c->CallMethod(byName, byNameArgs);
}

}  // namespace ft

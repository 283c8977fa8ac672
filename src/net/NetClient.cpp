// NetClient.cpp -- the client's life: connecting, refusal and state, callbacks notified.
#include "net/NetClient.h"

#include <algorithm>
#include <chrono>

#include "engine/core/Log.h"
#include "net/UdpClientTransport.h"

namespace ft {

using namespace ft::wire;

namespace {

// Milliseconds from an arbitrary starting point: only differences between two readings mean
// anything, and setting the system's wall clock does not move them.
uint64_t SteadyMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch()).count());
}

}  // namespace

NetClient::NetClient() : local_(std::make_unique<NetPlayer>(this, 0, "", true)) {
    // The lambda reads knownServicesFile_ when a connection is made, not here, so a path set after
    // construction still counts for the next Connect.
    factory_ = [this](const ServiceAddress& a, std::string* error) {
        return CreateUdpClientTransport(a, error, 10000, knownServicesFile_);
    };
    clock_ = SteadyMs;
}

NetClient::~NetClient() {
    // A view that is still alive would be left with a dangling client pointer, so each is
    // detached; a ref whose view is gone yields null and is skipped.
    for (auto& [id, ref] : views_)
        if (NetView* v = ref.get()) v->client_ = nullptr, v->registered_ = false;
    // A game that closes leaves its room; only a lost connection keeps the seat.
    if (transport_ && transportUp_ && inRoom() && !reconnect_.active) {
        Send(wire::LeaveRoom{});
        // Must come before ResetTransport, which clears the outgoing buffers and would drop the
        // LeaveRoom with them.
        Flush();
    }
    ResetTransport();
}

NetClient* NetClient::Current() {
    Context* c = Context::currentOrNull();
    return c ? c->TryGet<NetClient>() : nullptr;
}

Context& NetClient::ctx() {
    // Binds to whichever context is current at the first call and keeps it from then on, even when
    // another becomes current later.
    if (!context_) context_ = &Context::current();
    return *context_;
}

uint64_t NetClient::NowMs() const { return clock_(); }

// --- connection ----------------------------------------------------------------------------------

bool NetClient::NetworkChanged() {
    if (!transport_) return false;
    std::string error;
    if (!transport_->Rebind(&error)) {
        // A transport that gives no reason makes this return false without a log line.
        if (!error.empty()) Log::Warning("varnet: after a network change: {}", error);
        return false;
    }
    Log::Info("varnet: the network changed; the connection carries on from a new socket");
    return true;
}

bool NetClient::ConnectUsingSettings(const std::string& gameVersion) { return Connect(address_, gameVersion); }

bool NetClient::Connect(const ServiceAddress& address, const std::string& gameVersion) {
    if (state_ != ClientState::Initial && state_ != ClientState::Disconnected && state_ != ClientState::Disconnecting)
        Log::Info("varnet: reconnecting; the connection to {} is dropped first", address_.ToString());
    // Leaving counts as in the room: the service has not confirmed yet, so OnLeftRoom is still
    // owed.
    bool wasInRoom = state_ == ClientState::InRoom || state_ == ClientState::Leaving;
    ResetTransport();
    redirect_ = {};
    if (wasInRoom) {
        ResetRoom();
        Notify([](NetCallbacks& c) { c.OnLeftRoom(); }, "OnLeftRoom");
    }
    // Checked after the old connection is dropped, so a bad version also ends in Disconnected. The
    // limit counts bytes, not characters: an "é" in UTF-8 uses two.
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
    // True means only that a transport exists; whether the service answers shows later, through
    // polling.
    EnterState(ClientState::Connecting);
    return true;
}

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
    // Sends the LeaveRoom queued above while the transport is still open; after its Disconnect it
    // would be too late.
    Flush();
    if (transport_) {
        transport_->Disconnect();
        transport_->Flush();
    }
    queue_.clear();
    redirect_ = {};
    // The transport object is kept, unlike in ResetTransport, and OnDisconnected is not raised
    // here.
    EnterState(ClientState::Disconnecting);
}

// Drops what belongs to one connection and works without a transport too. It leaves state_, the
// room and redirect_ alone, so callers settle those themselves. Pending barriers are discarded
// without running.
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
    // Clock samples describe one service's clock, so the next connection has to measure afresh; a
    // best round trip of -1 means none is known.
    samples_.clear();
    clockKnown_ = false;
    bestRttMs_ = -1;
    syncPingsLeft_ = 0;
    joinPending_ = false;
    pendingLevel_.clear();
    roomList_.clear();
}

void NetClient::Refused(std::string reason) {
    // An empty failure means the hop to the other node is what broke, so the client goes back to
    // the origin. Once failure is set it is already on that way back, and a second refusal falls
    // through and ends the connection instead of looping.
    if (redirect_.active && redirect_.failure.empty()) return ReturnFromRedirect(std::move(reason));
    redirect_ = {};
    if (state_ == ClientState::InRoom || state_ == ClientState::Leaving) {
        ResetRoom();
        Notify([](NetCallbacks& c) { c.OnLeftRoom(); }, "OnLeftRoom");
    }
    ResetTransport();
    lastError_ = reason;
    EnterState(ClientState::Disconnected);
    Log::Info("varnet: disconnected: {}", reason);
    // Comes last, with the state and lastError_ settled, so a callback that calls Connect is not
    // undone by later steps here.
    Notify([&](NetCallbacks& c) { c.OnDisconnected(reason); });
}

void NetClient::EnterState(ClientState s) {
    if (s == state_) return;
    Log::Debug("varnet: {} -> {}", ClientStateName(state_), ClientStateName(s));
    state_ = s;
}

bool NetClient::isConnected() const {
    switch (state_) {
        case ClientState::Connected: case ClientState::JoiningLobby: case ClientState::InLobby:
        case ClientState::Joining: case ClientState::InRoom: case ClientState::Leaving: return true;
        default: return false;
    }
}

bool NetClient::isConnectedAndReady() const {
    return state_ == ClientState::Connected || state_ == ClientState::InLobby || state_ == ClientState::InRoom;
}

// --- notifications ---------------------------------------------------------------------------------------------

void NetClient::AddCallbackTarget(NetCallbacks* target) {
    // Null and repeated targets are ignored, so a listener added twice is called once per
    // notification and one removal is enough.
    if (target && std::find(listeners_.begin(), listeners_.end(), target) == listeners_.end()) listeners_.push_back(target);
}

void NetClient::RemoveCallbackTarget(NetCallbacks* target) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), target), listeners_.end());
}

void NetClient::Notify(const std::function<void(NetCallbacks&)>& f, const char* byName, std::vector<Value> byNameArgs) {
    // Targets are gathered first and called afterwards, because a callback may create or destroy
    // objects and upset the walk. The refs turn null for components destroyed meanwhile; one
    // merely disabled meanwhile is still called.
    std::vector<Ref<Component>> virtualTargets, namedTargets;
    for (GameObject* g : ctx().AllObjects()) {
        if (!g->activeInHierarchy()) continue;
        for (auto& c : g->components()) {
            if (!c->alive() || !c->enabled()) continue;
            // The else keeps a component that implements NetCallbacks from also being called by
            // name.
            if (dynamic_cast<NetCallbacks*>(c.get())) virtualTargets.emplace_back(c.get());
            else if (byName && c->FindMethod(byName)) namedTargets.emplace_back(c.get());
        }
    }
    // Iterates over a copy but checks the live list before each call: if A's callback removes B, B
    // is still in the copy yet is skipped. A listener added during the round waits for the next
    // notification.
    auto listeners = listeners_;
    for (NetCallbacks* l : listeners)
        if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) f(*l);
    for (auto& ref : virtualTargets)
        if (Component* c = ref.get()) f(*dynamic_cast<NetCallbacks*>(c));
    for (auto& ref : namedTargets)
        if (Component* c = ref.get()) c->CallMethod(byName, byNameArgs);
}

}  // namespace ft

// NetClientFrame.cpp -- the frame hooks: the transport polled, messages handled in order, output flushed.
#include "net/NetClient.h"

#include "engine/core/Log.h"
#include "net/wire/WireLimits.h"

namespace ft {

namespace {
bool IsRoomWrite(const wire::Message& m) {
    return std::visit(
        [](const auto& msg) {
            using T = std::decay_t<decltype(msg)>;
            return std::is_same_v<T, wire::RpcCall> || std::is_same_v<T, wire::StreamData> ||
                   std::is_same_v<T, wire::SetProperties> || std::is_same_v<T, wire::AddProperty> ||
                   std::is_same_v<T, wire::InstantiateCall> || std::is_same_v<T, wire::DestroyCall> ||
                   std::is_same_v<T, wire::TransferOwnership> || std::is_same_v<T, wire::ClearRpcs> ||
                   std::is_same_v<T, wire::LoadScene> || std::is_same_v<T, wire::SetRoomFlags> ||
                   std::is_same_v<T, wire::SetMasterClient> || std::is_same_v<T, wire::DeclareWriteRules>;
        },
        m);
}
}  // namespace

using namespace ft::wire;

// --- frame hooks ---------------------------------------------------------------------------------------

void NetClient::NetworkDispatch() {
    // The frame loop runs with the owning context current: that is the one to bind.
    context_ = &Context::current();
    if (reconnect_.active) TryReconnect();
    if (state_ == ClientState::Disconnecting) {
        ResetTransport();
        EnterState(ClientState::Disconnected);
        lastError_ = "disconnected by this client";
        Notify([](NetCallbacks& c) { c.OnDisconnected("disconnected by this client"); });
    }
    PollTransport();
    HandleItems();
    if (redirect_.active && redirect_.failure.empty() && !clockKnown_ && NowMs() >= redirect_.deadlineMs)
        ReturnFromRedirect("the node holding the room did not answer");
    if (transport_ && clockKnown_ && !reconnect_.active) {
        if (syncPingsLeft_ > 0) SyncClockNow();
        else if (NowMs() >= nextPingMs_) SendPing();
    }
}

void NetClient::PostLateUpdate() {
    context_ = &Context::current();
    if (!transport_) return;
    if (inRoom()) SendStreams();
    Flush();
}

void NetClient::PollTransport() {
    if (!transport_) return;
    bool lost = false;
    std::string transportReason;
    transport_->Poll([&](const TransportEvent& ev) {
        switch (ev.kind) {
            case TransportEvent::Kind::Connected:
                transportUp_ = true;
                Send(Hello{kHelloMagic, kProtocolVersion, gameVersion_, local_->nickName()});
                Flush();
                break;
            case TransportEvent::Kind::Received: OnDatagram(ev.data); break;
            case TransportEvent::Kind::Disconnected:
                lost = true;
                transportReason = std::string(ev.reason);
                break;
        }
    });
    if (lost) {
        // Whatever the service said before closing (a Refused reason) is handled first.
        std::string reason = !transportReason.empty() ? transportReason
                             : transportUp_           ? "the connection to the service was lost"
                                                      : "cannot reach the service at " + address_.ToString();
        transportUp_ = false;
        queue_.push_back(Deferred([this, reason] {
            if (state_ == ClientState::Disconnected) return;
            std::string why = refusedReason_.empty() ? reason : refusedReason_;
            // A service that is stopping keeps no seat: coming back would only fail for the window.
            if (refusedReason_ == kShuttingDownReason) {
                if (reconnect_.active) return GiveUpReconnect(why);
                return Refused(why);
            }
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
    for (auto& m : scratch_) {
        if (auto* probe = std::get_if<Probe>(&m)) {
            // Answered on arrival, never after a held scene load: the service times this.
            Send(ProbeEcho{probe->serviceTimeMs});
            continue;
        }
        if (auto* pong = std::get_if<Pong>(&m)) {
            // A barrier runs after everything queued before its pong, in order.
            if (!barriers_.empty() && barriers_.front().first == pong->clientTimeMs) {
                queue_.push_back(Deferred(std::move(barriers_.front().second)));
                barriers_.pop_front();
            }
            // Clock samples are taken on arrival, never after a held scene load.
            uint32_t now = uint32_t(NowMs());
            uint32_t rtt = now - pong->clientTimeMs;
            if (rtt > 60000) continue;
            // The service stamps a pong when it leaves, but a ping may wait for its tick before
            // it is read: only the way back is free of that wait. So the clock is the pong that
            // came back quickest (the largest stamp minus arrival) plus half the best round trip.
            samples_.push_back({rtt, pong->serverTimeMs - now});
            if (samples_.size() > 8) samples_.pop_front();
            Sample best = samples_.front();
            uint32_t bestRtt = best.rtt;
            for (const Sample& x : samples_) {
                if (int32_t(x.offset - best.offset) > 0) best = x;
                bestRtt = std::min(bestRtt, x.rtt);
            }
            clockOffset_ = best.offset + bestRtt / 2;
            bestRttMs_ = int(bestRtt);
            continue;
        }
        queue_.push_back(std::move(m));
    }
}

void NetClient::HandleItems() {
    while (!queue_.empty() && !ctx().isLoadingScene()) {
        Item item = std::move(queue_.front());
        queue_.pop_front();
        if (auto* d = std::get_if<Deferred>(&item)) (*d)();
        else Handle(std::get<Message>(item));
    }
}

void NetClient::Handle(Message& m) {
    std::visit(
        [&](auto& msg) {
            if constexpr (requires { this->On(msg); }) On(msg);
            else Log::Warning("varnet: the service sent {}, which a client does not expect; ignored", MessageName(m));
        },
        m);
}

void NetClient::Send(const Message& m, Channel ch) {
    if (!transport_) return;
    if (spectating_ && IsRoomWrite(m)) {
        // The service would refuse it; a watcher's game runs as if it had been sent.
        if (!spectatorWriteLogged_) Log::Debug("varnet: watching: {} is not sent", MessageName(m));
        spectatorWriteLogged_ = true;
        return;
    }
    // Until the service has the seat back, only the handshake and the rejoin itself may go.
    if (reconnect_.active && !reconnect_.replaying && !std::holds_alternative<Hello>(m) &&
        !std::holds_alternative<wire::RejoinRoom>(m))
        return;
    auto& out = out_[size_t(ch)];
    size_t before = out.size();
    EncodeMessage(m, out);
    if (before > 0 && out.size() > kBatchTarget) {
        // Cut the batch before this message.
        std::vector<uint8_t> tail(out.begin() + std::ptrdiff_t(before), out.end());
        out.resize(before);
        if (transportUp_) transport_->Send(uint8_t(ch), out);
        out = std::move(tail);
    }
}

void NetClient::Flush() {
    if (!transport_ || !transportUp_) return;
    for (uint8_t ch = 0; ch < 2; ++ch) {
        if (out_[ch].empty()) continue;
        transport_->Send(ch, out_[ch]);
        out_[ch].clear();
    }
    transport_->Flush();
}

}  // namespace ft

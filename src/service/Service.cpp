// Service.cpp -- the room relay's loop: peers arriving and leaving, admission, dispatch, liveness.
#include "service/Service.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "engine/core/Log.h"
#include "net/wire/CallSplice.h"
#include "net/wire/SecureRandom.h"
#include "net/wire/WireLimits.h"
#include "service/Cluster.h"
#include "service/RoomRecorder.h"
#include "service/ServiceState.h"

namespace ft::service {

using namespace ft::wire;

namespace {
// Runs the relay's tick on one thread. Step takes transport events, which add, feed or remove
// peers, then does the timed work and sends held output once it falls due. OnReceived splits a
// datagram into messages: calls go straight to RelayCall, the rest are decoded and pass through
// Dispatch to a Handle overload. A peer must say Hello before other messages are accepted, and one
// marked closing is read no further. The handlers share nowMs_, refreshed for each event and again
// after the poll, so time stands still within a handler.
uint64_t SteadyMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch()).count());
}
// Counts only the calling thread, and time asleep adds nothing, so the growth over wall time is
// the loop's load: 0.02 s more in a 100 ms window is a share of 0.2.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
}  // namespace

// A nonzero randomSeed makes the generator's sequence repeatable; 0 draws a seed from
// SecureRandom64. The tick length is passed to the flush policy as its longest delay.
Service::Service(std::unique_ptr<ServerTransport> transport, ServiceConfig config, Clock clock, CpuClock cpu, Sleeper sleep)
    : transport_(std::move(transport)), config_(config), clock_(clock ? std::move(clock) : Clock(SteadyMs)),
      rng_(config.randomSeed ? config.randomSeed : wire::SecureRandom64()),
      cpu_(cpu ? std::move(cpu) : CpuClock(ThreadCpuSeconds)),
      sleep_(sleep ? std::move(sleep) : Sleeper([](uint64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); })),
      flushPolicy_(config.tickMs, config.flushCpuShare) {
    // Server time counts from startMs_, and the periodic timers start from now rather than 0,
    // which would make them all due on the first step.
    startMs_ = nowMs_ = clock_();
    lastStatsMs_ = lastLobbyPushMs_ = lastTimeoutCheckMs_ = nowMs_;
    flushPolicy_.Start(nowMs_, cpu_());
}

Service::~Service() = default;

void Service::AttachDirectory(std::unique_ptr<Cluster> directory) { directory_ = std::move(directory); }

// The cast keeps the low 32 bits, so the value wraps after about 49.7 days.
uint32_t Service::serverTimeMs() const { return uint32_t(nowMs_ - startMs_) + config_.clockOffsetMs; }

void Service::Step(int waitMs) {
    if (!dirtyPeers_.empty() && waitMs > 0) {
        // Output is held: arrivals must not end this wait, or every datagram would cost a pass
        // over all peers; they queue in the socket for a slice at most, then are read.
        uint64_t due = NextFlushDueMs(), now = clock_();
        // With output due in 7 ms and waitMs 5 this sleeps 2 ms, the read slice. The wait is then
        // spent, so the poll below gets 0 and only collects what has arrived.
        if (due > now) sleep_(std::min({due - now, uint64_t(waitMs), kHeldReadSliceMs}));
        waitMs = 0;
    }
    transport_->Poll(waitMs, [this](const TransportEvent& ev) {
        nowMs_ = clock_();
        switch (ev.kind) {
            case TransportEvent::Kind::Connected: OnConnected(ev.peer); break;
            case TransportEvent::Kind::Received: OnReceived(ev.peer, ev.channel, ev.data); break;
            case TransportEvent::Kind::Disconnected: OnDisconnected(ev.peer, ev.graceful); break;
        }
    });
    // Read again because a poll without events leaves nowMs_ at the previous step's time, and the
    // timers below would lag.
    nowMs_ = clock_();
    CheckTimeouts();
    if (directory_) TickDirectory();
    if (draining_) TickDrain();
    PushLobbies();
    if (flushPolicy_.WindowDue(nowMs_)) flushPolicy_.Observe(nowMs_, cpu_());
    if (!dirtyPeers_.empty()) {
        // Taking the minimum lets a delay that shrank meanwhile release the output sooner, while
        // one that grew cannot postpone what is already held.
        flushDueMs_ = std::min(flushDueMs_, DueAfterLastFlush());
        if (nowMs_ >= flushDueMs_) {
            FlushAll();
            lastFlushMs_ = nowMs_;
            flushedOnce_ = true;
        }
    }
    transport_->Flush();
    MaybeLogStats();
}

void Service::Shutdown(const std::string& reason) {
    // Recordings are ended first, so each one closes with the shutdown reason as its End record.
    for (Room* r : roomOrder_)
        if (r->recording) r->recording->End(serverTimeMs(), reason);
    for (auto& [id, p] : peers_) {
        if (p->closing) continue;
        Send(*p, Refused{reason});
        // Output is normally held until a flush falls due, so the refusal is pushed out by hand
        // before the connection is closed.
        FlushPeer(*p);
        transport_->Disconnect(id);
        p->closing = true;
    }
    transport_->Flush();
}

// --- transport events ----------------------------------------------------------------------------

void Service::OnConnected(uint32_t id) {
    auto p = std::make_unique<Peer>();
    p->id = id;
    // All stamps start at now: a zero would look like a long silence to CheckTimeouts and like a
    // long refill period to the token buckets.
    p->lastReceiveMs = p->lastRefillMs = p->dropWindowStartMs = p->connectedMs = p->lastRelayRefillMs =
        p->createRefillMs = nowMs_;
    p->messageTokens = config_.messageBurst;
    p->byteTokens = config_.byteBurst;
    p->relayTokens = config_.relayByteBurst;
    peers_[id] = std::move(p);
    ++stats_.connections;
    uint64_t held = 0;
    if (connectLog_.Allow(nowMs_, &held))
        Log::Debug("varnet: peer {} connected ({} clients){}", id, peers_.size(),
                   held ? fmt::format("; {} connects not logged before this", held) : std::string());
}

// A client that closes on purpose has left; only a lost connection keeps the seat.
void Service::OnDisconnected(uint32_t id, bool graceful) { RemovePeer(id, graceful); }

void Service::RemovePeer(uint32_t id, bool graceful) {
    auto it = peers_.find(id);
    if (it == peers_.end()) return;
    Peer& p = *it->second;
    // A peer already closing was counted when it was kicked, so its disconnect is not counted as a
    // second loss.
    if (!graceful && !p.closing) {
        // The transport gave up on it (its own timeout: nothing heard or acknowledged for seconds).
        ++stats_.timedOut;
        Log::Info("varnet: peer {} ('{}') lost its connection", id, p.nickName);
    }
    StopWatching(p);
    if (graceful) LeaveCurrentRoom(p);
    else KeepSeat(p);
    // dirtyPeers_ holds raw pointers, so the entry must go before the erase below frees the peer.
    if (p.dirty) dirtyPeers_.erase(std::remove(dirtyPeers_.begin(), dirtyPeers_.end(), &p), dirtyPeers_.end());
    peers_.erase(it);
}

void Service::OnReceived(uint32_t id, uint8_t channel, std::span<const uint8_t> data) {
    auto it = peers_.find(id);
    if (it == peers_.end() || it->second->closing) return;
    Peer& p = *it->second;
    // Set before the size check, so even a dropped oversized datagram shows that the peer is
    // alive.
    p.lastReceiveMs = nowMs_;
    ++stats_.datagramsIn;
    stats_.bytesIn += data.size();
    if (data.size() > kMaxDatagram) {
        ++stats_.oversize;
        Log::Warning("varnet: peer {} sent a {} byte datagram (limit {}); dropped", id, data.size(), kMaxDatagram);
        return;
    }
    // Bytes are charged per datagram, so one huge batch cannot slip past the message bucket.
    double dt = double(nowMs_ - p.lastRefillMs) * 1e-3;
    p.lastRefillMs = nowMs_;
    p.messageTokens = std::min(config_.messageBurst, p.messageTokens + dt * config_.messagesPerSecond);
    p.byteTokens = std::min(config_.byteBurst, p.byteTokens + dt * config_.bytesPerSecond);
    // There is no floor, so the bucket can go negative and later refills pay the debt first: 1000
    // tokens less 1200 bytes leaves -200, which takes 20 ms to clear at 10000 bytes per second.
    p.byteTokens -= double(data.size());

    // Messages are handled as they decode; a malformed one ends the datagram (those before it
    // stand). Calls, the bulk of the traffic, are checked and relayed from their own bytes.
    WireError error = data.empty() ? WireError::Truncated : WireError::None;
    uint8_t badType = 0xFF;
    size_t decoded = 0;
    WireReader r(data);
    while (error == WireError::None && !r.atEnd() && !p.closing) {
        size_t start = data.size() - r.remaining();
        // Each message is a type byte, a variable-length size and the body. The type is noted
        // before parsing so that the log line at the end can name the message that failed.
        badType = data[start];
        r.U8();
        uint32_t len = r.VarU();
        if (r.ok() && len > kMaxMessage) r.Fail(WireError::TooLong);
        size_t bodyStart = data.size() - r.remaining();
        // Steps r over the body and fails if the datagram is shorter than the size claims. From
        // here r stands at the next message, so a `continue` below skips just this one.
        if (r.ok()) r.Sub(len);
        if (!r.ok()) {
            error = r.error();
            break;
        }
        if (badType == kRpcCallType) {
            RpcCallView call;
            error = PeekRpcCall(data.subspan(bodyStart, len), call);
            if (error != WireError::None) break;
            ++decoded;
            stats_.messagesIn++;
            if (!AdmitMessage(p)) continue;
            // Calls never reach Dispatch, so the hello and spectator checks are made here as well.
            if (!p.welcomed) {
                ++stats_.denied;
                Log::Warning("varnet: peer {} sent RpcCall before Hello; dropped", p.id);
                continue;
            }
            if (p.watching) {
                RefuseSpectatorWrite(p, RpcCall{});
                continue;
            }
            encodeScratch_.clear();
            // The event carries the actor and time the service knows, not values from the client.
            // It is built before RelayCall, whose arguments hold only the view and target.
            if (p.room) AppendRpcEvent(encodeScratch_, p.actor, serverTimeMs(), call);
            RelayCall(p, call.viewId, call.target);
            continue;
        }
        // Covers exactly one message, header included, so decoding cannot run into the next: start
        // 10, bodyStart 12 and len 5 give 7 bytes.
        WireReader frame(data.subspan(start, bodyStart + len - start));
        if (!DecodeMessage(frame, decodeScratch_)) {
            error = frame.error();
            break;
        }
        ++decoded;
        stats_.messagesIn++;
        if (!AdmitMessage(p)) continue;
        Dispatch(p, decodeScratch_);
    }
    if (error != WireError::None) {
        ++stats_.malformed;
        Log::Warning("varnet: peer {} sent a malformed {} on channel {} ({}); {} message(s) before it kept", id,
                     MessageNameOf(badType), channel, WireErrorName(error), decoded);
    }
}

void Service::Dispatch(Peer& p, Message& m) {
    if (!p.welcomed && !std::holds_alternative<Hello>(m)) {
        ++stats_.denied;
        Log::Warning("varnet: peer {} sent {} before Hello; dropped", p.id, MessageName(m));
        return;
    }
    if (RefuseSpectatorWrite(p, m)) return;
    if (p.lateUntilMs && RefuseLateArrival(p, m)) return;
    std::visit(
        [&](auto& msg) {
            using T = std::decay_t<decltype(msg)>;
            // Decided at compile time for each message type: one without a Handle overload takes
            // the else branch. Adding an overload is what makes a type acceptable from clients.
            if constexpr (requires { this->Handle(p, msg); }) {
                Handle(p, msg);
            } else {
                ++stats_.unexpected;
                Log::Warning("varnet: peer {} sent {}, which only the service sends; dropped", p.id,
                             MessageName(Message(std::in_place_type<T>)));
            }
        },
        m);
    // Tested again because the handler may have just set it: a Hello during a drain passes the
    // check above with lateUntilMs still 0 and arrives here with it set.
    if (p.lateUntilMs) AfterLateArrival(p, m);
}

// --- connection ------------------------------------------------------------------------------------

void Service::Handle(Peer& p, Hello& m) {
    if (p.welcomed) { ++stats_.unexpected; return; }
    // The magic comes before the version, since a version number from something that does not
    // speak this protocol means nothing.
    if (m.magic != kHelloMagic) {
        ++stats_.refused;
        ++stats_.refusedNotVarnet;
        if (refuseLog_.Allow(nowMs_)) Log::Info("varnet: refused peer {}: not a Varnet hello (magic {:#010x})", p.id, m.magic);
        Kick(p, "not a Varnet client: the hello carries the wrong magic number");
        return;
    }
    if (m.protocolVersion != kProtocolVersion) {
        ++stats_.refused;
        ++stats_.refusedProtocol;
        if (refuseLog_.Allow(nowMs_))
            Log::Info("varnet: refused peer {}: protocol {} (this service speaks {})", p.id, m.protocolVersion, kProtocolVersion);
        Kick(p, fmt::format("protocol version {} is not supported; this service speaks version {}",
                            m.protocolVersion, kProtocolVersion));
        return;
    }
    // While draining a connection is welcomed only for a rejoin: a player whose link dropped
    // during the last match takes his kept seat back; anybody else is closed on his next step.
    if (draining_) p.lateUntilMs = nowMs_ + kLateArrivalMs;
    size_t welcomed = 0;
    // Peers still before their Hello and those closing take no place, and p itself is not yet
    // welcomed. With maxClients 100, the hello that finds 99 others gets in and the next is
    // refused.
    for (auto& [id, q] : peers_) welcomed += q->welcomed && !q->closing;
    if (welcomed >= config_.maxClients) {
        ++stats_.refused;
        ++stats_.refusedFull;
        if (refuseLog_.Allow(nowMs_))
            Log::Info("varnet: refused peer {}: the service holds its maximum of {} clients", p.id, config_.maxClients);
        Kick(p, "the service is full; try again later");
        return;
    }
    p.welcomed = true;
    p.gameVersion = std::move(m.gameVersion);
    p.nickName = std::move(m.nickName);
    Send(p, Welcome{kProtocolVersion, serverTimeMs()});
    if (connectLog_.Allow(nowMs_)) Log::Debug("varnet: peer {} is '{}' (game {})", p.id, p.nickName, p.gameVersion);
}

void Service::Handle(Peer& p, Ping& m) {
    // Stamped with the time it leaves, not the time it came: a pong held with the output would
    // make the client's clock late by half the hold.
    uint64_t leaves = std::max(nowMs_, NextFlushDueMs());
    Send(p, Pong{m.clientTimeMs, uint32_t(leaves - startMs_) + config_.clockOffsetMs});
}

void Service::Handle(Peer& p, SetNickName& m) {
    p.nickName = m.nickName;
    // The room's member record keeps its own copy of the name, so both are updated; the sender is
    // left out of the broadcast.
    if (Member* self = MemberOf(p)) self->nickName = m.nickName;
    if (p.room) Broadcast(*p.room, NickNameChanged{p.actor, p.nickName}, p.actor);
}

// --- periodic work -------------------------------------------------------------------------------------

void Service::CheckTimeouts() {
    if (nowMs_ - lastTimeoutCheckMs_ < 100) return;
    lastTimeoutCheckMs_ = nowMs_;
    for (auto& [id, p] : peers_) {
        if (p->closing) continue;
        // Measured from the connect, not the last datagram, so a peer cannot stretch the limit by
        // sending other things.
        if (!p->welcomed && nowMs_ - p->connectedMs > config_.helloTimeoutMs) {
            ++stats_.noHello;
            Log::Info("varnet: peer {} said no hello within {} ms; dropped", id, config_.helloTimeoutMs);
            // Kick runs while peers_ is being iterated, here and in CheckSlowPeers, so it must not
            // erase the peer from the map.
            Kick(*p, "no hello in time");
            continue;
        }
        if (nowMs_ - p->lastReceiveMs <= config_.timeoutMs) continue;
        ++stats_.timedOut;
        Log::Info("varnet: peer {} ('{}') silent for {} ms; dropped", id, p->nickName, nowMs_ - p->lastReceiveMs);
        // Silence is treated like a lost connection: the last argument asks Kick to keep the seat,
        // which the other kicks here do not.
        Kick(*p, "timed out", true);
    }
    CheckSlowPeers();
    ExpireSeats();
    SendProbes();
}

void Service::CheckSlowPeers() {
    for (auto& [id, p] : peers_) {
        if (p->closing) continue;
        // Compares what the transport still holds for this one peer; a queue exactly at the limit
        // is allowed.
        size_t queued = transport_->QueuedBytes(id);
        if (queued <= config_.maxQueuedBytes) continue;
        ++stats_.slow;
        Log::Warning("varnet: peer {} ('{}') holds {} unacknowledged bytes (limit {}); disconnected as slow", id,
                     p->nickName, queued, config_.maxQueuedBytes);
        Kick(*p, "disconnected: not keeping up with the room's traffic");
    }
}

}  // namespace ft::service

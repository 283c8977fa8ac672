// ServiceDrain.cpp -- taking a service out of use without cutting a match short, and what an
// operator's tools read of it: readiness and the metrics page.
#include <algorithm>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "service/Cluster.h"
#include "service/ServiceState.h"

namespace ft::service {

using namespace ft::wire;

namespace {
// Shared by the kicks and the refused operations, so a late client reads the same text whichever
// way it is turned away.
constexpr const char* kDrainRefusal = "the service is shutting down; play on another";
}  // namespace

// Only the first call counts: a later one returns at once and cannot move the deadline. TickDrain
// carries the drain on from here.
void Service::BeginDrain(uint32_t seconds) {
    if (draining_) return;
    draining_ = true;
    nowMs_ = clock_();
    // Widened before multiplying, since from 4,294,968 seconds on the milliseconds no longer fit
    // in 32 bits.
    drainEndMs_ = nowMs_ + uint64_t(seconds) * 1000;
    if (directory_) {
        // Out of every lobby and placement now; the rooms here run on without it.
        Log::Info("varnet: draining: node '{}' leaves the directory", directory_->node());
        // The node name has to be logged before this. From here directory_ is null, which
        // readiness and MetricsText both test for.
        directory_.reset();
    }
    size_t running = 0;
    // Idle rooms are gathered first and closed after the loop, because kicking a room's last
    // member destroys it and the loop would be left on a dead room.
    std::vector<Room*> idle;
    for (Room* r : roomOrder_) {
        if (r->matchStarted) ++running;
        else idle.push_back(r);
    }
    Log::Info("varnet: draining: no new rooms or players; {} of {} rooms play on for at most {} s ({} clients)", running,
              rooms_.size(), seconds, peers_.size());
    for (Room* r : idle) CloseForDrain(*r, kShuttingDownReason);
    // Lobby clients have nothing to finish here; a room's spectators watch its match to the end.
    for (auto& [id, p] : peers_)
        if (!p->room && !p->watching && !p->closing) {
            ++stats_.drainClosed;
            // This runs while peers_ is being iterated, so Kick must leave the entry in the map;
            // the closing flag is what keeps a peer from being kicked and counted twice.
            Kick(*p, kShuttingDownReason);
        }
    // With no time to play on, everything ends here and no notice is sent.
    if (seconds == 0) return Shutdown();
    // The players of a running match hear it now, not when they are closed.
    const PropertyTable notice{{kClosingProperty, Value(int32_t(std::min<uint32_t>(seconds, INT32_MAX)))}};
    for (Room* r : roomOrder_) {
        // Only a new key needs a free entry. A room that already has this property can take the
        // new value even when its table is full.
        if (!r->props.Find(kClosingProperty) && r->props.size() >= kMaxTableEntries) {
            Log::Warning("varnet: draining: room '{}' has a full property table; its players are not told", r->name);
            continue;
        }
        // Stored in the room as well as broadcast, so the room's own table agrees with what its
        // players were told.
        r->props.Merge(notice);
        Broadcast(*r, PropertiesChanged{0, 0, notice}, 0);
    }
}

// Works from copied lists because the kicks can change the room's own lists and finally destroy
// it. For the same reason, the reason string must not belong to the room. Members without a
// connection have no peer and are passed over.
void Service::CloseForDrain(Room& r, const std::string& reason) {
    std::vector<Peer*> members;
    for (auto& m : r.members)
        if (m.peer && !m.peer->closing) members.push_back(m.peer);
    // Spectators first: the last member out destroys the room, and nothing of it is touched after.
    std::vector<Peer*> watchers;
    for (Peer* s : r.spectators)
        if (!s->closing) watchers.push_back(s);
    // Peers already closing were left out of both lists, so each client adds to this count once.
    stats_.drainClosed += members.size() + watchers.size();
    for (Peer* s : watchers) Kick(*s, reason);
    for (Peer* p : members) Kick(*p, reason);
}

// Closes rooms whose match has ended, then late arrivals whose time is up, then everything once
// the drain's deadline passes.
void Service::TickDrain() {
    for (const std::string& key : drainEnded_) {
        // Rooms are noted by key, not by pointer, because one may have emptied and gone before
        // this tick; its key then finds nothing and is skipped.
        auto it = rooms_.find(key);
        if (it == rooms_.end()) continue;
        Log::Info("varnet: draining: room '{}' ended its match; closing it", it->second->name);
        CloseForDrain(*it->second, "the service is shutting down: that was the last match here");
    }
    drainEnded_.clear();
    for (auto& [id, p] : peers_)
        if (p->lateUntilMs && nowMs_ >= p->lateUntilMs && !p->closing) {
            ++stats_.drainClosed;
            Kick(*p, kDrainRefusal);
        }
    if (nowMs_ >= drainEndMs_) {
        size_t open = 0;
        // Adds 1 for each peer not yet closing. A tick past the deadline that finds them all
        // closing gets 0, and so neither logs nor shuts down again.
        for (auto& [id, p] : peers_) open += !p->closing;
        if (open > 0) {
            Log::Info("varnet: draining: time is up; closing {} rooms and {} clients", rooms_.size(), open);
            stats_.drainClosed += open;
            Shutdown();
        }
    }
}

// True means the peer has been kicked and the message must not be handled. The list names what is
// let through, so a message type added later is refused unless it is put here.
bool Service::RefuseLateArrival(Peer& p, const Message& m) {
    // What a reconnecting client sends before and with its rejoin.
    if (std::holds_alternative<RejoinRoom>(m) || std::holds_alternative<Ping>(m) ||
        std::holds_alternative<ProbeEcho>(m) || std::holds_alternative<SetNickName>(m))
        return false;
    ++stats_.drainClosed;
    Kick(p, kDrainRefusal);
    return true;
}

// Has to run after the message was handled, since p.room is what shows whether a rejoin worked. A
// peer that has only sent, say, a Ping stays as it is until TickDrain finds its time up.
void Service::AfterLateArrival(Peer& p, const Message& m) {
    if (p.room) {
        p.lateUntilMs = 0;  // back in its seat: one of the room's players again
    } else if (std::holds_alternative<RejoinRoom>(m)) {
        ++stats_.drainClosed;
        Kick(p, kDrainRefusal);  // no seat kept for it
    }
}

// True means the failure has already been sent and the caller must stop. Unlike a late arrival,
// the peer is not kicked: creating a room fails with TooManyRooms, any other operation with
// RoomClosed.
bool Service::RefuseWhileDraining(Peer& p, Operation op) {
    if (!draining_) return false;
    Send(p, OperationFailed{op, op == Operation::CreateRoom ? ErrorCode::TooManyRooms : ErrorCode::RoomClosed, kDrainRefusal});
    return true;
}

bool Service::ready() const { return readiness().empty(); }

// An empty string means ready, and any other text is the reason it is not. Draining is tested
// first and so outranks the directory's answer; a service without a directory is ready whenever it
// is not draining.
std::string Service::readiness() const {
    if (draining_) return "draining";
    if (directory_) return directory_->absence();
    return {};
}

// Builds the page in the Prometheus text format, where each metric has its HELP and TYPE lines
// once, ahead of its samples.
std::string Service::MetricsText() const {
    std::string out;
    out.reserve(6000);
    auto family = [&](const char* name, const char* type, const char* help) {
        fmt::format_to(std::back_inserter(out), "# HELP {} {}\n# TYPE {} {}\n", name, help, name, type);
    };
    auto one = [&](const char* name, const char* type, const char* help, auto value) {
        family(name, type, help);
        fmt::format_to(std::back_inserter(out), "{} {}\n", name, value);
    };
    // Writes samples only, so family must be called first with the same name. The doubled braces
    // print as single ones: a row {"full", 3} gives varnet_refused_total{reason="full"} 3.
    auto labelled = [&](const char* name, const char* label, std::initializer_list<std::pair<const char*, uint64_t>> rows) {
        for (auto& [key, value] : rows) fmt::format_to(std::back_inserter(out), "{}{{{}=\"{}\"}} {}\n", name, label, key, value);
    };
    const ServiceStats& s = stats_;
    one("varnet_clients", "gauge", "Connected clients.", peers_.size());
    one("varnet_rooms", "gauge", "Rooms held by this node.", rooms_.size());
    one("varnet_busy_ratio", "gauge", "The service thread's share of a core, recently.", flushPolicy_.busy());
    one("varnet_flush_delay_ms", "gauge", "How long output is held now (it follows the load, up to the tick).",
        flushPolicy_.delayMs());
    one("varnet_draining", "gauge", "1 while the service drains (no new rooms or players).", draining_ ? 1 : 0);
    // Measured to nowMs_, not to a fresh clock reading; 1500 ms shows as 1.5.
    one("varnet_uptime_seconds", "gauge", "Seconds since the service started.", double(nowMs_ - startMs_) / 1000.0);
    one("varnet_connections_total", "counter", "Connections opened.", s.connections);
    family("varnet_refused_total", "counter", "Connections refused, by reason.");
    labelled("varnet_refused_total", "reason",
             {{"not_varnet", s.refusedNotVarnet}, {"protocol", s.refusedProtocol}, {"full", s.refusedFull}});
    family("varnet_disconnects_total", "counter", "Clients the service disconnected or lost, by reason.");
    labelled("varnet_disconnects_total", "reason",
             {{"flood", s.kickedFlood}, {"slow", s.slow}, {"no_hello", s.noHello}, {"timed_out", s.timedOut},
              {"drain", s.drainClosed}});
    one("varnet_rejoins_total", "counter", "Members back in their seat with a rejoin ticket.", s.rejoined);
    one("varnet_rooms_created_total", "counter", "Rooms created here.", s.roomsCreated);
    one("varnet_rooms_closed_total", "counter", "Rooms closed here.", s.roomsClosed);
    one("varnet_joins_total", "counter", "Members entering a room here, creators included.", s.joins);
    one("varnet_messages_received_total", "counter", "Messages decoded from clients.", s.messagesIn);
    one("varnet_deliveries_total", "counter", "Messages queued to clients (a relayed message counts once per recipient).",
        s.messagesOut);
    one("varnet_received_bytes_total", "counter", "Bytes of client datagrams read.", s.bytesIn);
    one("varnet_sent_bytes_total", "counter", "Bytes of datagrams sent to clients.", s.bytesOut);
    one("varnet_batches_received_total", "counter", "Message batches read from clients.", s.datagramsIn);
    one("varnet_batches_sent_total", "counter", "Message batches sent to clients.", s.datagramsOut);
    one("varnet_stream_updates_sent_total", "counter", "Per-tick stream updates relayed.", s.streamsOut);
    one("varnet_stream_sent_bytes_total", "counter", "Bytes of the datagrams that carried stream updates.", s.streamBytesOut);
    family("varnet_dropped_messages_total", "counter", "Messages thrown away, by reason.");
    labelled("varnet_dropped_messages_total", "reason",
             {{"malformed", s.malformed}, {"oversize", s.oversize}, {"rate", s.rateLimited}, {"budget", s.overBudget},
              {"not_owner", s.notOwner}, {"denied", s.denied}, {"write_denied", s.writeDenied},
              {"unexpected", s.unexpected}, {"cache_full", s.cacheFull}});
    // Held in one copy, so all the wire lines below come from the same reading.
    const TransportCounters w = transport_->counters();
    one("varnet_wire_datagrams_received_total", "counter", "UDP datagrams read, acknowledgements and handshakes included.",
        w.datagramsIn);
    one("varnet_wire_datagrams_sent_total", "counter", "UDP datagrams sent.", w.datagramsOut);
    one("varnet_wire_retransmits_total", "counter", "Reliable parts sent again.", w.retransmits);
    one("varnet_wire_malformed_total", "counter", "Datagrams dropped unread (not this transport, bad framing).", w.malformed);
    one("varnet_wire_stray_total", "counter", "Well-formed datagrams for no open connection.", w.stray);
    one("varnet_wire_unauthenticated_total", "counter", "Sealed datagrams that did not open (changed, cut or forged).",
        w.unauthenticated);
    one("varnet_wire_replayed_total", "counter", "Sealed datagrams opened before, or older than the replay window.", w.replayed);
    one("varnet_wire_migrations_total", "counter", "Connections moved to a new client address by an authentic datagram.",
        w.migrations);
    // These metrics are left out, not shown as 0, when there is no directory, which is also the
    // case once BeginDrain has released it.
    if (directory_) {
        one("varnet_directory_up", "gauge", "1 while the room directory answers.", directory_->connected() ? 1 : 0);
        one("varnet_directory_nodes", "gauge", "Live nodes of the cluster, this one included.", directory_->liveNodeCount());
        one("varnet_directory_remote_rooms", "gauge", "Rooms of the other nodes.", directory_->remoteRoomCount());
    }
    return out;
}

}  // namespace ft::service

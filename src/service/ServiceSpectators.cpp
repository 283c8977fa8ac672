// ServiceSpectators.cpp -- watching a room: spectators, and the recording of every match.
//
// A spectator is not a member: it has no actor, takes no player's seat, is in no player list,
// and the service refuses anything it sends that the room would act on. It and the recording
// receive what every member receives from the others, in the service's order.
#include <chrono>

#include "engine/core/Log.h"
#include "service/Cluster.h"
#include "service/RoomRecorder.h"
#include "service/ServiceState.h"

namespace ft::service {

using namespace ft::wire;

void Service::Handle(Peer& p, SpectateRoom& m) {
    if (p.room || p.watching) return Fail(p, Operation::Spectate, ErrorCode::AlreadyInRoom);
    Room* r = FindRoom(p.gameVersion, m.name);
    // A room of another node: the client goes there with a watch ticket, as a joiner goes with a
    // join ticket (a Redirect for a join: a client of this protocol knows no other for a watch),
    // and that node seats it or refuses.
    if (!r && directory_) {
        Route route = directory_->RouteWatch(p.gameVersion, m.name);
        if (route.code != ErrorCode::None) return Fail(p, Operation::Spectate, route.code);
        return Send(p, Redirect{Operation::JoinRoom, route.address, route.ticket});
    }
    if (!r) return Fail(p, Operation::Spectate, ErrorCode::RoomMissing);
    if (r->spectators.size() >= r->maxSpectators) return Fail(p, Operation::Spectate, ErrorCode::NoSpectatorSeat);
    Watch(p, *r);
}

void Service::Watch(Peer& p, Room& r) {
    p.watching = &r;
    p.inLobby = false;
    r.spectators.push_back(&p);
    ++stats_.spectatorsJoined;
    Log::Info("varnet: peer {} ('{}') watches room '{}' ({} of {} spectators)", p.id, p.nickName, r.name,
              r.spectators.size(), int(r.maxSpectators));
    for (auto& frame : JoinStateFrames(r, 0, false)) SendBytes(p, frame, Channel::Reliable);
}

void Service::StopWatching(Peer& p) {
    Room* r = p.watching;
    if (!r) return;
    p.watching = nullptr;
    std::erase(r->spectators, &p);
}

bool Service::RefuseSpectatorWrite(Peer& p, const Message& m) {
    if (!p.watching) return false;
    bool write = std::visit(
        [](const auto& msg) {
            using T = std::decay_t<decltype(msg)>;
            return std::is_same_v<T, RpcCall> || std::is_same_v<T, StreamData> || std::is_same_v<T, SetProperties> ||
                   std::is_same_v<T, AddProperty> || std::is_same_v<T, InstantiateCall> ||
                   std::is_same_v<T, DestroyCall> || std::is_same_v<T, TransferOwnership> ||
                   std::is_same_v<T, ClearRpcs> || std::is_same_v<T, LoadScene> || std::is_same_v<T, SetRoomFlags> ||
                   std::is_same_v<T, SetMasterClient> || std::is_same_v<T, DeclareWriteRules>;
        },
        m);
    bool join = std::holds_alternative<CreateRoom>(m) || std::holds_alternative<JoinRoom>(m) ||
                std::holds_alternative<JoinRandomRoom>(m) || std::holds_alternative<RejoinRoom>(m) ||
                std::holds_alternative<JoinWithTicket>(m);
    if (join) {
        Fail(p, std::holds_alternative<CreateRoom>(m) ? Operation::CreateRoom : Operation::JoinRoom,
             ErrorCode::AlreadyInRoom);
        return true;
    }
    if (!write) return false;
    if (stats_.spectatorWrites++ % 1000 == 0)
        Log::Warning("varnet: peer {} ('{}') watches room '{}' and sent {}; spectators' writes are refused", p.id,
                     p.nickName, p.watching->name, MessageName(m));
    return true;
}

void Service::ToWatchers(Room& r, std::span<const uint8_t> framed, Channel ch) {
    for (Peer* s : r.spectators) SendBytes(*s, framed, ch);
    if (r.recording)
        r.recording->Add(serverTimeMs(), ch == Channel::Reliable ? RecordKind::Reliable : RecordKind::Unreliable, framed);
}

void Service::StreamToWatchers(Room& r, int32_t sender, uint16_t serverTimeMs, const StreamEntry& e) {
    for (Peer* s : r.spectators) SendStream(*s, sender, serverTimeMs, e);
    if (r.recording && r.recording->active()) {
        recordScratch_.clear();
        EncodeMessage(StreamEvent{{StreamUpdate{sender, serverTimeMs, {e}}}}, recordScratch_);
        r.recording->Add(this->serverTimeMs(), RecordKind::Unreliable, recordScratch_);
    }
}

void Service::StartRecording(Room& r) {
    if (config_.recordDir.empty()) return;
    if (!recordWriter_) recordWriter_ = std::make_unique<RecordWriter>();
    RecordingHeader h;
    h.protocolVersion = kProtocolVersion;
    h.gameVersion = r.gameVersion;
    h.room = r.name;
    h.maxPlayers = r.maxPlayers;
    h.props = r.props;
    h.startWallMs = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch()).count());
    h.startServerMs = serverTimeMs();
    std::string error;
    r.recording = RoomRecording::Start(*recordWriter_, config_.recordDir, h, config_.recordMaxBytes, error);
    if (!r.recording) {
        Log::Error("varnet: room '{}' is not recorded: {}", r.name, error);
        return;
    }
    ++stats_.recordingsStarted;
    Log::Info("varnet: recording room '{}' to {}", r.name, r.recording->path());
    // The recording begins as a spectator joining now would.
    for (auto& frame : JoinStateFrames(r, 0, false)) r.recording->Add(h.startServerMs, RecordKind::Reliable, frame);
}

}  // namespace ft::service

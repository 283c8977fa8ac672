// ReplayTransport.cpp -- a recording delivered as a service's datagrams.
#include "net/ReplayTransport.h"

#include "engine/core/Log.h"
#include "net/wire/Messages.h"

namespace ft {

using namespace ft::wire;

ReplayTransport::ReplayTransport(std::shared_ptr<const RecordingReader> recording, std::shared_ptr<ReplayClock> clock)
    : rec_(std::move(recording)), clock_(std::move(clock)) {
    // Seek clamps to this length, so it must be set before anyone seeks: at the default 0 every
    // target would collapse to 0.
    clock_->length = RecordingSeconds(*rec_);
}

double RecordingSeconds(const RecordingReader& rec) {
    // Measured from the header's start stamp, the same zero that playback seconds use: start 5000
    // and a last record at 65000 give 60.0.
    return rec.records().empty() ? 0.0 : (rec.records().back().serverTimeMs - rec.header().startServerMs) / 1000.0;
}

void ReplayTransport::ReplyRoomList() {
    RoomListing listing{rec_->header().room, 0, rec_->header().maxPlayers, true, {}};
    Reply(RoomList{{listing}});
}

// Welcome and Pong carry this time so the client's server clock agrees with the stamps inside the
// records.
uint32_t ReplayTransport::ServerNowMs() const {
    return rec_->header().startServerMs + uint32_t(clock_->seconds * 1000.0);
}

// Only queues the encoded message; the next pass through Poll hands it over, so the handler never
// runs inside Send.
void ReplayTransport::Reply(const Message& m) {
    std::vector<uint8_t> bytes;
    EncodeMessage(m, bytes);
    replies_.emplace_back(uint8_t(Channel::Reliable), std::move(bytes));
}

bool ReplayTransport::Send(uint8_t, std::span<const uint8_t> data) {
    if (!connected_) return false;
    std::vector<Message> got;
    DecodeBatch(data, got);
    for (auto& m : got) {
        if (std::holds_alternative<Hello>(m)) {
            Reply(Welcome{kProtocolVersion, ServerNowMs()});
        } else if (std::holds_alternative<JoinLobby>(m)) {
            Reply(JoinedLobby{});
            ReplyRoomList();
        } else if (auto* ping = std::get_if<Ping>(&m)) {
            Reply(Pong{ping->clientTimeMs, ServerNowMs()});
        } else if (std::holds_alternative<SpectateRoom>(m) || std::holds_alternative<JoinRoom>(m)) {
            // A repeated request while already watching must not restart playback. After a seek
            // back to 12 s, seconds becomes 12 and next_ 0, so the next Poll delivers the first 12
            // seconds in one burst.
            if (!clock_->watching) {
                clock_->watching = true;
                clock_->seconds = clock_->rewindTo >= 0 ? clock_->rewindTo : 0;
                clock_->rewindTo = -1;
                clock_->ended = false;
                next_ = 0;
            }
        } else if (std::holds_alternative<LeaveRoom>(m)) {
            clock_->watching = false;
            Reply(LeftRoom{});
        }
    }
    return true;
}

void ReplayTransport::Poll(const TransportHandler& handler) {
    if (!connected_) return;
    if (!announced_) {
        announced_ = true;
        TransportEvent ev;
        ev.kind = TransportEvent::Kind::Connected;
        handler(ev);
    }
    // Clearing watching keeps this from repeating on each Poll; rewindTo stays set until the next
    // watch request consumes it.
    if (clock_->watching && clock_->rewindTo >= 0) {
        // Out of the room and back to the lobby; the watch that follows starts at rewindTo.
        clock_->watching = false;
        clock_->ended = false;
        ++clock_->rewinds;
        next_ = 0;
        clock_->delivered = 0;
        Reply(LeftRoom{});
        ReplyRoomList();
        Log::Info("replay: back to {:.1f} s: watching again from the start", clock_->rewindTo);
    }
    // The handler may call Send, which appends to replies_, so the loop walks a detached list and
    // new answers wait for the next Poll.
    auto replies = std::move(replies_);
    replies_.clear();
    for (auto& [ch, bytes] : replies) {
        TransportEvent ev;
        ev.channel = ch;
        ev.data = bytes;
        handler(ev);
    }
    if (!clock_->watching) return;
    const auto& records = rec_->records();
    const uint32_t start = rec_->header().startServerMs;
    const uint32_t now = uint32_t(clock_->seconds * 1000.0);
    // With start 5000 and 2.5 s played, a record stamped 7500 goes out and 7501 waits.
    while (next_ < records.size() && records[next_].serverTimeMs - start <= now) {
        TransportEvent ev;
        ev.channel = uint8_t(records[next_].kind == RecordKind::Unreliable ? Channel::Unreliable : Channel::Reliable);
        ev.data = records[next_].bytes;
        // Advanced before the handler runs, because a Send inside it can reset next_ to 0.
        ++next_;
        clock_->delivered = next_;
        handler(ev);
    }
    if (next_ >= records.size() && !clock_->ended) {
        clock_->ended = true;
        Log::Info("replay: the end of the recording ({} records{})", records.size(),
                  rec_->complete() ? "" : ", " + rec_->problem());
    }
}

}  // namespace ft

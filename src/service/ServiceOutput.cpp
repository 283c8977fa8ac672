// ServiceOutput.cpp -- what leaves for peers: queued per peer, flushed together when due.
#include "service/ServiceState.h"

namespace ft::service {

using namespace ft::wire;

// --- output ------------------------------------------------------------------------------------------

void Service::Send(Peer& p, const Message& m, Channel ch) {
    // The handlers that relay calls and objects keep their event in this same buffer. Send wipes
    // it, so code still handing out encodeScratch_ must not call Send in between.
    encodeScratch_.clear();
    EncodeMessage(m, encodeScratch_);
    SendBytes(p, encodeScratch_, ch);
}

void Service::MarkDirty(Peer& p) {
    if (!p.dirty) {
        // The first peer to go dirty sets the time of the flush. Later output joins that flush and
        // does not push it back.
        if (dirtyPeers_.empty()) flushDueMs_ = DueAfterLastFlush();
        p.dirty = true;
        dirtyPeers_.push_back(&p);
    }
}

void Service::SendBytes(Peer& p, std::span<const uint8_t> bytes, Channel, uint32_t messages) {
    p.out.AppendReliable(bytes, messages);
    stats_.messagesOut += messages;
    MarkDirty(p);
}

void Service::SendStream(Peer& p, int32_t sender, uint16_t serverTimeMs, const StreamEntry& e) {
    // PutStream may replace an entry still waiting to leave. The counter is read before and after,
    // so that the difference adds just this call's replacements to the totals.
    uint64_t before = p.out.superseded();
    p.out.PutStream(sender, serverTimeMs, e.viewId, e.data);
    stats_.streamsSuperseded += p.out.superseded() - before;
    ++stats_.messagesOut;
    ++stats_.streamsOut;
    MarkDirty(p);
}

// Encodes once into a buffer of its own, so a caller's encodeScratch_ survives. Callers pass 0 as
// exceptActor to leave nobody out; members whose seat is merely kept have no peer and are skipped.
void Service::Broadcast(Room& r, const Message& m, int32_t exceptActor, Channel ch) {
    broadcastScratch_.clear();
    EncodeMessage(m, broadcastScratch_);
    for (auto& mem : r.members)
        if (mem.actor != exceptActor && mem.peer) SendBytes(*mem.peer, broadcastScratch_, ch);
    ToWatchers(r, broadcastScratch_, ch);
}

void Service::FlushPeer(Peer& p) {
    p.out.Drain([&](uint8_t ch, std::span<const uint8_t> bytes) {
        transport_->Send(p.id, ch, bytes);
        ++stats_.datagramsOut;
        stats_.bytesOut += bytes.size();
        if (ch == 1) stats_.streamBytesOut += bytes.size();
    });
}

void Service::FlushAll() {
    for (Peer* p : dirtyPeers_) {
        FlushPeer(*p);
        p->dirty = false;
    }
    dirtyPeers_.clear();
}

// With a last flush at 1000 ms and a delay of 20 ms the next is due at 1020.
uint64_t Service::DueAfterLastFlush() const {
    // The first output leaves at once.
    return flushedOnce_ ? lastFlushMs_ + flushPolicy_.delayMs() : 0;
}

uint64_t Service::NextFlushDueMs() const { return dirtyPeers_.empty() ? DueAfterLastFlush() : flushDueMs_; }

void Service::Kick(Peer& p, const std::string& reason, bool keepSeat) {
    if (p.closing) return;
    Send(p, Refused{reason});
    // Flushed by hand, since the reason has to leave before the disconnect below and cannot wait
    // for the common flush.
    FlushPeer(p);
    StopWatching(p);
    if (keepSeat) KeepSeat(p);
    else LeaveCurrentRoom(p);
    p.closing = true;
    transport_->Disconnect(p.id);
}

}  // namespace ft::service

// ServiceStats.h -- counters of the service: traffic and every rejection, for the stats line and tests.
#pragma once

#include <cstdint>
#include <string>

namespace ft::service {

struct ServiceStats {
    uint64_t messagesIn = 0, messagesOut = 0;   // messages decoded / queued to peers
    uint64_t bytesIn = 0, bytesOut = 0;         // datagram bytes
    uint64_t datagramsIn = 0, datagramsOut = 0;
    uint64_t streamsOut = 0, streamBytesOut = 0;  // stream entries queued to peers / bytes of their datagrams
    uint64_t streamsSuperseded = 0;             // stream updates replaced by a newer one before they left
    // Rejections (each dropped message counts once in exactly one of these).
    uint64_t malformed = 0;      // a datagram that failed to decode (the bad message and the rest)
    uint64_t oversize = 0;       // a datagram over the limit, or a write that would grow a table past it
    uint64_t rateLimited = 0;    // over the client's message or byte bucket
    uint64_t notOwner = 0;       // per-tick data, destroy or cache clear for a view the sender does not control
    uint64_t denied = 0;         // an operation the sender may not do (before Hello, not master, not in a room, a view id outside its block)
    uint64_t unexpected = 0;     // a message only the service sends
    uint64_t cacheFull = 0;      // a buffered event over the room's cache limit (events or bytes)
    uint64_t overBudget = 0;     // over the sender's or its room's relay byte budget
    uint64_t writeDenied = 0;    // a property write the room's rules do not allow the sender
    uint64_t spectatorWrites = 0;  // a call, stream, write, object or room change from a spectator
    uint64_t connections = 0;    // connections the transport opened
    uint64_t roomsCreated = 0, roomsClosed = 0;
    uint64_t joins = 0;          // members entering a room (creators included)
    uint64_t refused = 0;        // connections refused: the sum of the three below
    uint64_t refusedNotVarnet = 0, refusedProtocol = 0, refusedFull = 0;
    uint64_t drainClosed = 0;    // clients closed by a drain (their match ended, or the drain did)
    uint64_t kickedFlood = 0;
    uint64_t timedOut = 0;
    uint64_t noHello = 0;        // connections closed for not saying Hello in time
    uint64_t rejoined = 0;       // members back in their room with a rejoin ticket
    uint64_t slow = 0;           // peers disconnected for not draining their reliable output
    uint64_t spectatorsJoined = 0;
    uint64_t recordingsStarted = 0, recordingsCut = 0;  // cut: the size cap or a disk that fell behind
    uint64_t drops() const {
        return malformed + oversize + rateLimited + notOwner + denied + unexpected + cacheFull + overBudget + writeDenied +
               spectatorWrites;
    }
};

}  // namespace ft::service

// ServicePing.cpp -- each player's round trip, timed by the service and published to his room.
#include <cmath>

#include "engine/core/Log.h"
#include "net/wire/WireLimits.h"
#include "service/ServiceState.h"

namespace ft::service {

using namespace ft::wire;

namespace {
// A change smaller than this is not worth a message to the whole room.
constexpr int32_t kPublishStepMs = 5;
// An echo later than this is a lost probe's; the next probe replaces it.
constexpr uint64_t kProbeGiveUpMs = 10000;
}  // namespace

void Service::SendProbes() {
    if (config_.probeIntervalMs == 0) return;
    for (auto& [id, p] : peers_) {
        if (p->closing || !p->welcomed || !p->room) continue;
        const bool waiting = p->probeStamp != 0 && nowMs_ - p->probeSentMs < kProbeGiveUpMs;
        if (waiting || nowMs_ - p->probeSentMs < config_.probeIntervalMs) continue;
        // Stamped with the time it leaves (output may be held), so the hold is not counted
        // twice; never 0, which marks no probe in flight.
        const uint64_t leaves = std::max(nowMs_, NextFlushDueMs());
        p->probeSentMs = leaves;
        p->probeStamp = std::max<uint32_t>(1, uint32_t(leaves - startMs_) + config_.clockOffsetMs);
        Send(*p, Probe{p->probeStamp});
    }
}

void Service::Handle(Peer& p, ProbeEcho& m) {
    // Only the echo of the probe in flight counts: an old or made-up stamp times nothing.
    if (p.probeStamp == 0 || m.serviceTimeMs != p.probeStamp) {
        ++stats_.unexpected;
        return;
    }
    p.probeStamp = 0;
    const double sample = double(nowMs_ > p.probeSentMs ? nowMs_ - p.probeSentMs : 0);
    p.rttMs = p.rttMs < 0 ? sample : p.rttMs * 0.75 + sample * 0.25;
    Member* self = MemberOf(p);
    if (!self || !p.room) return;
    const int32_t ping = int32_t(p.rttMs + 0.5);
    if (self->publishedPingMs >= 0 && std::abs(ping - self->publishedPingMs) < kPublishStepMs) return;
    self->publishedPingMs = ping;
    const PropertyTable change{{kPingProperty, Value(ping)}};
    if (!self->props.Find(kPingProperty) && self->props.size() >= kMaxTableEntries) return;  // a full table stays as it is
    self->props.Merge(change);
    Broadcast(*p.room, PropertiesChanged{p.actor, 0, change}, 0);
}

}  // namespace ft::service

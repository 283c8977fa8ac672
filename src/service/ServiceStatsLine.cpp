// ServiceStatsLine.cpp -- the periodic stats line: traffic, rejections, the socket's counters.
#include <algorithm>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "service/Cluster.h"
#include "service/ServiceState.h"

namespace ft::service {

using namespace ft::wire;

// --- stats -------------------------------------------------------------------------------------------

std::string Service::StatsLine() const {
    // Every rate below divides by this. The floor of one millisecond keeps the divisor above zero
    // when no time has passed since the last line; 10000 ms gives 10.0.
    double secs = std::max(1e-3, double(nowMs_ - lastStatsMs_) * 1e-3);
    // a is the copy taken when the last line was logged and b the live counters. The traffic
    // figures are the difference over secs, so 5000 messages more in 10 s print as 500/s, while
    // drops, refused and the other event counts are printed as running totals.
    const ServiceStats& a = statsAtLastLine_;
    const ServiceStats& b = stats_;
    // The per-client figures divide by the peers connected now, taken as at least one so that an
    // empty service prints a number. 50000 bytes/s over 20 peers print as 2500.
    return fmt::format(
        "varnet stats: clients={} rooms={} busy={:.0f}% flush_ms={} tick_ms={} msg_in={:.0f}/s msg_out={:.0f}/s bytes_in={:.0f}/s bytes_out={:.0f}/s "
        "client_bytes_in={:.0f}/s client_bytes_out={:.0f}/s datagrams_in={:.0f}/s streams_out={:.0f}/s stream_bytes_out={:.0f}/s "
        "datagrams_out={:.0f}/s drops={} (malformed={} oversize={} rate={} budget={} not_owner={} denied={} write_denied={} "
        "unexpected={} cache_full={}) refused={} kicked_flood={} slow={} no_hello={} timed_out={} rejoined={}",
        peers_.size(), rooms_.size(), flushPolicy_.busy() * 100.0, flushPolicy_.delayMs(), config_.tickMs, double(b.messagesIn - a.messagesIn) / secs, double(b.messagesOut - a.messagesOut) / secs,
        double(b.bytesIn - a.bytesIn) / secs, double(b.bytesOut - a.bytesOut) / secs,
        double(b.bytesIn - a.bytesIn) / secs / double(std::max<size_t>(1, peers_.size())),
        double(b.bytesOut - a.bytesOut) / secs / double(std::max<size_t>(1, peers_.size())),
        double(b.datagramsIn - a.datagramsIn) / secs, double(b.streamsOut - a.streamsOut) / secs,
        double(b.streamBytesOut - a.streamBytesOut) / secs,
        double(b.datagramsOut - a.datagramsOut) / secs, b.drops(), b.malformed, b.oversize,
        b.rateLimited, b.overBudget, b.notOwner, b.denied, b.writeDenied, b.unexpected, b.cacheFull, b.refused,
        b.kickedFlood, b.slow, b.noHello, b.timedOut, b.rejoined) +
           WireStats(secs) + PingStats() +
           (directory_ ? fmt::format(" directory={} nodes={} remote_rooms={}", directory_->connected() ? "up" : "down",
                                     directory_->liveNodeCount(), directory_->remoteRoomCount())
                       : std::string());
}

// The round trips players see in the scoreboard (the service's probes): median and 99th
// percentile over everyone timed so far.
std::string Service::PingStats() const {
    std::vector<double> rtts;
    // rttMs starts at -1 and stays negative until a probe has been timed, so untimed peers are
    // left out instead of pulling the percentiles down.
    for (auto& [id, p] : peers_)
        if (p->rttMs >= 0 && !p->closing) rtts.push_back(p->rttMs);
    // The keys stay in the line with a dash as value; returning here also keeps the index below
    // from computing size() - 1 on an empty list.
    if (rtts.empty()) return " ping_ms_p50=- ping_ms_p99=-";
    std::sort(rtts.begin(), rtts.end());
    // Picks a measured value without interpolating: of 10 sorted values, 0.5 takes index 5 and
    // 0.99 takes index 9 (9.9 cut down). The min would hold a q of 1 at the last element.
    auto at = [&](double q) { return rtts[std::min(rtts.size() - 1, size_t(q * double(rtts.size())))]; };
    return fmt::format(" ping_ms_p50={:.0f} ping_ms_p99={:.0f}", at(0.5), at(0.99));
}

// The socket's own view: datagrams both ways (acknowledgements and retransmissions included),
// and what the transport dropped before any message was read.
std::string Service::WireStats(double secs) const {
    // Only the first three figures are rates, against the counters kept at the last line; the rest
    // are printed as the transport's totals. secs comes from StatsLine, so both parts of the line
    // cover the same interval.
    wire::TransportCounters w = transport_->counters();
    const wire::TransportCounters& a = wireAtLastLine_;
    return fmt::format(" wire_in={:.0f}/s wire_out={:.0f}/s retransmits={:.0f}/s wire_malformed={} wire_stray={}"
                       " handshakes_dropped={} refused_source={} new_evicted={} early_refused={}"
                       " wire_unauthenticated={} wire_replayed={} migrations={}",
                       double(w.datagramsIn - a.datagramsIn) / secs, double(w.datagramsOut - a.datagramsOut) / secs,
                       double(w.retransmits - a.retransmits) / secs, w.malformed, w.stray, w.handshakesDropped,
                       w.refusedSource, w.freshEvicted, w.earlyRefused, w.unauthenticated, w.replayed, w.migrations);
}

void Service::MaybeLogStats() {
    // An interval of 0 turns the line off.
    if (config_.statsIntervalMs == 0 || nowMs_ - lastStatsMs_ < config_.statsIntervalMs) return;
    Log::Write(config_.statsLevel, StatsLine());
    // The baselines move only after the line is built, since StatsLine reads them; moved earlier,
    // every rate would come out as zero. All three move together, so that the next differences and
    // their seconds start at the same point.
    statsAtLastLine_ = stats_;
    wireAtLastLine_ = transport_->counters();
    lastStatsMs_ = nowMs_;
}

}  // namespace ft::service

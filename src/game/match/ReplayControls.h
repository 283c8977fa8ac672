// ReplayControls.h -- the playback clock of a recording, reachable from the match while it plays.
//
// The host that plays a recording registers one in the context (Register); a live match has none,
// so instance() is null there and the replay keys do nothing.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "net/ReplayTransport.h"

namespace ft {

class Context;

class ReplayControls : public Object {
public:
    explicit ReplayControls(std::shared_ptr<ReplayClock> clock) : clock_(std::move(clock)) {}

    // The current context's controls; null outside a replay.
    static ReplayControls* instance();
    // Makes `controls` the context's; the caller keeps it alive as long as the context.
    static void Register(Context& context, ReplayControls* controls);

    ReplayClock& clock() { return *clock_; }

private:
    std::shared_ptr<ReplayClock> clock_;
};

// The playback speeds offered, slowest first: 0.5, 1, 2, 4.
double ReplaySpeed(int index);
inline constexpr int kReplaySpeedCount = 4;
// The offered speed `step` places from `speed` (a speed not offered counts as 1), held at the ends.
double StepReplaySpeed(double speed, int step);
// The HUD line: "Replay ×2" and ", paused" while paused, in the player's language.
std::string ReplayStateLine(double speed, bool paused);
// The timeline's figures: "1:05 / 4:30" (minutes and seconds, whole seconds).
std::string ReplayTimeLine(double seconds, double length);

}  // namespace ft

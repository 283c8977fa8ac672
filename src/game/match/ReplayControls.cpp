// ReplayControls.cpp -- the replay clock's context registration, its speed steps and HUD line.
#include "game/match/ReplayControls.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/Context.h"
#include "game/match/TextTable.h"

namespace ft {
namespace {
// Steps the playback speed through a fixed ascending table and builds the replay's HUD texts. A
// step finds the speed's place in the table, moves it, and leaves ReplaySpeed to hold the result
// at the ends.
constexpr std::array<double, kReplaySpeedCount> kSpeeds{0.5, 1.0, 2.0, 4.0};

int SpeedIndex(double speed) {
    for (int i = 0; i < kReplaySpeedCount; ++i)
        if (std::fabs(kSpeeds[size_t(i)] - speed) < 1e-6) return i;
    // Index 1 is speed 1, so an unlisted 3 stepped up by one gives 2.
    return 1;
}
}  // namespace

ReplayControls* ReplayControls::instance() { return Context::current().Instance<ReplayControls>(); }

void ReplayControls::Register(Context& context, ReplayControls* controls) { context.SetInstance(controls); }

double ReplaySpeed(int index) {
    if (index < 0) index = 0;
    if (index >= kReplaySpeedCount) index = kReplaySpeedCount - 1;
    return kSpeeds[size_t(index)];
}

double StepReplaySpeed(double speed, int step) { return ReplaySpeed(SpeedIndex(speed) + step); }

std::string ReplayStateLine(double speed, bool paused) {
    // The int cast would show 0.5 as "0"; the other speeds are whole.
    const std::string factor = speed == 0.5 ? "0.5" : std::to_string(int(speed));
    std::string line = TrFormat("replay.state", {factor});
    if (paused) line += Tr("replay.paused");
    return line;
}

std::string ReplayTimeLine(double seconds, double length) {
    auto clock = [](double s) {
        // Fractions are dropped, so 65.9 shows as "1:05"; negative times show as "0:00".
        const long whole = long(std::max(0.0, s));
        return std::to_string(whole / 60) + ":" + (whole % 60 < 10 ? "0" : "") + std::to_string(whole % 60);
    };
    return clock(seconds) + " / " + clock(length);
}

}  // namespace ft

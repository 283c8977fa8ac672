// Time.h -- game time of a context: counted in whole microseconds so that sums do not drift.
#pragma once

#include <cstdint>

namespace ft {

class Time {
public:
    static constexpr float fixedDeltaTime = 0.02f;
    static constexpr int64_t fixedStepUs = 20000;
    // A longer frame is cut to this, so a stall does not run dozens of physics steps.
    static constexpr float maximumDeltaTime = 0.1f;

    // Seconds since the context started, at the start of this frame.
    double timeAsDouble() const { return double(timeUs_) * 1e-6; }
    float timeSeconds() const { return float(timeAsDouble()); }
    // This frame's length; inside FixedUpdate and physics callbacks, fixedDeltaTime.
    float delta() const { return inFixedStep_ ? fixedDeltaTime : deltaTime_; }
    int64_t frame() const { return frameCount_; }
    int64_t timeUs() const { return timeUs_; }
    bool inFixedStep() const { return inFixedStep_; }
    double fixedTimeAsDouble() const { return double(fixedTimeUs_) * 1e-6; }

    // The current context's values, as game code reads them (Time::time() ...).
    static float time();
    static double timeDouble();
    static float deltaTime();
    static int64_t frameCount();
    // Wall-clock seconds since the process started.
    static double realtimeSinceStartup();

private:
    friend class Context;
    int64_t timeUs_ = 0;
    int64_t fixedTimeUs_ = 0;
    float deltaTime_ = 0.0f;
    int64_t frameCount_ = 0;
    bool inFixedStep_ = false;
};

}  // namespace ft

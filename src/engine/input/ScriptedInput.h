// ScriptedInput.h -- a timeline of input for tests: actions keyed by frame number.
//
//   ScriptedInput& s = input.UseSource<ScriptedInput>();
//   s.Hold("W", 0, 30).Tap("Space", 10).At(12, [](BotInput& b) { b.MoveMouse({5, 0}); });
//
// Frame 0 is the first sample after the source was installed. Actions run at the start of their
// frame's sample, so what they set shows in that frame.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/input/BotInput.h"

namespace ft {

class ScriptedInput final : public BotInput {
public:
    ScriptedInput& At(int frame, std::function<void(BotInput&)> action);
    // Held during frames [fromFrame, toFrame); released at toFrame.
    ScriptedInput& Hold(std::string key, int fromFrame, int toFrame);
    ScriptedInput& Tap(std::string key, int frame);
    ScriptedInput& Touch(int id, Vector2 from, Vector2 to, int fromFrame, int toFrame);

    int frame() const { return frame_; }
    // True once every scripted frame has been sampled.
    bool finished() const { return actions_.empty() || actions_.rbegin()->first < frame_; }

    void Sample(InputFrame& frame, const InputSampleInfo& info) override;

private:
    std::multimap<int, std::function<void(BotInput&)>> actions_;
    int frame_ = 0;
};

}  // namespace ft

// ScriptedInput.cpp -- runs the actions due in each sampled frame.
#include "engine/input/ScriptedInput.h"

namespace ft {

// Plays a timeline of actions by frame number through the bot input. The builder calls store
// actions and return the object for chaining. Sample runs those due before BotInput reports, so
// they show in that same frame.
ScriptedInput& ScriptedInput::At(int frame, std::function<void(BotInput&)> action) {
    actions_.emplace(frame, std::move(action));
    return *this;
}

ScriptedInput& ScriptedInput::Hold(std::string key, int fromFrame, int toFrame) {
    At(fromFrame, [key](BotInput& b) { b.Press(key); });
    return At(toFrame, [key](BotInput& b) { b.Release(key); });
}

ScriptedInput& ScriptedInput::Tap(std::string key, int frame) {
    return At(frame, [key](BotInput& b) { b.BotInput::Tap(key); });
}

ScriptedInput& ScriptedInput::Touch(int id, Vector2 from, Vector2 to, int fromFrame, int toFrame) {
    // At least 1, so the division below never sees zero. Frames 10 to 14 move at t 0.25, 0.5 and
    // 0.75, then reach the end and lift on 14.
    int span = std::max(1, toFrame - fromFrame);
    At(fromFrame, [=](BotInput& b) { b.TouchDown(id, from); });
    for (int f = fromFrame + 1; f < toFrame; ++f) {
        float t = float(f - fromFrame) / float(span);
        At(f, [=](BotInput& b) { b.TouchMove(id, Vector2::Lerp(from, to, t)); });
    }
    return At(toFrame, [=](BotInput& b) {
        b.TouchMove(id, to);
        b.TouchUp(id);
    });
}

void ScriptedInput::Sample(InputFrame& frame, const InputSampleInfo& info) {
    auto range = actions_.equal_range(frame_);
    for (auto it = range.first; it != range.second; ++it) it->second(*this);
    // Counts samples, not time.
    ++frame_;
    BotInput::Sample(frame, info);
}

}  // namespace ft

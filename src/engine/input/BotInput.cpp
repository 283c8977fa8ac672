// BotInput.cpp -- programmatic input state.
#include "engine/input/BotInput.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace ft {

namespace {
// Collects scripted input between frames and hands it over in Sample as one InputFrame. Held keys,
// axes, open touches and the mouse position last across samples, while key edges, mouse movement,
// scroll and text are delivered once and then cleared. Key names pass through Lookup, which warns
// about unknown ones and returns None, a value SetKey and Tap ignore.
KeyCode Lookup(std::string_view name) {
    KeyCode k = KeyCodeFromName(name);
    if (k == KeyCode::None) Log::Warning("Input: unknown key name \"{}\" (use names such as \"Space\", \"LeftShift\", \"Alpha1\", \"Mouse0\")", name);
    return k;
}
}  // namespace

void BotInput::SetKey(std::string_view name, bool held) { SetKey(Lookup(name), held); }

void BotInput::SetKey(KeyCode key, bool held) {
    if (key == KeyCode::None) return;
    size_t k = size_t(key);
    // Edges come only from real changes, so setting a held key again adds no second press.
    if (held && !held_[k]) pressed_.set(k);
    if (!held && held_[k]) released_.set(k);
    held_[k] = held;
    // An explicit set overrides a pending tap, so the key stays as set here after the next sample.
    tapped_.reset(k);
}

void BotInput::Tap(std::string_view name) { Tap(Lookup(name)); }

void BotInput::Tap(KeyCode key) {
    if (key == KeyCode::None) return;
    // SetKey clears the tap mark, so the mark must be set after it.
    SetKey(key, true);
    tapped_.set(size_t(key));
}

void BotInput::ReleaseAllKeys() {
    released_ |= held_;
    held_.reset();
    tapped_.reset();
}

void BotInput::MoveMouse(Vector2 delta) {
    mouseDelta_ += delta;
    mousePosition_ += delta;
}

void BotInput::SetAxis(std::string_view axis, float value) { axes_[std::string(axis)] = value; }

void BotInput::ClearAxis(std::string_view axis) {
    auto it = axes_.find(axis);
    // Removing the entry ends the override, whereas a value of 0 would still be passed on as one.
    if (it != axes_.end()) axes_.erase(it);
}

void BotInput::TouchDown(int id, Vector2 position) {
    auto it = std::find_if(touches_.begin(), touches_.end(), [&](const RawTouch& t) { return t.id == id; });
    if (it != touches_.end()) {
        it->position = position;
        // A repeated id reuses its entry, so one id never has two touches.
        it->ended = it->canceled = false;
        return;
    }
    touches_.push_back({id, position, false, false});
}

void BotInput::TouchMove(int id, Vector2 position) {
    for (auto& t : touches_)
        if (t.id == id) t.position = position;
}

void BotInput::TouchUp(int id) {
    // The touch stays in the list until Sample has delivered it as ended.
    for (auto& t : touches_)
        if (t.id == id) t.ended = true;
}

void BotInput::TypeKey(KeyCode key) { text_.push_back({key, {}}); }

void BotInput::Sample(InputFrame& frame, const InputSampleInfo& /*info*/) {
    frame.held = held_;
    frame.pressed = pressed_;
    frame.released = released_;
    frame.hasMouse = hasMouse_;
    frame.mousePosition = mousePosition_;
    frame.mouseDelta = mouseDelta_;
    frame.scrollDelta = scroll_;
    frame.axisOverrides = axes_;
    frame.touches = touches_;
    frame.text = std::move(text_);
    // A moved-from container has no specified content, so it is emptied explicitly.
    text_.clear();
    // Must come before the tap handling below, or the release recorded there would be lost. A tap
    // thus shows as pressed and held in one sample and as released in the next.
    pressed_.reset();
    released_.reset();
    mouseDelta_ = scroll_ = {};
    touches_.erase(std::remove_if(touches_.begin(), touches_.end(), [](const RawTouch& t) { return t.ended; }),
                   touches_.end());
    // Taps were held for this sample; they go up on the next.
    released_ |= tapped_;
    held_ &= ~tapped_;
    tapped_.reset();
}

}  // namespace ft

// BotInput.h -- input set by code: bots press keys, move the mouse and steer axes directly.
//
// State persists between frames until changed; Tap holds a key for exactly one frame. Everything
// set here is reported on the next sample.
#pragma once

#include <string_view>

#include "engine/input/InputSource.h"

namespace ft {

class BotInput : public InputSource {
public:
    // Unknown names are logged once and ignored.
    void SetKey(std::string_view name, bool held);
    void SetKey(KeyCode key, bool held);
    void Press(std::string_view name) { SetKey(name, true); }
    void Release(std::string_view name) { SetKey(name, false); }
    // Down this frame, up the next.
    void Tap(std::string_view name);
    void Tap(KeyCode key);
    void ReleaseAllKeys();

    void SetMousePosition(Vector2 p) { mousePosition_ = p; }
    Vector2 mousePosition() const { return mousePosition_; }
    // Adds to this frame's motion; moves the pointer too.
    void MoveMouse(Vector2 delta);
    void Scroll(Vector2 notches) { scroll_ += notches; }
    void SetHasMouse(bool hasMouse) { hasMouse_ = hasMouse; }

    // Replaces an axis ("Horizontal" ...) by `value` until cleared; not smoothed.
    void SetAxis(std::string_view axis, float value);
    void ClearAxis(std::string_view axis);

    void TouchDown(int id, Vector2 position);
    void TouchMove(int id, Vector2 position);
    void TouchUp(int id);

    // Typed text and editing keys for a focused text field. `Type` also taps nothing.
    void Type(std::string_view utf8) { text_.push_back({KeyCode::None, std::string(utf8)}); }
    void TypeKey(KeyCode key);

    void Sample(InputFrame& frame, const InputSampleInfo& info) override;

private:
    InputFrame::KeySet held_, pressed_, released_, tapped_;
    Vector2 mousePosition_, mouseDelta_, scroll_;
    bool hasMouse_ = true;
    std::map<std::string, float, std::less<>> axes_;
    std::vector<RawTouch> touches_;
    std::vector<TextInputEvent> text_;
};

}  // namespace ft

// DeviceInput.cpp -- collects device events between samples.
#include "engine/input/DeviceInput.h"

#include <set>

namespace ft {

namespace {
// Folds a stream of input events into running state that is handed over once per frame. Feed
// records held keys, press and release edges, pointer motion, wheel, text and a map of fingers.
// Sample copies all this into the frame and then clears what belongs to one interval: edges,
// motion, wheel and text. Held keys, the pointer position and live fingers carry over to the next
// sample.
bool IsEditingKey(KeyCode k) {
    switch (k) {
        case KeyCode::Backspace: case KeyCode::Delete: case KeyCode::Return: case KeyCode::KeypadEnter:
        case KeyCode::Escape: case KeyCode::LeftArrow: case KeyCode::RightArrow: case KeyCode::Home:
        case KeyCode::End: case KeyCode::Tab:
            return true;
        default:
            return false;
    }
}
}  // namespace

// A size of zero or less keeps the last value, for width and height separately. Sample halves
// these to place a locked cursor.
void DeviceInput::SetWindowSize(int width, int height) {
    if (width > 0) width_ = width;
    if (height > 0) height_ = height;
}

// Held keys must become release edges before held_ is cleared, or no key would be reported up.
// Fingers are only marked, because Sample still has to report the cancel before it drops them.
void DeviceInput::ReleaseAll() {
    released_ |= held_;
    held_.reset();
    for (auto& [deviceId, f] : fingers_) f.canceled = true;
}

// A live finger keeps its id; otherwise the smallest free one is taken, so ids 0 and 2 in use give
// 1. Lifted fingers still waiting for Sample count as in use.
int DeviceInput::TouchIndex(int deviceId) {
    auto it = fingers_.find(deviceId);
    if (it != fingers_.end() && !it->second.ended && !it->second.canceled) return it->second.id;
    std::set<int> used;
    for (auto& [d, f] : fingers_) used.insert(f.id);
    int id = 0;
    while (used.count(id)) ++id;
    return id;
}

void DeviceInput::Feed(const InputEvent& e) {
    switch (e.type) {
        case InputEventType::KeyDown: {
            size_t k = size_t(e.key);
            // The range check protects the bitsets, whose operator[] does not check its index.
            if (e.key == KeyCode::None || k >= size_t(kKeyCodeCount)) return;
            // Auto-repeat makes no new edge, but it still adds an editing key to the text below,
            // so holding Backspace keeps deleting.
            if (!e.repeat && !held_[k]) pressed_.set(k);
            held_.set(k);
            if (IsEditingKey(e.key)) text_.push_back({e.key, {}});
            return;
        }
        case InputEventType::KeyUp: {
            size_t k = size_t(e.key);
            if (e.key == KeyCode::None || k >= size_t(kKeyCodeCount)) return;
            if (held_[k]) released_.set(k);
            held_.reset(k);
            return;
        }
        case InputEventType::MouseButtonDown:
        case InputEventType::MouseButtonUp: {
            KeyCode key = MouseButtonKey(e.button);
            if (key == KeyCode::None) return;
            mousePosition_ = Flip(e.position);
            size_t k = size_t(key);
            if (e.type == InputEventType::MouseButtonDown) {
                if (!held_[k]) pressed_.set(k);
                held_.set(k);
            } else {
                if (held_[k]) released_.set(k);
                held_.reset(k);
            }
            return;
        }
        case InputEventType::MouseMotion:
            mousePosition_ = Flip(e.position);
            // The y delta changes sign to match y up: (3, -5) adds (3, 5).
            mouseDelta_ += Vector2{e.delta.x, -e.delta.y};
            return;
        case InputEventType::MouseWheel:
            scroll_ += e.delta;
            return;
        case InputEventType::TextInput:
            if (!e.text.empty()) text_.push_back({KeyCode::None, e.text});
            return;
        case InputEventType::TouchDown: {
            int id = TouchIndex(e.touchId);
            fingers_[e.touchId] = Finger{id, Flip(e.position), false, false, true};
            return;
        }
        case InputEventType::TouchMove: {
            auto it = fingers_.find(e.touchId);
            if (it != fingers_.end()) it->second.position = Flip(e.position);
            return;
        }
        case InputEventType::TouchUp:
        case InputEventType::TouchCancel: {
            auto it = fingers_.find(e.touchId);
            if (it == fingers_.end()) return;
            it->second.position = Flip(e.position);
            (e.type == InputEventType::TouchUp ? it->second.ended : it->second.canceled) = true;
            return;
        }
        case InputEventType::FocusLost:
            ReleaseAll();
            return;
        case InputEventType::WindowResized:
            SetWindowSize(e.width, e.height);
            return;
    }
}

void DeviceInput::Sample(InputFrame& frame, const InputSampleInfo& info) {
    frame.held = held_;
    frame.pressed = pressed_;
    frame.released = released_;
    frame.hasMouse = hasMouse_;
    // A locked cursor sits in the middle of the window; only its motion counts.
    frame.mousePosition = info.cursorLocked ? Vector2{width_ * 0.5f, height_ * 0.5f} : mousePosition_;
    frame.mouseDelta = mouseDelta_;
    frame.scrollDelta = scroll_;
    frame.text = std::move(text_);
    // A moved-from vector has unspecified contents, so it is emptied explicitly.
    text_.clear();
    pressed_.reset();
    released_.reset();
    mouseDelta_ = {};
    scroll_ = {};

    for (auto it = fingers_.begin(); it != fingers_.end();) {
        Finger& f = it->second;
        // A finger that lifted in the frame it touched down is reported down first, up on the next.
        bool endNow = (f.ended || f.canceled) && !f.beganThisSample;
        frame.touches.push_back({f.id, f.position, endNow && f.ended, endNow && f.canceled});
        f.beganThisSample = false;
        // The touch was copied into the frame above, so erasing the finger that f refers to is
        // fine here.
        if (endNow)
            it = fingers_.erase(it);
        else
            ++it;
    }
}

}  // namespace ft

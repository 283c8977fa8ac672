// InputSource.h -- where input comes from: the devices, a test script or a bot, behind one interface.
//
// Positions are screen pixels with the origin at the bottom-left corner and y up (so dragging up
// gives a positive y delta, as look code expects). Touch ids are >= 0.
#pragma once

#include <bitset>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/KeyCode.h"

namespace ft {

// A typed piece of text or an editing key (Backspace, arrows, Return ...), in arrival order,
// including key repeats; what a text field consumes.
struct TextInputEvent {
    KeyCode key = KeyCode::None;  // None: `text` holds typed UTF-8
    std::string text;
};

struct RawTouch {
    int id = 0;
    Vector2 position;
    bool ended = false;     // lifted since the previous sample (reported once)
    bool canceled = false;  // lost (focus, system gesture), reported once
};

// What one source reports for one frame.
struct InputFrame {
    using KeySet = std::bitset<kKeyCodeCount>;
    KeySet held;      // down at the moment of sampling
    KeySet pressed;   // went down since the previous sample (even if already released again)
    KeySet released;  // went up since the previous sample
    bool hasMouse = true;
    Vector2 mousePosition;
    Vector2 mouseDelta;   // pixels moved since the previous sample (y up); also while the cursor is locked
    Vector2 scrollDelta;  // wheel notches, y positive away from the user
    std::vector<RawTouch> touches;
    std::vector<TextInputEvent> text;
    // Analog values that replace an axis for this frame, unsmoothed (bots steering).
    std::map<std::string, float, std::less<>> axisOverrides;
};

struct InputSampleInfo {
    float deltaTime = 0;
    bool cursorLocked = false;
};

class InputSource {
public:
    virtual ~InputSource() = default;
    // Fills `frame` (which arrives cleared) with the state since the previous call.
    virtual void Sample(InputFrame& frame, const InputSampleInfo& info) = 0;
};

}  // namespace ft

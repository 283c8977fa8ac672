// Input.h -- the input subsystem of a context: keys, mouse, axes, touches, cursor and platform.
//
// Sampled once per frame in EarlyUpdate from one InputSource (the devices unless a test or a bot
// installs another). Game code reads it through the static accessors, which use the current
// context: `Input::GetKey("LeftShift")`, `Input::GetAxis("Horizontal")`. Without an Input
// subsystem in the context they report nothing pressed (and warn once).
//
// Axes: "Horizontal" (A/D, arrows) and "Vertical" (S/W, arrows) move toward the keys' direction
// at `sensitivity` units per second and fall back to 0 at `gravity` per second; pressing the
// opposite direction snaps through 0 first. "Mouse X" / "Mouse Y" are the mouse motion of this
// frame in pixels times `sensitivity` (y up); "Mouse ScrollWheel" the wheel's y notches.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Context.h"
#include "engine/input/InputSource.h"

namespace ft {

class DeviceInput;

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;          // small, reused after the finger lifts
    Vector2 position;          // pixels, origin bottom-left
    Vector2 deltaPosition;     // since the previous frame
    TouchPhase phase = TouchPhase::Began;
    bool simulated = false;    // made from the mouse (see mouseEmulatesTouch)
};

enum class CursorLockMode : uint8_t { None, Locked, Confined };

enum class RuntimePlatform : uint8_t { LinuxPlayer, WindowsPlayer, OSXPlayer, Android };

struct AxisDefinition {
    enum class Kind : uint8_t { Keys, MouseX, MouseY, ScrollWheel };
    std::string name;
    Kind kind = Kind::Keys;
    KeyCode negative = KeyCode::None, positive = KeyCode::None;
    KeyCode altNegative = KeyCode::None, altPositive = KeyCode::None;
    float gravity = 3.0f;      // units per second back to 0 (keys)
    float sensitivity = 3.0f;  // keys: units per second toward the target; mouse: factor per pixel
    float dead = 0.001f;       // |value| below this reads as 0
    bool snap = true;          // opposite direction jumps to 0 first
    bool invert = false;
};

class Input final : public Subsystem {
public:
    // Starts with the devices as its source.
    Input();
    ~Input() override;

    void EarlyUpdate() override;
    int order() const override { return -100; }

    // Sources ---------------------------------------------------------------------------------
    void SetSource(std::unique_ptr<InputSource> source);
    template <class T, class... A>
    T& UseSource(A&&... args) {
        auto s = std::make_unique<T>(std::forward<A>(args)...);
        T& ref = *s;
        SetSource(std::move(s));
        return ref;
    }
    InputSource& source() { return *source_; }
    // The device source when it is the one in use, else null.
    DeviceInput* devices();

    // Samples now with an explicit frame length (tests that drive Input without a frame loop).
    void Sample(float deltaTime);

    // Queries on this instance ------------------------------------------------------------------
    bool IsHeld(KeyCode k) const { return k != KeyCode::None && held_[size_t(k)]; }
    bool WentDown(KeyCode k) const { return k != KeyCode::None && down_[size_t(k)]; }
    bool WentUp(KeyCode k) const { return k != KeyCode::None && up_[size_t(k)]; }
    bool anyKey() const { return held_.any(); }
    bool anyKeyDown() const { return down_.any(); }
    // Unknown axis names give 0 and a warning (once per name).
    float AxisValue(std::string_view axis) const;
    float AxisRawValue(std::string_view axis) const;
    void DefineAxis(AxisDefinition def);
    const AxisDefinition* FindAxis(std::string_view axis) const;

    bool hasMouse() const { return hasMouse_; }
    Vector2 mousePos() const { return mousePosition_; }
    Vector2 mouseDelta() const { return mouseDelta_; }
    Vector2 scrollDelta() const { return scroll_; }
    const std::vector<Touch>& touches() const { return touches_; }
    const std::vector<TextInputEvent>& textEvents() const { return text_; }
    // The UTF-8 text typed this frame.
    std::string typedText() const;

    // When set, the left mouse button also reports a touch with id 0 (touch code tried on a desktop).
    bool mouseEmulatesTouch = false;

    CursorLockMode cursorLockState() const { return lockState_; }
    void SetCursorLockState(CursorLockMode mode) { lockState_ = mode; }
    bool cursorVisible() const { return cursorVisible_; }
    void SetCursorVisible(bool visible) { cursorVisible_ = visible; }
    // A focused text field asks for text input (the window shows an on-screen keyboard on phones).
    bool textInputWanted() const { return textInputWanted_; }
    void SetTextInputWanted(bool wanted) { textInputWanted_ = wanted; }

    RuntimePlatform runningPlatform() const { return platform_; }
    void SetRunningPlatform(RuntimePlatform p) { platform_ = p; }

    // Static accessors over the current context ---------------------------------------------------
    static Input* Current();
    static bool GetKey(std::string_view name);
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(std::string_view name);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(std::string_view name);
    static bool GetKeyUp(KeyCode key);
    // 0 left, 1 right, 2 middle.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static float GetAxis(std::string_view axis);
    static float GetAxisRaw(std::string_view axis);
    static Vector2 mousePosition();
    static Vector2 mouseScrollDelta();
    static int touchCount();
    // Index into this frame's touches, ordered by finger id. Out of range gives a default Touch.
    static Touch GetTouch(int index);
    static std::string inputString();
    static RuntimePlatform platform();
    static bool isMobilePlatform() { return platform() == RuntimePlatform::Android; }

private:
    struct AxisState {
        AxisDefinition def;
        float value = 0, raw = 0;
    };
    static KeyCode NameToKey(std::string_view name);
    void UpdateAxes(const InputFrame& f, float dt);
    void UpdateTouches(const InputFrame& f);
    const AxisState* FindState(std::string_view axis) const;

    std::unique_ptr<InputSource> source_;
    InputFrame::KeySet held_, down_, up_;
    bool hasMouse_ = true;
    Vector2 mousePosition_, mouseDelta_, scroll_;
    std::vector<AxisState> axes_;
    std::vector<Touch> touches_;
    std::vector<TextInputEvent> text_;
    CursorLockMode lockState_ = CursorLockMode::None;
    bool sampledLocked_ = false;  // the lock as the last sample saw it
    int settleFrames_ = 0;        // samples left whose pointer motion is dropped after the lock
    bool cursorVisible_ = true;
    bool textInputWanted_ = false;
    RuntimePlatform platform_;
};

// The cursor as game code sets it (locked and hidden while playing).
struct Cursor {
    static CursorLockMode lockState();
    static void SetLockState(CursorLockMode mode);
    static bool visible();
    static void SetVisible(bool visible);
};

}  // namespace ft

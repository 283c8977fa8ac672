// Input.cpp -- per-frame sampling, key edges, axis smoothing and touches.
#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/Log.h"
#include "engine/input/DeviceInput.h"

namespace ft {

namespace {

// Turns one InputFrame per sample into the state game code queries: held keys and their edges,
// axis values and touches with phases. EarlyUpdate passes the context's frame time to Sample,
// which asks the current source for a frame, replaces the stored keys, pointer and text, then runs
// UpdateAxes and UpdateTouches on that same frame. Key edges, axis smoothing and touch phases all
// depend on what the previous sample left behind, so an extra Sample within a frame replaces the
// edges and advances the axes again. The static accessors and Cursor find the Input of the current
// context and return defaults without one.
std::vector<AxisDefinition> DefaultAxes() {
    using K = AxisDefinition::Kind;
    std::vector<AxisDefinition> axes;
    AxisDefinition h;
    h.name = "Horizontal";
    h.negative = KeyCode::A;
    h.positive = KeyCode::D;
    h.altNegative = KeyCode::LeftArrow;
    h.altPositive = KeyCode::RightArrow;
    axes.push_back(h);
    AxisDefinition v = h;
    v.name = "Vertical";
    v.negative = KeyCode::S;
    v.positive = KeyCode::W;
    v.altNegative = KeyCode::DownArrow;
    v.altPositive = KeyCode::UpArrow;
    axes.push_back(v);
    for (auto [name, kind] : {std::pair{"Mouse X", K::MouseX}, std::pair{"Mouse Y", K::MouseY}}) {
        AxisDefinition m;
        m.name = name;
        m.kind = kind;
        m.sensitivity = 0.1f;
        // A dead zone of 0 lets the smallest motion through, since AxisValue zeroes only
        // magnitudes strictly below it.
        m.dead = 0;
        m.snap = false;
        axes.push_back(m);
    }
    AxisDefinition w;
    w.name = "Mouse ScrollWheel";
    w.kind = K::ScrollWheel;
    w.sensitivity = 0.1f;
    w.dead = 0;
    w.snap = false;
    axes.push_back(w);
    return axes;
}

// Warns once per process for each bad name, so a typo in a per-frame query does not flood the log.
void WarnOnce(const char* what, std::string_view name) {
    static std::set<std::string, std::less<>> warned;
    // The kind is part of the key, so a string that is bad both as an axis and as a key name is
    // reported once for each.
    std::string key = std::string(what) + ":" + std::string(name);
    if (warned.insert(key).second) Log::Warning("Input: unknown {} \"{}\"", what, name);
}

RuntimePlatform CompiledPlatform() {
#if defined(__ANDROID__)
    return RuntimePlatform::Android;
#elif defined(_WIN32)
    return RuntimePlatform::WindowsPlayer;
#elif defined(__APPLE__)
    return RuntimePlatform::OSXPlayer;
#else
    return RuntimePlatform::LinuxPlayer;
#endif
}

}  // namespace

Input::Input() : source_(std::make_unique<DeviceInput>()), platform_(CompiledPlatform()) {
    for (auto& d : DefaultAxes()) axes_.push_back({d});
}

Input::~Input() = default;

void Input::SetSource(std::unique_ptr<InputSource> source) {
    // Null brings the devices back, so source_ is never null and Sample can use it unchecked.
    if (!source) source = std::make_unique<DeviceInput>();
    // This destroys the old source, so a reference obtained from UseSource or source() dangles
    // afterwards. held_ stays: a key the new source does not hold gets an up edge on the next
    // sample.
    source_ = std::move(source);
}

DeviceInput* Input::devices() { return dynamic_cast<DeviceInput*>(source_.get()); }

void Input::EarlyUpdate() { Sample(Context::current().time().delta()); }

void Input::Sample(float dt) {
    InputFrame f;
    const bool locked = lockState_ == CursorLockMode::Locked;
    source_->Sample(f, {dt, locked});
    // Taking the pointer warps it to the window's middle; the jump from wherever the last click
    // was (a spawn button) is no movement of the player's and must not turn his view.
    // Only a real pointer warps: a bot's motion is all its own.
    if (locked && !sampledLocked_ && devices()) settleFrames_ = 2;
    sampledLocked_ = locked;
    // The count is used up from the locking sample itself: 2 drops the motion of that sample and
    // the next, and the third one passes.
    if (settleFrames_ > 0) {
        --settleFrames_;
        f.mouseDelta = {};
    }
    // Both edges must be taken before held_ is overwritten. A key tapped between two samples
    // arrives in pressed and released but not in held, so it reads as down and up in the same
    // frame while IsHeld stays false.
    down_ = f.pressed | (f.held & ~held_);
    up_ = f.released | (~f.held & held_);
    held_ = f.held;
    hasMouse_ = f.hasMouse;
    mousePosition_ = f.mousePosition;
    mouseDelta_ = f.mouseDelta;
    scroll_ = f.scrollDelta;
    text_ = std::move(f.text);
    UpdateAxes(f, dt);
    UpdateTouches(f);
}

void Input::UpdateAxes(const InputFrame& f, float dt) {
    using K = AxisDefinition::Kind;
    auto held = [&](KeyCode k) { return k != KeyCode::None && f.held[size_t(k)]; };
    for (AxisState& a : axes_) {
        const AxisDefinition& d = a.def;
        auto over = f.axisOverrides.find(d.name);
        if (over != f.axisOverrides.end()) {
            // An override skips sensitivity and inversion. Because it is stored in value, a key
            // axis continues from it once it is gone: 0.8 with gravity 3 and a 0.1 s frame becomes
            // 0.5, not 0.
            a.value = a.raw = Mathf::Clamp(over->second, -1.0f, 1.0f);
            continue;
        }
        float sign = d.invert ? -1.0f : 1.0f;
        switch (d.kind) {
            // Mouse and wheel figures are already totals for the frame, so they are not multiplied
            // by dt, nor clamped: 20 pixels at 0.1 give 2.0. The continue goes on to the next
            // axis, past the key smoothing.
            case K::MouseX: a.value = a.raw = f.mouseDelta.x * d.sensitivity * sign; continue;
            case K::MouseY: a.value = a.raw = f.mouseDelta.y * d.sensitivity * sign; continue;
            case K::ScrollWheel: a.value = a.raw = f.scrollDelta.y * d.sensitivity * sign; continue;
            case K::Keys: break;
        }
        float target = 0;
        // Opposite keys held together cancel to 0, so the axis then falls back by gravity as if
        // neither were held.
        if (held(d.positive) || held(d.altPositive)) target += 1;
        if (held(d.negative) || held(d.altNegative)) target -= 1;
        target *= sign;
        a.raw = target;
        float v = a.value;
        if (target != 0) {
            // With v at -0.6, target 1, sensitivity 3 and a 0.1 s frame, snapping gives 0.3 at
            // once; without it the axis would only reach -0.3.
            if (d.snap && v * target < 0) v = 0;
            v = Mathf::MoveTowards(v, target, d.sensitivity * dt);
        } else {
            v = Mathf::MoveTowards(v, 0, d.gravity * dt);
        }
        a.value = v;
    }
}

void Input::UpdateTouches(const InputFrame& f) {
    std::vector<Touch> previous = std::move(touches_);
    touches_.clear();
    auto find = [&](int id) -> const Touch* {
        // Finished touches are not matched, so an id reused in the next frame starts again with
        // Began and no delta.
        for (auto& t : previous)
            if (t.fingerId == id && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) return &t;
        return nullptr;
    };
    auto add = [&](int id, Vector2 pos, bool ended, bool canceled, bool simulated) {
        Touch t;
        t.fingerId = id;
        t.position = pos;
        t.simulated = simulated;
        const Touch* old = find(id);
        t.deltaPosition = old ? pos - old->position : Vector2{};
        // The order matters: ended wins over canceled, and both win over Began, so a touch first
        // seen already lifted is reported as Ended without a Began before it.
        if (ended)
            t.phase = TouchPhase::Ended;
        else if (canceled)
            t.phase = TouchPhase::Canceled;
        else if (!old)
            t.phase = TouchPhase::Began;
        else
            t.phase = t.deltaPosition == Vector2{} ? TouchPhase::Stationary : TouchPhase::Moved;
        touches_.push_back(t);
    };
    for (const RawTouch& r : f.touches) add(r.id, r.position, r.ended, r.canceled, false);
    if (mouseEmulatesTouch && f.touches.empty() && f.hasMouse) {
        size_t m0 = size_t(KeyCode::Mouse0);
        bool wasDown = find(0) != nullptr;
        // Testing pressed as well catches a click shorter than a frame: it gives Began now and,
        // with the button up, Ended on the next sample through wasDown.
        if (f.held[m0] || f.pressed[m0])
            add(0, f.mousePosition, false, false, true);
        else if (wasDown)
            add(0, f.mousePosition, true, false, true);
    }
    std::sort(touches_.begin(), touches_.end(), [](const Touch& a, const Touch& b) { return a.fingerId < b.fingerId; });
}

// The pointer goes into axes_, so it must not be kept across a DefineAxis that appends.
const Input::AxisState* Input::FindState(std::string_view axis) const {
    for (auto& a : axes_)
        if (a.def.name == axis) return &a;
    return nullptr;
}

const AxisDefinition* Input::FindAxis(std::string_view axis) const {
    const AxisState* s = FindState(axis);
    return s ? &s->def : nullptr;
}

void Input::DefineAxis(AxisDefinition def) {
    for (auto& a : axes_)
        if (a.def.name == def.name) {
            // Only the definition is replaced; value and raw carry on, so redefining an axis in
            // use does not make it jump.
            a.def = std::move(def);
            return;
        }
    axes_.push_back({std::move(def)});
}

float Input::AxisValue(std::string_view axis) const {
    const AxisState* s = FindState(axis);
    if (!s) {
        WarnOnce("axis", axis);
        return 0;
    }
    // The dead zone affects only what is returned; the stored value keeps moving underneath, and
    // AxisRawValue ignores it.
    return std::fabs(s->value) < s->def.dead ? 0.0f : s->value;
}

float Input::AxisRawValue(std::string_view axis) const {
    const AxisState* s = FindState(axis);
    if (!s) {
        WarnOnce("axis", axis);
        return 0;
    }
    return s->raw;
}

std::string Input::typedText() const {
    std::string out;
    for (auto& t : text_)
        if (t.key == KeyCode::None) out += t.text;
    return out;
}

// Static accessors ---------------------------------------------------------------------------------

Input* Input::Current() {
    Context* ctx = Context::currentOrNull();
    Input* in = ctx ? ctx->TryGet<Input>() : nullptr;
    if (!in) {
        // One flag serves the whole process, so a second context without Input stays silent after
        // the first warning.
        static bool warned = false;
        if (!warned) {
            warned = true;
            Log::Warning("Input: no Input subsystem in the current context; reads report nothing pressed. "
                         "Add it with context.AddSubsystem<Input>().");
        }
    }
    return in;
}

KeyCode Input::NameToKey(std::string_view name) {
    KeyCode k = KeyCodeFromName(name);
    if (k == KeyCode::None) WarnOnce("key name", name);
    return k;
}

// The name is resolved before the Input is looked up, so a misspelt key is logged even without
// one. It becomes KeyCode::None, which reads as not pressed.
bool Input::GetKey(std::string_view name) { return GetKey(NameToKey(name)); }
bool Input::GetKey(KeyCode key) {
    Input* in = Current();
    return in && in->IsHeld(key);
}
bool Input::GetKeyDown(std::string_view name) { return GetKeyDown(NameToKey(name)); }
bool Input::GetKeyDown(KeyCode key) {
    Input* in = Current();
    return in && in->WentDown(key);
}
bool Input::GetKeyUp(std::string_view name) { return GetKeyUp(NameToKey(name)); }
bool Input::GetKeyUp(KeyCode key) {
    Input* in = Current();
    return in && in->WentUp(key);
}
// A button outside 0 to 4 maps to KeyCode::None and so reads as not pressed.
bool Input::GetMouseButton(int button) { return GetKey(MouseButtonKey(button)); }
bool Input::GetMouseButtonDown(int button) { return GetKeyDown(MouseButtonKey(button)); }
bool Input::GetMouseButtonUp(int button) { return GetKeyUp(MouseButtonKey(button)); }

float Input::GetAxis(std::string_view axis) {
    Input* in = Current();
    return in ? in->AxisValue(axis) : 0.0f;
}
float Input::GetAxisRaw(std::string_view axis) {
    Input* in = Current();
    return in ? in->AxisRawValue(axis) : 0.0f;
}
Vector2 Input::mousePosition() {
    Input* in = Current();
    return in ? in->mousePos() : Vector2{};
}
Vector2 Input::mouseScrollDelta() {
    Input* in = Current();
    return in ? in->scrollDelta() : Vector2{};
}
int Input::touchCount() {
    Input* in = Current();
    return in ? int(in->touches().size()) : 0;
}
Touch Input::GetTouch(int index) {
    Input* in = Current();
    if (!in || index < 0 || index >= int(in->touches().size())) return {};
    return in->touches()[size_t(index)];
}
std::string Input::inputString() {
    Input* in = Current();
    return in ? in->typedText() : std::string();
}
RuntimePlatform Input::platform() {
    Input* in = Current();
    // An Input may report another platform through SetRunningPlatform; without one the compiled
    // platform answers.
    return in ? in->runningPlatform() : CompiledPlatform();
}

CursorLockMode Cursor::lockState() {
    Input* in = Input::Current();
    return in ? in->cursorLockState() : CursorLockMode::None;
}
void Cursor::SetLockState(CursorLockMode mode) {
    // Without an Input the request is dropped, not remembered. Otherwise the source learns of the
    // new mode at the next Sample.
    if (Input* in = Input::Current()) in->SetCursorLockState(mode);
}
bool Cursor::visible() {
    Input* in = Input::Current();
    return in ? in->cursorVisible() : true;
}
void Cursor::SetVisible(bool visible) {
    if (Input* in = Input::Current()) in->SetCursorVisible(visible);
}

}  // namespace ft

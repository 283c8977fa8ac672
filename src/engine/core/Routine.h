// Routine.h -- timed routines as C++20 coroutines, owned by a component.
//
//   Routine Fade() {
//       for (int i = 0; i < 10; ++i) { alpha -= 0.1f; co_await Seconds(0.05f); }
//   }
//   StartRoutine(Fade());
//
// A routine runs at once up to its first co_await. It resumes in the routine phase of the frame
// loop (after Update), never in the frame it suspended in: `Seconds(t)` on the first frame whose
// time is at least t seconds after the suspension, `NextFrame()` on the next frame,
// `EndOfFrame()` after rendering of the current frame. `co_await Other()` runs a nested routine to
// its end. A routine dies with its owner: destroying the component or deactivating its object
// stops it; disabling the component does not.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace ft {

class Component;
struct RoutineRecord;

enum class RoutineWait : uint8_t { None, Seconds, NextFrame, EndOfFrame, Predicate };

class Routine {
public:
    struct promise_type {
        RoutineRecord* record = nullptr;         // the top-level routine this frame belongs to
        std::coroutine_handle<> continuation;   // the awaiting parent of a nested routine

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    ~Routine() {
        if (handle_) handle_.destroy();
    }
    Handle release() { return std::exchange(handle_, {}); }
    bool valid() const { return static_cast<bool>(handle_); }

    // Awaiting a routine from another routine runs it as a nested step.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume() const noexcept {}

private:
    Handle handle_;
};

// Identifies a started routine so it can be stopped alone. 0 is no routine.
struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

struct RoutineAwaiter {
    RoutineWait kind;
    double seconds = 0;
    std::function<bool()> predicate;  // Predicate: resume once it returns true
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept;
    void await_resume() const noexcept {}
};

inline RoutineAwaiter Seconds(double s) { return {RoutineWait::Seconds, s, {}}; }
inline RoutineAwaiter NextFrame() { return {RoutineWait::NextFrame, 0, {}}; }
inline RoutineAwaiter EndOfFrame() { return {RoutineWait::EndOfFrame, 0, {}}; }
inline RoutineAwaiter WaitUntil(std::function<bool()> p) { return {RoutineWait::Predicate, 0, std::move(p)}; }

}  // namespace ft

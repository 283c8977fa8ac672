// Time.cpp -- static accessors over the current context's time.
#include "engine/core/Time.h"

#include <chrono>

#include "engine/core/Context.h"

namespace ft {

// Forwards time reads to the current context's own Time object, except the wall-clock reading,
// which needs no context.
float Time::time() { return Context::current().time().timeSeconds(); }
double Time::timeDouble() { return Context::current().time().timeAsDouble(); }
float Time::deltaTime() { return Context::current().time().delta(); }
int64_t Time::frameCount() { return Context::current().time().frame(); }

double Time::realtimeSinceStartup() {
    // The steady clock keeps running forward even when the system's date or time is changed.
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace ft

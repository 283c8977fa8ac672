// Log.cpp -- the process-wide log sink.
#include "engine/core/Log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace ft {

namespace {
// Filters log lines by level and sends them to stderr, or to a capture when the calling thread has
// one. The level is process-wide and starts from the environment, while the capture and the tag
// belong to each thread. Write checks the capture first, then the level, and takes the mutex just
// for printing.
LogLevel InitialLevel() {
    LogLevel level = LogLevel::Info;
    if (const char* env = std::getenv("FIRETEAM_LOG_LEVEL")) Log::ParseLevel(env, level);
    return level;
}
LogLevel g_level = InitialLevel();
thread_local LogCapture* t_capture = nullptr;
thread_local std::string t_tag;
std::mutex g_writeMutex;  // the service's threads may share stderr with a client's
}  // namespace

void Log::SetLevel(LogLevel level) { g_level = level; }
LogLevel Log::GetLevel() { return g_level; }
bool Log::Capturing() { return t_capture != nullptr; }

// Names match in lower case only. An unknown name leaves `out` untouched, which is how
// InitialLevel keeps Info.
bool Log::ParseLevel(std::string_view name, LogLevel& out) {
    if (name == "debug") out = LogLevel::Debug;
    else if (name == "info") out = LogLevel::Info;
    else if (name == "warning" || name == "warn") out = LogLevel::Warning;
    else if (name == "error") out = LogLevel::Error;
    else if (name == "off") out = LogLevel::Off;
    else return false;
    return true;
}

void Log::SetThreadTag(std::string tag) { t_tag = std::move(tag); }
const std::string& Log::ThreadTag() { return t_tag; }

void Log::Write(LogLevel level, std::string_view text) {
    if (t_capture) {
        t_capture->lines_.push_back({level, std::string(text)});
        return;
    }
    if (level < g_level) return;
    // Indexed by the LogLevel value, so the order must follow the enum.
    static const char* names[] = {"debug", "info", "warning", "error", "off"};
    std::lock_guard<std::mutex> lock(g_writeMutex);
    if (t_tag.empty())
        std::fprintf(stderr, "[%s] %.*s\n", names[int(level)], int(text.size()), text.data());
    else
        std::fprintf(stderr, "[%s] %s: %.*s\n", names[int(level)], t_tag.c_str(), int(text.size()), text.data());
}

LogCapture::LogCapture() : previous_(t_capture) { t_capture = this; }
// Captures form a stack through previous_, so they must end in reverse order of creation on the
// same thread.
LogCapture::~LogCapture() { t_capture = previous_; }

int LogCapture::Count(LogLevel atLeast, std::string_view needle) const {
    int n = 0;
    for (auto& l : lines_)
        if (l.level >= atLeast && (needle.empty() || l.text.find(needle) != std::string::npos)) ++n;
    return n;
}

}  // namespace ft

// Log.cpp -- the process-wide log sink, on spdlog.
#include "engine/core/Log.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace ft {

namespace {

// Turns log calls into text or JSON lines and appends them to a file or to standard error. A line
// first goes to the calling thread's capture, if there is one; otherwise it must pass the level
// check before the spdlog logger hands it to the sink, which formats and writes it under its lock.
// The level and the reopen flag are shared by the process, while capture and tag belong to each
// thread. A reopen request only sets the flag; the next written line or ReopenIfRequested acts on
// it.
LogLevel InitialLevel() {
    LogLevel level = LogLevel::Info;
    if (const char* env = std::getenv("FIRETEAM_LOG_LEVEL")) Log::ParseLevel(env, level);
    return level;
}
std::atomic<LogLevel> g_level{InitialLevel()};
std::atomic<bool> g_reopen{false};
thread_local LogCapture* t_capture = nullptr;
thread_local std::string t_tag;

void AppendJsonString(std::string& out, std::string_view s) {
    out += '"';
    for (char ch : s) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the control
        // character test below; as unsigned it is copied unchanged.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) out += fmt::format("\\u{:04x}", c);
                else out += ch;
        }
    }
    out += '"';
}

// Writes to standard error or to a file it can open again by name (log rotation).
class Sink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // The empty last argument is the line ending: the stamp sits inside a line, so it must not
    // bring its own newline.
    Sink() : time_("%Y-%m-%dT%H:%M:%S.%e%z", spdlog::pattern_time_type::local, "") {}
    ~Sink() override {
        if (file_) std::fclose(file_);
    }

    // Under the sink's lock, so no line is half in the old file.
    bool Open(const LogOutput& out, std::string* error) {
        std::lock_guard<std::mutex> lock(mutex_);
        FILE* f = nullptr;
        if (!out.file.empty()) {
            // The new file is opened before the old one is closed, so a failure returns with file,
            // path and format untouched.
            f = std::fopen(out.file.c_str(), "a");
            if (!f) {
                if (error) *error = "cannot open the log file '" + out.file + "': " + std::strerror(errno);
                return false;
            }
        }
        if (file_) std::fclose(file_);
        file_ = f;
        path_ = out.file;
        format_ = out.format;
        return true;
    }

    void Reopen() {
        std::lock_guard<std::mutex> lock(mutex_);
        ReopenLocked();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        // Calls ReopenLocked, not Reopen: the base sink already holds mutex_ here, and locking a
        // std::mutex twice on one thread would deadlock.
        if (g_reopen.load(std::memory_order_relaxed)) ReopenLocked();
        spdlog::memory_buf_t stamp;
        time_.format(msg, stamp);
        std::string line;
        std::string_view level = spdlog::level::to_string_view(msg.level).data();
        std::string_view text(msg.payload.data(), msg.payload.size());
        if (format_ == LogFormat::Json) {
            line = "{\"time\":";
            AppendJsonString(line, std::string_view(stamp.data(), stamp.size()));
            line += ",\"level\":";
            AppendJsonString(line, level);
            // The logger is synchronous, so this runs on the thread that logged and t_tag is that
            // thread's own tag.
            if (!t_tag.empty()) {
                line += ",\"context\":";
                AppendJsonString(line, t_tag);
            }
            line += ",\"message\":";
            AppendJsonString(line, text);
            line += "}\n";
        } else {
            line = fmt::format("{} [{}] {}{}{}\n", std::string_view(stamp.data(), stamp.size()), level, t_tag,
                               t_tag.empty() ? "" : ": ", text);
        }
        FILE* f = file_ ? file_ : stderr;
        std::fwrite(line.data(), 1, line.size(), f);
        // A line an operator tails or a crash would lose must be in the file now.
        std::fflush(f);
    }
    void flush_() override { std::fflush(file_ ? file_ : stderr); }

private:
    void ReopenLocked() {
        // Cleared before the open, so a request arriving meanwhile stays set for the next line. A
        // failed open is not retried until another request.
        g_reopen.store(false, std::memory_order_relaxed);
        if (path_.empty()) return;
        if (FILE* f = std::fopen(path_.c_str(), "a")) {
            if (file_) std::fclose(file_);
            file_ = f;
        }
        // Otherwise keep writing the old file: losing lines is worse than a late rotation.
    }

    spdlog::pattern_formatter time_;
    FILE* file_ = nullptr;
    std::string path_;
    LogFormat format_ = LogFormat::Text;
};

struct Backend {
    // Must stay declared before logger, whose initializer uses it; members are initialized in
    // declaration order.
    std::shared_ptr<Sink> sink = std::make_shared<Sink>();
    spdlog::logger logger{"fireteam", sink};
    Backend() { logger.set_level(spdlog::level::trace); }  // the level is ours, checked before formatting
};

Backend& Get() {
    static Backend backend;
    return backend;
}

spdlog::level::level_enum ToSpd(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return spdlog::level::debug;
        case LogLevel::Info: return spdlog::level::info;
        case LogLevel::Warning: return spdlog::level::warn;
        case LogLevel::Error: return spdlog::level::err;
        case LogLevel::Off: break;
    }
    return spdlog::level::off;
}

}  // namespace

void Log::SetLevel(LogLevel level) { g_level = level; }
LogLevel Log::GetLevel() { return g_level; }
bool Log::Capturing() { return t_capture != nullptr; }

// Matches exact lowercase names; on false `out` is untouched, which lets InitialLevel keep Info
// for an unknown value.
bool Log::ParseLevel(std::string_view name, LogLevel& out) {
    if (name == "debug") out = LogLevel::Debug;
    else if (name == "info") out = LogLevel::Info;
    else if (name == "warning" || name == "warn") out = LogLevel::Warning;
    else if (name == "error") out = LogLevel::Error;
    else if (name == "off") out = LogLevel::Off;
    else return false;
    return true;
}

bool Log::ParseFormat(std::string_view name, LogFormat& out) {
    if (name == "text") out = LogFormat::Text;
    else if (name == "json") out = LogFormat::Json;
    else return false;
    return true;
}

bool Log::Configure(const LogOutput& output, std::string* error) { return Get().sink->Open(output, error); }

void Log::RequestReopen() { g_reopen.store(true, std::memory_order_relaxed); }

void Log::ReopenIfRequested() {
    if (g_reopen.load(std::memory_order_relaxed)) Get().sink->Reopen();
}

void Log::SetThreadTag(std::string tag) { t_tag = std::move(tag); }
const std::string& Log::ThreadTag() { return t_tag; }

void Log::Write(LogLevel level, std::string_view text) {
    // Comes before the level check, so a capture also records lines below the current level.
    if (t_capture) {
        t_capture->lines_.push_back({level, std::string(text)});
        return;
    }
    // Off needs its own test: with the level set to Off, a line of level Off is not below it and
    // would pass the first one.
    if (level < g_level || level == LogLevel::Off) return;
    Get().logger.log(ToSpd(level), spdlog::string_view_t(text.data(), text.size()));
}

bool LogRate::Allow(uint64_t nowMs, uint64_t* suppressed) {
    // With burst 10 and period 10000, a first call at 5000 opens a window up to 15000; the
    // eleventh call inside it is held, and one at 15000 starts afresh. A clock that steps back
    // also opens a new window.
    if (!started_ || nowMs >= windowStartMs_ + periodMs_ || nowMs < windowStartMs_) {
        started_ = true;
        windowStartMs_ = nowMs;
        used_ = 0;
    }
    if (used_ >= burst_) {
        ++held_;
        return false;
    }
    ++used_;
    // held_ survives the change of window, so the first line allowed afterwards reports the whole
    // count.
    if (suppressed) *suppressed = held_;
    held_ = 0;
    return true;
}

// Captures form a per-thread stack through previous_, so they must be destroyed on the thread that
// made them, innermost first.
LogCapture::LogCapture() : previous_(t_capture) { t_capture = this; }
LogCapture::~LogCapture() { t_capture = previous_; }

int LogCapture::Count(LogLevel atLeast, std::string_view needle) const {
    int n = 0;
    for (auto& l : lines_)
        if (l.level >= atLeast && (needle.empty() || l.text.find(needle) != std::string::npos)) ++n;
    return n;
}

}  // namespace ft

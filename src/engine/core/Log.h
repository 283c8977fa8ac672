// Log.h -- the engine's log: levels, a process-wide sink (spdlog), and capture for tests.
#pragma once

#include <fmt/format.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ft {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

enum class LogFormat { Text, Json };

// Where lines go. Text: "2027-01-02T19:44:47.123+00:00 [info] text"; Json: one object a line
// with "time", "level", "context" (when the thread has a tag) and "message".
struct LogOutput {
    std::string file;  // appended to; empty: standard error
    LogFormat format = LogFormat::Text;
};

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
public:
    // Lines below this level are dropped. Default Info; FIRETEAM_LOG_LEVEL=debug|info|warning|error.
    static void SetLevel(LogLevel level);
    static LogLevel GetLevel();
    static bool ParseLevel(std::string_view name, LogLevel& out);
    static bool ParseFormat(std::string_view name, LogFormat& out);

    // False, with the reason, when the file cannot be opened for appending (the old output stays).
    static bool Configure(const LogOutput& output, std::string* error = nullptr);
    // Safe in a signal handler: the file is opened again by its name before the next line, so a
    // rotated log (moved away, SIGHUP) continues in a new file.
    static void RequestReopen();
    // Reopens at once if asked; a loop calls this so that the new file appears without a line.
    static void ReopenIfRequested();

    static void Write(LogLevel level, std::string_view text);

    template <class... A>
    static void Debug(fmt::format_string<A...> f, A&&... a) { Emit(LogLevel::Debug, f, std::forward<A>(a)...); }
    template <class... A>
    static void Info(fmt::format_string<A...> f, A&&... a) { Emit(LogLevel::Info, f, std::forward<A>(a)...); }
    template <class... A>
    static void Warning(fmt::format_string<A...> f, A&&... a) { Emit(LogLevel::Warning, f, std::forward<A>(a)...); }
    template <class... A>
    static void Error(fmt::format_string<A...> f, A&&... a) { Emit(LogLevel::Error, f, std::forward<A>(a)...); }

    // A short prefix put before every line of this thread (the running context's name).
    static void SetThreadTag(std::string tag);
    static const std::string& ThreadTag();

private:
    template <class... A>
    static void Emit(LogLevel level, fmt::format_string<A...> f, A&&... a) {
        if (level < GetLevel() && !Capturing()) return;
        Write(level, fmt::format(f, std::forward<A>(a)...));
    }
    static bool Capturing();
    friend class LogCapture;
};

// At most `burst` lines of one kind of event per `periodMs`: a flood of connects or refusals must
// not become a flood of log lines. Times come from the caller's clock.
class LogRate {
public:
    explicit LogRate(uint32_t burst = 10, uint64_t periodMs = 10000) : burst_(burst), periodMs_(periodMs) {}
    // True when a line may go out; then `suppressed` (if given) is the count held back before it.
    bool Allow(uint64_t nowMs, uint64_t* suppressed = nullptr);

private:
    uint32_t burst_;
    uint64_t periodMs_;
    uint64_t windowStartMs_ = 0;
    uint32_t used_ = 0;
    uint64_t held_ = 0;
    bool started_ = false;
};

// While alive, every line (all levels) is recorded here instead of printed. Nests: the innermost
// capture receives the lines. Used by tests to silence and assert on expected errors.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& lines() const { return lines_; }
    // Number of lines at `level` or above that contain `needle`.
    int Count(LogLevel atLeast, std::string_view needle = {}) const;
    bool Contains(std::string_view needle) const { return Count(LogLevel::Debug, needle) > 0; }
    void Clear() { lines_.clear(); }

private:
    friend class Log;
    std::vector<LogLine> lines_;
    LogCapture* previous_ = nullptr;
};

}  // namespace ft

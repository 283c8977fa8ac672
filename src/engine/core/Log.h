// Log.h -- the engine's log: levels, a process-wide sink, and capture for tests.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ft {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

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

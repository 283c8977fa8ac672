// Files.h -- whole-file reads and atomic writes.
#pragma once

#include <optional>
#include <string>

namespace ft {

class Files {
public:
    static bool Exists(const std::string& path);
    // Null when the file is missing or unreadable.
    static std::optional<std::string> ReadText(const std::string& path);
    // Writes to a temporary file beside `path`, flushes it to disk, then renames it over `path`,
    // so a crash mid-write leaves the old file or the new one, never a broken one. Creates missing
    // folders. False (and logged) on failure; the old file is untouched then.
    static bool WriteAtomic(const std::string& path, const std::string& contents);
    static bool CreateDirectories(const std::string& path);
    // Renames `path` to `path + suffix` (replacing an older one); used to keep a corrupt file
    // aside for inspection.
    static bool MoveAside(const std::string& path, const std::string& suffix);
    // Keeps `path` as `path.TAG-YYYYMMDD-HHMMSS` (a number added if that exists), moved or
    // copied, so that an earlier kept file is never replaced. The new name, or empty on failure.
    static std::string KeepAside(const std::string& path, const std::string& tag, bool copy);
    static std::string Join(const std::string& dir, const std::string& name);
};

}  // namespace ft

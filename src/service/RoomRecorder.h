// RoomRecorder.h -- every match a service holds, written to a file of its own.
//
// The service thread only appends bytes to a room's recording, in 64 KiB blocks; one writer
// thread of the service does the file work (write, fsync, close), so a slow or full disk never
// stalls a room. What
// the writer has not yet written is bounded: a recording that would push it past the bound is
// cut, with a log line, rather than wait. So is one that reaches its size cap.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "net/wire/Recording.h"

namespace ft::service {

class RecordWriter {
public:
    explicit RecordWriter(size_t maxQueuedBytes = 32u << 20);
    ~RecordWriter();  // writes what is queued, then closes every file
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    struct File;
    std::shared_ptr<File> Open(const std::string& path);
    // False when the queue is full: nothing was queued.
    bool Write(const std::shared_ptr<File>& file, std::vector<uint8_t> bytes);
    // fsync and close, after what was queued before.
    void Close(const std::shared_ptr<File>& file);
    // Waits until everything queued so far is on disk (tests).
    void Drain();

private:
    struct Job {
        std::shared_ptr<File> file;
        std::vector<uint8_t> bytes;
        bool close = false;
    };
    void Run();

    size_t maxQueued_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> jobs_;
    size_t queued_ = 0;
    bool busy_ = false, stop_ = false;
    std::thread thread_;
};

class RoomRecording {
public:
    // Null, with the reason, when the folder cannot take the file.
    static std::unique_ptr<RoomRecording> Start(RecordWriter& writer, const std::string& dir,
                                                const wire::RecordingHeader& header, uint64_t maxBytes,
                                                std::string& error);
    ~RoomRecording();

    // One record of framed messages as the room's players got them.
    void Add(uint32_t serverTimeMs, wire::RecordKind kind, std::span<const uint8_t> bytes);
    // Closes the file with an End record; nothing is added after.
    void End(uint32_t serverTimeMs, const std::string& reason);
    bool active() const { return file_ != nullptr && !cut_; }
    uint64_t bytes() const { return written_ + block_.size(); }
    const std::string& path() const { return path_; }
    // Cut by its cap or by a writer that fell behind (logged once).
    bool cut() const { return cut_; }

private:
    RoomRecording() = default;
    void Cut(const std::string& why);
    void HandOver();
    static constexpr size_t kBlockBytes = 64 * 1024;

    RecordWriter* writer_ = nullptr;
    std::shared_ptr<RecordWriter::File> file_;
    std::string path_, room_;
    uint64_t maxBytes_ = 0, written_ = 0;
    bool cut_ = false;
    std::vector<uint8_t> block_;  // records not yet handed to the writer
};

}  // namespace ft::service

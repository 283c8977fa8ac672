// RoomRecorder.cpp -- recordings written off the service thread.
#include "service/RoomRecorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>

#include "engine/core/Log.h"

namespace ft::service {

// Puts match recordings on disk through one background thread. RoomRecording encodes records into
// a block and hands full blocks to RecordWriter, whose queue is guarded by mutex_ and worked off
// in order by Run. After Open has set up a File, only Run touches its fd and failed flag, so those
// need no lock. A recording is cut when it reaches its cap or the queue has no room, and then
// takes no more records.
struct RecordWriter::File {
    std::string path;
    int fd = -1;
    bool failed = false;
};

// thread_ is the last member declared, so the mutex, queue and flags exist before Run uses them.
RecordWriter::RecordWriter(size_t maxQueuedBytes) : maxQueued_(maxQueuedBytes), thread_([this] { Run(); }) {}

// Run returns only once the queue is empty, so the join waits for every queued block and close.
RecordWriter::~RecordWriter() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::shared_ptr<RecordWriter::File> RecordWriter::Open(const std::string& path) {
    auto f = std::make_shared<File>();
    f->path = path;
    // Opened here, not on the writer: the service learns at once that the folder is unusable.
    f->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
    if (f->fd < 0) return nullptr;
    return f;
}

bool RecordWriter::Write(const std::shared_ptr<File>& file, std::vector<uint8_t> bytes) {
    {
        std::lock_guard lock(mutex_);
        // The bound includes the block being written, since Run subtracts a job only after its
        // write. The default 32 MiB holds 512 blocks of 64 KiB.
        if (queued_ + bytes.size() > maxQueued_) return false;
        queued_ += bytes.size();
        jobs_.push_back({file, std::move(bytes), false});
    }
    wake_.notify_one();
    return true;
}

void RecordWriter::Close(const std::shared_ptr<File>& file) {
    {
        std::lock_guard lock(mutex_);
        // A close carries no bytes and skips the bound, so a full queue cannot keep a file open.
        jobs_.push_back({file, {}, true});
    }
    wake_.notify_one();
}

void RecordWriter::Drain() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: the last job leaves it before its write is done, which busy_
    // marks.
    idle_.wait(lock, [&] { return jobs_.empty() && !busy_; });
}

void RecordWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) {
            if (stop_) return;
            continue;
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        lock.unlock();
        File& f = *job.file;
        if (!job.close && !f.failed && f.fd >= 0) {
            const uint8_t* p = job.bytes.data();
            size_t left = job.bytes.size();
            while (left > 0) {
                ssize_t n = ::write(f.fd, p, left);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    Log::Error("varnet: writing the recording {} failed ({}); the rest of the match is not recorded", f.path,
                               std::strerror(errno));
                    f.failed = true;
                    break;
                }
                p += n;
                left -= size_t(n);
            }
        }
        // A file whose write failed is still closed here; fd -1 then turns any later job for it
        // into a no-op.
        if (job.close && f.fd >= 0) {
            ::fsync(f.fd);
            ::close(f.fd);
            f.fd = -1;
        }
        lock.lock();
        queued_ -= job.bytes.size();
        busy_ = false;
        if (jobs_.empty()) idle_.notify_all();
    }
}

std::unique_ptr<RoomRecording> RoomRecording::Start(RecordWriter& writer, const std::string& dir,
                                                    const wire::RecordingHeader& header, uint64_t maxBytes,
                                                    std::string& error) {
    // The room's name is a peer's text: only letters, digits, '-' and '_' reach the file name.
    std::string safe;
    for (char c : header.room)
        safe += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    if (safe.size() > 40) safe.resize(40);
    auto rec = std::unique_ptr<RoomRecording>(new RoomRecording());
    rec->writer_ = &writer;
    rec->room_ = header.room;
    rec->maxBytes_ = maxBytes;
    // Open refuses an existing name with EEXIST, and only that error earns another try. Start 1700
    // and room "a b" give 1700-a_b.vrec, then 1700-a_b-1.vrec, up to -99.
    for (int attempt = 0; attempt < 100 && !rec->file_; ++attempt) {
        rec->path_ = (std::filesystem::path(dir) /
                      fmt::format("{}-{}{}.vrec", header.startWallMs, safe, attempt ? fmt::format("-{}", attempt) : ""))
                         .string();
        rec->file_ = writer.Open(rec->path_);
        if (!rec->file_ && errno != EEXIST) break;
    }
    if (!rec->file_) {
        error = fmt::format("cannot create a file in {}: {}", dir, std::strerror(errno));
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    wire::EncodeRecordingHeader(header, bytes);
    // The header waits as the block's first bytes, so it counts toward the cap and reaches the
    // file ahead of the records.
    rec->block_ = std::move(bytes);
    return rec;
}

RoomRecording::~RoomRecording() {
    if (!file_) return;
    HandOver();
    writer_->Close(file_);
}

void RoomRecording::Cut(const std::string& why) {
    if (cut_) return;
    cut_ = true;
    Log::Warning("varnet: the recording of room '{}' stopped at {} bytes: {}; {} holds the match so far", room_, written_,
                 why, path_);
}

// Records gather in a block that goes to the writer when full: a hand-over per record (a lock
// and a wake-up) cost more than the relaying itself.
void RoomRecording::Add(uint32_t serverTimeMs, wire::RecordKind kind, std::span<const uint8_t> bytes) {
    if (!active()) return;
    size_t before = block_.size();
    wire::EncodeRecord(serverTimeMs, kind, bytes, block_);
    // The record is encoded first to learn its size, then taken back if it does not fit. With a
    // cap of 1000, 900 written and 60 in the block, a 50 byte record makes 1010, so the block
    // shrinks to 60 again.
    if (written_ + block_.size() > maxBytes_) {
        block_.resize(before);
        // Must come before Cut, because HandOver does nothing once cut_ is set.
        HandOver();
        return Cut(fmt::format("its cap of {} bytes", maxBytes_));
    }
    if (block_.size() >= kBlockBytes) HandOver();
}

void RoomRecording::HandOver() {
    if (block_.empty() || cut_) return;
    size_t n = block_.size();
    // Write takes the block by value, so its bytes are gone even when refused; n has to be read
    // before the move.
    if (!writer_->Write(file_, std::move(block_))) {
        block_.clear();
        return Cut("the disk is not keeping up");
    }
    written_ += n;
    block_.clear();
    block_.reserve(kBlockBytes + 1024);
}

void RoomRecording::End(uint32_t serverTimeMs, const std::string& reason) {
    if (!file_) return;
    if (!cut_) {
        wire::EncodeRecord(serverTimeMs, wire::RecordKind::End,
                           std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(reason.data()), reason.size()), block_);
        HandOver();
    }
    writer_->Close(file_);
    // Without the reset the destructor would queue a second close.
    file_.reset();
}

}  // namespace ft::service

/*
 * Hashes a growing file on a worker thread that follows the writer. Written raises the target, Run
 * reads up to it, and Finish waits until Run has caught up and stored a result or a failure. The
 * mutex guards the target, flags and outcome, while reading and hashing happen outside it.
 */
#include "platform/catalog/TrailingChecksum.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace catalog {

TrailingChecksum::TrailingChecksum(const std::filesystem::path& _file) : file(_file) {
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) failure = "cannot read back '" + file.string() + "': " + std::strerror(errno);
    try {
        thread = std::thread([this] { Run(); });
    } catch (...) {
        // The destructor does not run when a constructor throws, so the descriptor is closed here.
        if (fd >= 0) ::close(fd);
        throw;
    }
}

TrailingChecksum::~TrailingChecksum() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    // The worker may still be reading, so the descriptor is closed only after the join.
    thread.join();
    if (fd >= 0) ::close(fd);
}

// Takes the running total, not the last write's size: after 4096 bytes and then 1024 more, pass
// 5120.
void TrailingChecksum::Written(std::uint64_t _total) {
    {
        std::lock_guard lock(mutex);
        target = _total;
    }
    wake.notify_all();
}

engine::Result<FileChecksums> TrailingChecksum::Finish() {
    std::unique_lock lock(mutex);
    finishing = true;
    wake.notify_all();
    wake.wait(lock, [this] { return done; });
    if (!failure.empty()) return engine::Result<FileChecksums>::Failure(failure);
    return engine::Result<FileChecksums>::Success(result);
}

void TrailingChecksum::Run() {
    StreamChecksum sums;
    std::vector<std::uint8_t> chunk(std::size_t(1) << 20);
    std::uint64_t summed = 0;
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return stopping || finishing || target > summed; });
        if (stopping) break;
        if (target == summed && finishing) break;
        const std::uint64_t until = target;
        const bool readable = failure.empty();
        lock.unlock();
        // Reads what was written by now; a failed read is kept and reported by Finish.
        std::string error;
        while (readable && summed < until) {
            const std::size_t want = std::size_t(std::min<std::uint64_t>(chunk.size(), until - summed));
            // Reading at an explicit offset lets a short read simply continue from summed.
            const ssize_t got = ::pread(fd, chunk.data(), want, off_t(summed));
            if (got < 0 && errno == EINTR) continue;  // a signal is not a failed read
            if (got <= 0) {
                error = "cannot read back '" + file.string() + "': " + (got < 0 ? std::strerror(errno) : "it is shorter than written");
                break;
            }
            sums.Add(std::span(chunk.data(), std::size_t(got)));
            summed += std::uint64_t(got);
        }
        lock.lock();
        if (!error.empty() && failure.empty()) failure = error;
        // Without this the wait condition would stay true and the loop would spin.
        if (!failure.empty()) summed = target;  // nothing more to read; Finish reports it
    }
    if (failure.empty() && !stopping) result = FileChecksums{sums.Size(), sums.Crc32(), sums.Sha256Hex()};
    done = true;
    wake.notify_all();
}

} // namespace catalog

#pragma once
// catalog::TrailingChecksum: the size, CRC-32 and SHA-256 of a file while it is being
// written, computed on a thread of its own that reads back the bytes already written (they
// are in the page cache). The writer thread then only writes: a download's bytes are hashed
// in parallel with receiving them instead of in series on the HTTP client's I/O thread.
//
// Use: construct with the file's path once it exists, call Written(total) after each write
// (total: the bytes now in the file, in order), then Finish() once. The destructor stops the
// thread (whatever it was doing). Written and Finish from one thread.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "platform/catalog/Checksums.h"
#include "platform/engine/Result.h"

namespace catalog {

class TrailingChecksum {
public:
    explicit TrailingChecksum(const std::filesystem::path& _file);
    ~TrailingChecksum();
    TrailingChecksum(const TrailingChecksum&) = delete;
    TrailingChecksum& operator=(const TrailingChecksum&) = delete;

    void Written(std::uint64_t _total);
    // Waits until every written byte is summed; fails naming the file when it could not be
    // read back.
    engine::Result<FileChecksums> Finish();

private:
    void Run();

    std::filesystem::path file;
    int fd = -1;
    std::mutex mutex;
    std::condition_variable wake;
    std::uint64_t target = 0;  // bytes written so far
    bool finishing = false;
    bool stopping = false;
    bool done = false;
    std::string failure;
    FileChecksums result;
    std::thread thread;
};

} // namespace catalog

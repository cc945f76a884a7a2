// What a failed or interrupted download leaves in the device cache: a corrupted package and a
// process killed in the middle of the transfer leave nothing that passes for valid, and the
// next run downloads again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "DownloaderFixture.h"
#include "ThrottledRelay.h"
#include "platform/catalog/DeviceCache.h"

// POSIX leaves it to the program to declare this variable. It is handed to posix_spawn so that the
// child gets the test's environment.
extern char** environ;

namespace {

using namespace tessel_test;
using Commom::AssetsDownloader;
namespace fs = std::filesystem;

// The published size and both checksums, followed by the label that names the package in messages,
// such as "package 'killed'". The order of the values has to match the fields of the returned
// type.
catalog::PackageExpectation ExpectationOf(const PublishedBundle& _bundle) {
    return {_bundle.Entry.Size, _bundle.Entry.Crc32, _bundle.Entry.Sha256, "package '" + _bundle.Name + "'"};
}

std::vector<std::string> FilesUnder(const fs::path& _folder) {
    std::vector<std::string> files;
    std::error_code error;
    // A folder that cannot be opened sets the error and ends the loop at once, so an empty list
    // stands for a missing folder as well as an empty one.
    for (auto it = fs::recursive_directory_iterator(_folder, error); !error && it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file()) files.push_back(fs::relative(it->path(), _folder).string());
    return files;
}

// Inverts one bit of the byte at the offset, for example 0x41 becomes 0x61. The byte is sure to
// change while the file keeps its length, so a size check alone cannot notice it.
void FlipByte(const fs::path& _file, std::streamoff _offset) {
    std::fstream file(_file, std::ios::binary | std::ios::in | std::ios::out);
    file.seekg(_offset);
    char byte = 0;
    file.get(byte);
    // Reading moved the position past the byte, and a file stream needs a seek between reading and
    // writing anyway.
    file.seekp(_offset);
    file.put(static_cast<char>(byte ^ 0x20));
}

class AssetsDownloaderCacheTest : public DownloaderTest {
protected:
    // The downloader's events for one request that must finish.
    std::vector<std::string> RunToFinished(const PublishedBundle& _bundle) {
        AssetsDownloader downloader(host);
        EventTrace trace(downloader);
        downloader.GetBundleSizeAndDownload(_bundle.CatalogUrl, _bundle.Name);
        // An error event ends the wait too, so an unexpected failure appears in the returned lines
        // instead of running into the time limit.
        EXPECT_TRUE(StepUntil([&] { return trace.Finished + trace.Errors > 0; }));
        std::vector<std::string> lines;
        // How many progress events arrive depends on timing, so they are left out to keep the
        // comparison exact.
        for (const auto& line : trace.Lines)
            if (line != "progress") lines.push_back(line);
        return lines;
    }
};

TEST_F(AssetsDownloaderCacheTest, CorruptedPackageFailsItsLoadAndLeavesNoCacheEntry) {
    // Both paths: the first load fetches it (1 KB and more), or the dependency download does.
    for (size_t size : {size_t(6000), size_t(999)}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        PublishedBundle bundle = Publish("corrupt" + std::to_string(size), size);
        // The file is changed after publishing, so the catalog still carries the checksums of the
        // intact bytes. The flipped byte sits at offset 3000 or 499.
        FlipByte(bundle.PackageFile, static_cast<std::streamoff>(size / 2));

        // A failed dependency download still ends in "finished"; the failure shows at the load.
        const std::string start = size < 1000 ? "start true 0" : "start false 6";
        EXPECT_EQ(RunToFinished(bundle), (std::vector<std::string>{start, "finished " + bundle.Name}));
        // An empty text would mean that the load succeeded.
        const std::string failure = LoadBundle(bundle);

        EXPECT_NE(failure.find("package '" + bundle.Name + "' from " + bundle.PackageUrl + " failed verification"),
                  std::string::npos) << failure;
        EXPECT_NE(failure.find("SHA-256"), std::string::npos) << failure;
        auto cache = catalogs.GetDeviceCache();
        // The entry is looked for through the cache and on the disk, so a file that the cache
        // merely refuses to report would still be found.
        EXPECT_FALSE(cache->Contains(bundle.PackageUrl, bundle.Entry.Hash));
        EXPECT_FALSE(fs::exists(cache->EntryPath(bundle.PackageUrl, bundle.Entry.Hash)));
        EXPECT_EQ(FilesUnder(cache->GetTemporaryFolder()), std::vector<std::string>{});
    }
}

// content_download_child with its stdout on a pipe and its stderr in a file.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& _arguments, const fs::path& _stderrFile) {
        int fds[2];
        // Close-on-exec keeps both pipe ends out of the child; the duplicate made on descriptor 1
        // below does not carry the flag and stays open. If the pipe fails, pid and output keep
        // their -1 and the destructor has nothing to do.
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        std::vector<std::string> argv = {CONTENT_DOWNLOAD_CHILD};
        argv.insert(argv.end(), _arguments.begin(), _arguments.end());
        std::vector<char*> raw;
        // The pointers lead into the strings of argv, so argv must not change from here until the
        // spawn. The null entry ends the list.
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, _stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to give up its write end, otherwise reading would never report the end of
        // output after the child has gone.
        close(fds[1]);
        output = fds[0];
    }
    ~ChildProcess() {
        if (pid > 0) {
            // The wait after the signal collects the exit status, so no zombie is left. The guard
            // matters because kill with a pid of -1 would address a whole set of processes.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (output >= 0) close(output);
    }
    bool Running() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
    // Waits for a line starting with _prefix; everything read is kept in Output.
    bool WaitForLine(const std::string& _prefix, std::chrono::seconds _limit) {
        const auto until = std::chrono::steady_clock::now() + _limit;
        while (std::chrono::steady_clock::now() < until) {
            // The prefix counts only at the start of a line: after a newline, or at position 0,
            // where rfind is confined to that one place. The rest of the line may not have arrived
            // yet.
            if (Output.find("\n" + _prefix) != std::string::npos || Output.rfind(_prefix, 0) == 0) return true;
            // A quiet 50 ms reads as true and the loop goes on; false means that the output has
            // ended, so waiting longer is pointless.
            if (!ReadSome(50)) return false;
        }
        return false;
    }
    // SIGKILL; true when that is what ended it.
    bool Kill() {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // Keeps the destructor from signalling a pid that has been collected and may belong to
        // another process by then.
        pid = -1;
        // Fetches what the child wrote before it died, so that Output is complete when the test
        // searches it.
        while (ReadSome(0)) {}
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    std::string Output;

private:
    bool ReadSome(int _waitMs) {
        pollfd waiting{output, POLLIN, 0};
        // With a wait, a timeout means "try again" and gives true. With a wait of 0 it means that
        // nothing is left for now and gives false, which ends the draining loop in Kill().
        if (poll(&waiting, 1, _waitMs) <= 0) return _waitMs > 0;
        char chunk[512];
        const ssize_t got = read(output, chunk, sizeof chunk);
        if (got <= 0) return false;
        Output.append(chunk, static_cast<size_t>(got));
        return true;
    }
    pid_t pid = -1;
    int output = -1;
};

TEST_F(AssetsDownloaderCacheTest, ProcessKilledMidTransferLeavesNoValidEntryAndTheNextRunDownloadsAgain) {
    // Replies through the relay come at about 1 MB/s, so the 1.5 MB package takes a while.
    ThrottledRelay relay(server->Port(), 1000 * 1000);
    // Publishing under the relay's port makes the bundle's URLs lead through the throttle instead
    // of straight to the server.
    const std::string relayOrigin = "https://127.0.0.1:" + std::to_string(relay.Port());
    PublishedBundle bundle = PublishBundle(ContentFolder(), relayOrigin, "killed", 1500 * 1000);
    const fs::path cacheFolder = scratch.Path() / "child-cache";

    {
        ChildProcess child({CaFile().string(), cacheFolder.string(), bundle.CatalogUrl, bundle.Name},
                           scratch.Path() / "child-stderr.txt");
        // The transfer begins after the start event, on either path.
        ASSERT_TRUE(child.WaitForLine("start", std::chrono::seconds(20)))
            << child.Output << tessel_server_test::ReadFile(scratch.Path() / "child-stderr.txt");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // A quarter of the package is about 375 KB, reached after some 0.4 s at this rate. More
        // than a second of transfer then remains in which the kill can land.
        while (relay.RepliedBytes() < bundle.Entry.Size / 4 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GE(relay.RepliedBytes(), bundle.Entry.Size / 4);
        // This and the next two checks prove that the kill struck mid-transfer: the child was
        // alive, the signal ended it, and it had not reported a load.
        ASSERT_TRUE(child.Running()) << child.Output;
        ASSERT_TRUE(child.Kill());
        ASSERT_EQ(child.Output.find("loaded"), std::string::npos) << "the transfer ended before the kill: " << child.Output;
    }

    // The next run, with the same device cache.
    relay.SetThrottled(false);
    // These must be the folders the child used. With others the checks below would pass on an
    // empty cache and prove nothing.
    catalogs.SetCacheFolders(cacheFolder / "packages", cacheFolder / "tmp");
    auto cache = catalogs.GetDeviceCache();
    EXPECT_FALSE(cache->Contains(bundle.PackageUrl, bundle.Entry.Hash, ExpectationOf(bundle)));
    EXPECT_EQ(FilesUnder(cache->GetTemporaryFolder()), std::vector<std::string>{}) << "partial downloads are swept at start";

    // The start value of 1500 is the full 1.5 MB in units of 1000 bytes, so nothing of the broken
    // transfer was credited.
    EXPECT_EQ(RunToFinished(bundle), (std::vector<std::string>{"start false 1500", "finished killed"}));
    size_t loaded = 0;
    EXPECT_EQ(LoadBundle(bundle, &loaded), "");
    EXPECT_EQ(loaded, bundle.Payload.size());
    EXPECT_TRUE(cache->Contains(bundle.PackageUrl, bundle.Entry.Hash, ExpectationOf(bundle)));
}

} // namespace

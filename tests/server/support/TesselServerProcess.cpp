/*
 * Starts the server program with fork and exec, learns its address from its standard output and
 * later ends it. Start blocks until the address is read or the deadline passes, then hands the
 * pipe to a thread that discards further output. Stop relies on the end of the child to finish
 * that thread, and removes the data folder last.
 */
#include "support/TesselServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace tessel_test {

namespace {

// Reads one line, giving up at _deadline; false at EOF or timeout.
bool ReadLine(int _fd, std::string& _buffer, std::string& _line, std::chrono::steady_clock::time_point _deadline)
{
    // Bytes after the line break stay in _buffer for the next call, since one read can bring
    // several lines. An unfinished line at EOF is not returned.
    for (;;) {
        if (const size_t end = _buffer.find('\n'); end != std::string::npos) {
            _line = _buffer.substr(0, end);
            _buffer.erase(0, end + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(_deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd waiting{_fd, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the deadline check decides.
        if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[1024];
        const ssize_t n = read(_fd, chunk, sizeof(chunk));
        if (n <= 0) return false;
        _buffer.append(chunk, static_cast<size_t>(n));
    }
}

} // namespace

TesselServerProcess::~TesselServerProcess() { Stop(); }

void TesselServerProcess::Start(Options _options)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tessel-server-data-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    dataFolder = pattern;

    std::vector<std::string> arguments = {TESSEL_SERVER_EXE, "--data", dataFolder.string(), "--port", "0",
                                          "--seed", TESSEL_SEED_FILE};
    if (_options.PlainHttp) arguments.push_back("--http");
    if (_options.Faults) arguments.push_back("--faults");
    if (!_options.Content.empty()) arguments.insert(arguments.end(), {"--content", _options.Content});
    std::vector<char*> argv;
    // The pointers refer into the strings of arguments, so that vector must be complete before
    // this loop and stay unchanged until exec.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec drops both original ends in the server; the copy that dup2 puts on standard
    // output stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // Its log goes to a file, shown when it fails to start.
    const std::string logFile = (dataFolder / "server.log").string();
    pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec. The server ends with the test process,
        // even when that one crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(pipeFds[1], STDOUT_FILENO);
        const int logFd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (logFd >= 0) dup2(logFd, STDERR_FILENO);
        execv(TESSEL_SERVER_EXE, argv.data());
        // _exit skips the exit handlers and buffered output inherited from the test process. It
        // also closes the pipe, so a failed exec reaches the parent as EOF without waiting for the
        // deadline.
        _exit(127);
    }
    // The parent must give up its write end, or reading would never see EOF once the server is
    // gone.
    close(pipeFds[1]);
    output = pipeFds[0];
    if (pid < 0) throw std::runtime_error(std::string("cannot start " TESSEL_SERVER_EXE ": ") + std::strerror(errno));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string buffer, line;
    while ((origin.empty() || (caFile.empty() && !_options.PlainHttp)) && ReadLine(output, buffer, line, deadline)) {
        if (line.rfind("listening ", 0) == 0) origin = line.substr(10);
        if (line.rfind("ca ", 0) == 0 && line != "ca none") caFile = line.substr(3);
    }
    if (origin.empty()) {
        std::ifstream logText(logFile);
        const std::string logged((std::istreambuf_iterator<char>(logText)), std::istreambuf_iterator<char>());
        // The log is read before this call because Stop deletes the folder that holds it.
        Stop();
        throw std::runtime_error("tessel-server did not announce where it listens; its log:\n" + logged);
    }
    // Keep reading its output so that a later write never blocks it.
    drain = std::thread([fd = output] {
        char chunk[4096];
        while (read(fd, chunk, sizeof(chunk)) > 0) {}
    });
}

void TesselServerProcess::Stop()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }
    // Once the server has been waited for, its end of the pipe is closed and the drain thread sees
    // EOF. The descriptor is closed only after the join, so the thread cannot read from a reused
    // number.
    if (drain.joinable()) drain.join();
    if (output >= 0) close(output);
    output = -1;
    if (!dataFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dataFolder, ignored);
        dataFolder.clear();
    }
}

} // namespace tessel_test

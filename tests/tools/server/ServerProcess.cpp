/*
 * Starts the server binary as a child process, learns from its stdout when it is ready, and ends
 * and reaps it. The long-lived object and the one-shot RunToExit() share the same two steps,
 * Spawn() and WaitFor(). The child's stdout goes into a pipe, while its stderr goes to a file that
 * can be read at any moment, even while the server runs. Problems with the child are reported as
 * state or exit codes, not as exceptions.
 */
#include "ServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tessel_server_test {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Everything that allocates is prepared before the fork, because another thread may hold the
// allocator's lock at that moment and the child would then wait for it forever. Returns -1 when
// the fork fails.
pid_t Spawn(const std::vector<std::string>& _arguments, int _stdoutFd, const fs::path& _stderrFile) {
    std::vector<std::string> argv = {TESSEL_SERVER_BINARY};
    argv.insert(argv.end(), _arguments.begin(), _arguments.end());
    std::vector<char*> raw;
    // The pointers lead into the strings of argv, which must not change until exec; execv() also
    // needs the closing null pointer.
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);

    const std::string errorFile = _stderrFile.string();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec. The server ends with the test process,
        // even when that one crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int in = open("/dev/null", O_RDONLY);
        if (in >= 0) dup2(in, 0);
        // The copy made by dup2() stays open across exec, while the pipe's own descriptors close
        // there because they were opened with O_CLOEXEC.
        dup2(_stdoutFd, 1);
        const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err >= 0) dup2(err, 2);
        execv(raw[0], raw.data());
        // Reached only when exec fails. _exit() skips the exit handlers and buffered output that
        // the child inherited from the test program.
        _exit(127);
    }
    return pid;
}

// The exit status, or -1 when it did not end in time (or was killed by a signal).
int WaitFor(pid_t _pid, double _seconds, bool* _ended = nullptr) {
    auto deadline = Clock::now() + std::chrono::duration<double>(_seconds);
    while (true) {
        int status = 0;
        // WNOHANG returns at once, with 0 while the child still runs, so the deadline is checked
        // about every 10 ms.
        pid_t done = waitpid(_pid, &status, WNOHANG);
        if (done == _pid) {
            if (_ended) *_ended = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (Clock::now() > deadline) {
            if (_ended) *_ended = false;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Reads until end of file, which comes only once every write end of the pipe is closed. Call it
// after the child has ended and the parent has closed its own copy.
std::string Drain(int _fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(_fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    return text;
}

} // namespace

fs::path SampleSeed() { return fs::path(TESSEL_TEST_SOURCE_DIR) / "samples" / "server" / "seed.json"; }

// A file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& _file, const std::string& _text) {
    fs::create_directories(_file.parent_path());
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // a server is started on it.
    std::ofstream(_file, std::ios::binary) << _text;
}

TempFolder::TempFolder() {
    // mkdtemp() replaces the six X in place, so the string holds the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "tessel-server-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempFolder::~TempFolder() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// ownFolder is declared before the two paths built from it. It is also destroyed after the
// destructor body has stopped the child, so the folder is not removed under a running server.
ServerProcess::ServerProcess(std::vector<std::string> _arguments, const fs::path& _dataFolder)
    : dataFolder(_dataFolder.empty() ? ownFolder.Path() / "data" : _dataFolder),
      stderrFile(ownFolder.Path() / "stderr.txt") {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        failure = "pipe failed";
        return;
    }
    std::vector<std::string> arguments = {"--data", dataFolder.string(), "--port", "0"};
    arguments.insert(arguments.end(), _arguments.begin(), _arguments.end());
    pid = Spawn(arguments, pipeFds[1], stderrFile);
    // With this copy left open, read() would never report the end of the stream when the child
    // exits early.
    close(pipeFds[1]);
    stdoutFd = pipeFds[0];
    if (pid < 0) {
        failure = "cannot start " TESSEL_SERVER_BINARY;
        return;
    }

    // The start lines, in any order, within the time a slow machine needs.
    std::string buffer;
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while ((url.empty() || ca.empty() || webSocketUrl.empty()) && Clock::now() < deadline) {
        pollfd p{stdoutFd, POLLIN, 0};
        // Waits at most 100 ms at a time, so a silent child cannot hold the loop past its
        // deadline.
        if (poll(&p, 1, 100) <= 0) continue;
        char chunk[512];
        ssize_t n = read(stdoutFd, chunk, sizeof chunk);
        if (n <= 0) break;  // exited
        buffer.append(chunk, size_t(n));
        size_t end;
        // A read may bring several lines or only part of one. Complete lines are taken out, and
        // the rest waits in the buffer for the next read.
        while ((end = buffer.find('\n')) != std::string::npos) {
            std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            if (line.rfind("listening ", 0) == 0) url = line.substr(10);
            else if (line.rfind("ca ", 0) == 0) ca = line.substr(3);
            else if (line.rfind("websocket ", 0) == 0) webSocketUrl = line.substr(10);
        }
    }
    // The WebSocket line is waited for but not required.
    if (url.empty() || ca.empty()) {
        failure = "tessel-server did not start: " + Stderr();
        // Started() looks only at url, so it must be emptied when just the ca line is missing.
        url.clear();
    }
}

ServerProcess::~ServerProcess() {
    Stop();
    if (stdoutFd >= 0) close(stdoutFd);
}

int ServerProcess::Port() const { return std::atoi(url.substr(url.rfind(':') + 1).c_str()); }

std::string ServerProcess::Stderr() const { return ReadFile(stderrFile); }

// Can be called again: once pid is -1, later calls, the destructor's among them, return the stored
// code. A child that outlasts the 15 seconds is killed, and its code stays -1.
int ServerProcess::Stop() {
    if (pid < 0) return exitCode;
    kill(pid, SIGTERM);
    bool ended = false;
    exitCode = WaitFor(pid, 15, &ended);
    if (!ended) {
        kill(pid, SIGKILL);
        // Reaps the killed child, which would otherwise remain as a zombie.
        WaitFor(pid, 5);
    }
    pid = -1;
    return exitCode;
}

ExitResult ServerProcess::RunToExit(const std::vector<std::string>& _arguments, double _timeoutSeconds) {
    TempFolder scratch;
    ExitResult result;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    fs::path errors = scratch.Path() / "stderr.txt";
    pid_t child = Spawn(_arguments, pipeFds[1], errors);
    close(pipeFds[1]);
    if (child < 0) {
        close(pipeFds[0]);
        return result;
    }
    bool ended = false;
    result.Code = WaitFor(child, _timeoutSeconds, &ended);
    if (!ended) {
        kill(child, SIGKILL);
        WaitFor(child, 5);
        result.Code = -1;
    }
    // The pipe still holds what the child wrote before it ended.
    result.Stdout = Drain(pipeFds[0]);
    close(pipeFds[0]);
    result.Stderr = ReadFile(errors);
    return result;
}

} // namespace tessel_server_test

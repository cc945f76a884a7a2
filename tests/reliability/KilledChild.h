#pragma once
// Runs a child program for a while, kills it with SIGKILL and gives what it printed on
// stdout, one string per line (the crash-safety tests' writers report their commits there).
// The while counts from the child's first line ("started", printed first thing in main), so a
// slow start (a sanitizer build, a loaded machine) does not use up the run.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace reliability {

inline std::vector<std::string> RunAndKill(const std::vector<std::string>& _command, std::chrono::milliseconds _runFor) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    std::vector<char*> argv;
    for (const std::string& part : _command) argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string first;
    const auto startBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (first.empty() || first.back() != '\n') {
        pollfd readable{pipeFds[0], POLLIN, 0};
        char c = 0;
        if (std::chrono::steady_clock::now() > startBy) break;
        if (::poll(&readable, 1, 100) != 1) continue;
        if (::read(pipeFds[0], &c, 1) != 1) break;
        first.push_back(c);
    }
    std::this_thread::sleep_for(_runFor);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    std::vector<std::string> lines;
    if (!first.empty()) {
        if (first.back() == '\n') first.pop_back();
        lines.push_back(first);
    }
    FILE* out = ::fdopen(pipeFds[0], "r");
    char line[512];
    while (std::fgets(line, sizeof line, out)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        lines.push_back(std::move(text));
    }
    std::fclose(out);
    return lines;
}

} // namespace reliability

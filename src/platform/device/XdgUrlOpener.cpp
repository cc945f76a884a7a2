/*
 * Starts the handler as a child process and keeps its pid until waitpid reports it gone. Launch
 * collects ended children before it spawns the next one. The destructor makes one more such pass
 * and does not block on children still running.
 */
#include "platform/device/XdgUrlOpener.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/engine/Log.h"

extern char** environ;

namespace device {

XdgUrlOpener::XdgUrlOpener(std::string _program) : program(std::move(_program)) {}

XdgUrlOpener::~XdgUrlOpener() { ReapFinished(); }

void XdgUrlOpener::ReapFinished() {
    std::erase_if(children, [](pid_t _child) {
        int status = 0;
        // With WNOHANG a running child gives 0 and stays listed; ECHILD means there is no such
        // child to wait for, so its pid is dropped.
        const pid_t done = waitpid(_child, &status, WNOHANG);
        return done == _child || (done < 0 && errno == ECHILD);
    });
}

bool XdgUrlOpener::Launch(const std::string& _url) {
    ReapFinished();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The handler gets no terminal input from us.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::string arg0 = program;
    std::string arg1 = _url;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t child = 0;
    const int rc = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so strerror gets rc and not errno.
    if (rc != 0) {
        engine::Log::Error("OpenURL: " + program + " could not be started: " + std::strerror(rc));
        return false;
    }
    children.push_back(child);
    return true;
}

} // namespace device

/*
 * Starts a program with its output redirected to two files in a temporary folder, polls until it
 * ends or the time is up, then reads the files back. Files rather than pipes mean a program with
 * much output cannot block on a full pipe while the parent only waits. The folder lives as long as
 * the call, so the output is copied into the result before it goes.
 */
#include "ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tessel_test {
namespace {

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::filesystem::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The folder that takes the program's stdout and stderr, removed with everything in it.
class CaptureFolder {
public:
    CaptureFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessel-run-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the path is taken from the buffer only afterwards.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a capture folder");
        path = pattern;
    }
    ~CaptureFolder() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path, ignored);
    }
    CaptureFolder(const CaptureFolder&) = delete;
    CaptureFolder& operator=(const CaptureFolder&) = delete;
    const std::filesystem::path& Path() const { return path; }

private:
    std::filesystem::path path;
};

} // namespace


ProgramResult RunProgram(const std::string& _binary, const std::vector<std::string>& _arguments,
                         const std::vector<std::string>& _unset, double _timeoutSeconds) {
    CaptureFolder capture;
    const std::string out = (capture.Path() / "stdout").string(), err = (capture.Path() / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<std::string> words = {_binary};
    words.insert(words.end(), _arguments.begin(), _arguments.end());
    std::vector<char*> argv;
    // These pointers aim into the strings of words, which must not change or grow until the spawn.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** at = environ; *at; ++at) {
        bool removed = false;
        // Only a whole name followed by '=' matches: with "HOME" in _unset, "HOME=/x" is dropped
        // and "HOMEPAGE=1" stays.
        for (const auto& name : _unset)
            removed = removed || (std::strncmp(*at, name.c_str(), name.size()) == 0 && (*at)[name.size()] == '=');
        if (!removed) envp.push_back(*at);
    }
    envp.push_back(nullptr);

    pid_t child = 0;
    const int spawned = posix_spawn(&child, _binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    // Released before the check, so the throwing path frees it as well.
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + _binary);

    ProgramResult result;
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(_timeoutSeconds);
    pid_t waited = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs.
    while ((waited = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waited == 0) {
        kill(child, SIGKILL);
        // Reaps the killed child so no zombie remains; Code keeps its -1.
        waitpid(child, &status, 0);
    } else if (WIFEXITED(status)) {
        result.Code = WEXITSTATUS(status);
    }
    // Read once the child has ended, so a killed program still returns what it wrote until then.
    result.Stdout = ReadAll(out);
    result.Stderr = ReadAll(err);
    return result;
}

} // namespace tessel_test

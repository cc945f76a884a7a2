/*
 * Runs the C# compiler as a child process and returns the bytes of the module it builds. The
 * process-wide toolchain settings choose the compiler and the API assembly, and have to be set
 * before compiling. Module and log live in a scratch folder that goes away when the call ends, so
 * results are read into memory before returning.
 */
#include "ScriptCompiler.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "Files.h"

// POSIX leaves this declaration to the program; it hands the parent's environment to the compiler.
extern char** environ;

namespace pack {

namespace {

namespace fs = std::filesystem;
using Bytes = engine::Result<std::vector<std::uint8_t>>;

// Created on first use and then shared by the setter, the getter and CompileScripts. Changes to it
// are not locked.
ScriptToolchain& Toolchain() {
    static ScriptToolchain toolchain = [] {
        ScriptToolchain made;
#ifdef TESSEL_PACK_API_ASSEMBLY
        made.ApiAssembly = TESSEL_PACK_API_ASSEMBLY;
#endif
        return made;
    }();
    return toolchain;
}

// A private scratch folder, removed with its contents.
class Scratch {
public:
    Scratch() {
        std::random_device seed;
        // The process id and a random number keep the folders of simultaneous runs apart.
        path = fs::temp_directory_path() / ("tessel-pack-mcs-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
        fs::create_directories(path);
    }
    ~Scratch() {
        std::error_code ignored;
        // The overload with an error code is used because an exception leaving a destructor would
        // end the program.
        fs::remove_all(path, ignored);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& Path() const { return path; }

private:
    fs::path path;
};

std::string ReadAll(const fs::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

void SetScriptToolchain(ScriptToolchain _toolchain) { Toolchain() = std::move(_toolchain); }

const ScriptToolchain& CurrentScriptToolchain() { return Toolchain(); }

Bytes CompileScripts(const fs::path& _folder, const std::vector<fs::path>& _sources) {
    const ScriptToolchain& toolchain = Toolchain();
    if (toolchain.ApiAssembly.empty())
        return Bytes::Failure(At(_folder, "cannot compile scripts: no Tessel.Api.dll known (give --api PATH)"));
    std::error_code error;
    if (!fs::is_regular_file(toolchain.ApiAssembly, error))
        return Bytes::Failure(At(_folder, "cannot compile scripts: no " + toolchain.ApiAssembly.string()));

    Scratch scratch;
    const fs::path module = scratch.Path() / "module.dll";
    const fs::path log = scratch.Path() / "mcs.log";
    std::vector<std::string> arguments = {toolchain.Mcs, "-nologo", "-target:library", "-out:" + module.string(),
                                          "-r:" + toolchain.ApiAssembly.string()};
    for (const auto& source : _sources) arguments.push_back(source.string());
    // These pointers refer into the strings of arguments, which must not change until the spawn is
    // done. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added, so stderr is duplicated from the log that
    // stdout was just opened on.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, toolchain.Mcs.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return Bytes::Failure(At(_folder, "cannot start the C# compiler '" + toolchain.Mcs + "' (give --mcs PATH)"));
    int status = 0;
    // A signal can interrupt the wait with EINTR, in which case it is simply repeated.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return Bytes::Failure(At(_folder, "lost the C# compiler '" + toolchain.Mcs + "'"));
    // WEXITSTATUS means something only after a normal exit, hence the order. An exit code of 0
    // without a module also counts as failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::is_regular_file(module, error))
        return Bytes::Failure(At(_folder, "the C# scripts do not compile:\n" + ReadAll(log)));
    return ReadBytes(module);
}

} // namespace pack

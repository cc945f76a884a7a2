#pragma once
// ServerProcess: one tessel-server child for a test — started with a fresh temporary data
// folder (removed with the object), the start lines read from its stdout, stopped with
// SIGTERM (SIGKILL after a grace period) when the object goes. RunToExit() runs one that
// is expected to refuse to start and gives its exit code and stderr.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tessel_server_test {

std::filesystem::path SampleSeed();  // samples/server/seed.json
std::string ReadFile(const std::filesystem::path& _file);
void WriteFile(const std::filesystem::path& _file, const std::string& _text);

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return path; }

private:
    std::filesystem::path path;
};

struct ExitResult {
    int Code = -1;       // exit status, -1 when killed or not finished in time
    std::string Stdout;
    std::string Stderr;
};

class ServerProcess {
public:
    // _arguments come after "--data DIR --port 0"; a start that does not print both lines
    // in time fails the calling test (Started() false, Failure() says why).
    explicit ServerProcess(std::vector<std::string> _arguments, const std::filesystem::path& _dataFolder = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool Started() const { return !url.empty(); }
    const std::string& Failure() const { return failure; }
    const std::string& Url() const { return url; }      // "http://127.0.0.1:PORT"
    const std::string& CaLine() const { return ca; }    // text after "ca "
    const std::string& WebSocketUrl() const { return webSocketUrl; }  // "wss://127.0.0.1:PORT/echo"
    int Port() const;
    const std::filesystem::path& DataFolder() const { return dataFolder; }
    std::string Secret() const { return ReadFile(dataFolder / "jwt-secret"); }
    std::filesystem::path Database() const { return dataFolder / "tessel-server.db"; }
    std::string Stderr() const;  // what it logged so far
    // Stops it and returns its exit code (0 for a clean stop).
    int Stop();

    static ExitResult RunToExit(const std::vector<std::string>& _arguments, double _timeoutSeconds = 20);

private:
    TempFolder ownFolder;
    std::filesystem::path dataFolder;
    std::filesystem::path stderrFile;
    pid_t pid = -1;
    int stdoutFd = -1;
    std::string url, ca, webSocketUrl, failure;
    int exitCode = -1;
};

} // namespace tessel_server_test

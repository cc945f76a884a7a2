#pragma once
// Runs the reference tessel-server as a child process on a free loopback port, with a
// temporary data folder seeded from the sample seed, until Stop (or destruction). Its
// standard output is read for the "listening URL" and "ca FILE" lines and then drained.
#include <filesystem>
#include <string>
#include <thread>

#include <sys/types.h>

namespace tessel_test {

class TesselServerProcess {
public:
    struct Options {
        bool PlainHttp = false;
        bool Faults = true;
        std::string Content;  // --content: the folder published under /content (none: not given)
    };

    TesselServerProcess() = default;
    ~TesselServerProcess();
    TesselServerProcess(const TesselServerProcess&) = delete;
    TesselServerProcess& operator=(const TesselServerProcess&) = delete;

    // Throws std::runtime_error when the server does not announce itself within 20 s.
    void Start(Options _options);
    void Stop();

    const std::string& Origin() const { return origin; }                       // "https://127.0.0.1:PORT"
    const std::filesystem::path& CaCertificate() const { return caFile; }     // empty with PlainHttp
    std::filesystem::path DatabaseFile() const { return dataFolder / "tessel-server.db"; }

private:
    pid_t pid = -1;
    int output = -1;
    std::thread drain;
    std::filesystem::path dataFolder;
    std::string origin;
    std::filesystem::path caFile;
};

} // namespace tessel_test

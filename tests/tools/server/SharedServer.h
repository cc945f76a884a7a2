#pragma once
// One tessel-server (HTTPS, sample seed) for every test of a test program, started on first
// use and stopped when the program ends, and settings that trust its CA while they live
// (installed as the current settings; the platform's HTTP, WebSocket and web view read
// ExtraCaCertificates from there).
#include "ServerProcess.h"
#include "platform/settings/Settings.h"

namespace tessel_server_test {

inline ServerProcess& SharedServer() {
    static ServerProcess server({"--seed", SampleSeed().string()});
    return server;
}

class TrustingSettings {
public:
    explicit TrustingSettings(const ServerProcess& _server) {
        settings.SetList("ExtraCaCertificates", {_server.CaLine()});
        settings::Settings::SetCurrent(&settings);
    }
    ~TrustingSettings() { settings::Settings::SetCurrent(nullptr); }
    TrustingSettings(const TrustingSettings&) = delete;
    TrustingSettings& operator=(const TrustingSettings&) = delete;
    const settings::Settings& Get() const { return settings; }

private:
    settings::Settings settings;
};

} // namespace tessel_server_test

#pragma once
// ServerOptions: tessel-server's command line. Parse() either gives the options or an error
// text for the user; it touches no file. Nothing has a hidden default taken from the source
// tree: the data folder is always given, and the seed file is given whenever the database
// has to be (re)filled.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/Result.h"

namespace tessel_server {

struct ServerOptions {
    std::filesystem::path DataFolder;     // --data: database, keys, certificates
    std::string Host = "127.0.0.1";       // --host: loopback unless explicitly given
    uint16_t Port = 8443;                 // --port: 0 picks a free port
    uint16_t WebSocketPort = 0;           // --ws-port: the echo endpoint's port, 0 a free one
    std::filesystem::path SeedFile;       // --seed: (re)fills the catalog tables
    std::filesystem::path ContentFolder;  // --content: served under /content/
    std::string ContentUrl;               // --content-url: base of content URLs in records
    bool PlainHttp = false;               // --http
    bool Faults = false;                  // --faults: test-only fault injection
    bool Help = false;                    // --help

    static engine::Result<ServerOptions> Parse(const std::vector<std::string>& _arguments);
    static const char* Usage();
};

bool IsLoopbackHost(const std::string& _host);

} // namespace tessel_server

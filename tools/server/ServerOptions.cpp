/*
 * Turns the argument vector into a ServerOptions value in one left-to-right pass, starting from
 * the defaults set in the struct and overwriting them as options appear. The first bad argument
 * ends the pass with a failure text that quotes it, so a caller sees either complete options or
 * none. Checks here concern the text alone; whether folders exist or ports are free is found out
 * later by TesselServer.
 */
#include "ServerOptions.h"

#include <charconv>

namespace tessel_server {

const char* ServerOptions::Usage() {
    return "usage: tessel-server --data DIR [--seed FILE] [--content DIR] [--content-url URL]\n"
           "                     [--host HOST] [--port N] [--ws-port N] [--http] [--faults]\n"
           "Serves the product API (/api/...), the content (/content/...) and the analytics endpoint\n"
           "(/api/behavior) over HTTPS with its own certificate authority, test pages (/pages/...) and\n"
           "a WebSocket echo endpoint on a port of its own. Once it listens, stdout gets three\n"
           "lines, \"listening ORIGIN\", \"ca FILE\" (\"ca none\" with --http) and \"websocket URL\";\n"
           "the request log goes to stderr. SIGINT or SIGTERM stops it.\n"
           "options:\n"
           "  --data DIR         database, signing secret and certificates (created if missing).\n"
           "                     Required; no default\n"
           "  --seed FILE        fill the catalog from FILE; required while the database is empty,\n"
           "                     on a filled one it replaces the catalog and keeps users and events.\n"
           "                     Default: none (the database as it is)\n"
           "  --content DIR      serve DIR under /content/. Default: none (nothing served there)\n"
           "  --content-url URL  base of content URLs in replies (default: ORIGIN/content)\n"
           "  --host HOST        address to listen on (default 127.0.0.1; only an explicit host\n"
           "                     leaves loopback)\n"
           "  --port N           port to listen on (default 8443, 0 picks a free port)\n"
           "  --ws-port N        port of the WebSocket echo endpoint /echo (default 0: a free port)\n"
           "  --http             plain HTTP instead of HTTPS (default: HTTPS only)\n"
           "  --faults           honour per-request fault injection (tests only; default off)\n"
           "  --help, -h         this text\n"
           "example:\n"
           "  tessel-server --data out/demo/server --port 0 --seed samples/server/seed.json \\\n"
           "      --content build/Debug/content\n"
           "exit codes: 0 stopped by SIGINT/SIGTERM, 1 cannot listen, 2 refused to start\n";
}

// A repeated option is not an error; the last one wins, so "--port 1 --port 2" gives port 2.
// Parsing goes on after --help, and a later unknown argument still fails.
engine::Result<ServerOptions> ServerOptions::Parse(const std::vector<std::string>& _arguments) {
    using R = engine::Result<ServerOptions>;
    ServerOptions options;
    for (size_t i = 0; i < _arguments.size(); ++i) {
        const std::string& name = _arguments[i];
        // Takes the following argument and moves i past it, so the loop does not read a value as
        // an option. It gives null when the option is the last argument. The reference held in
        // name stays on the option itself, which keeps the error texts right after i has moved.
        auto value = [&]() -> const std::string* {
            if (i + 1 >= _arguments.size()) return nullptr;
            return &_arguments[++i];
        };
        if (name == "--http") {
            options.PlainHttp = true;
        } else if (name == "--faults") {
            options.Faults = true;
        } else if (name == "--help" || name == "-h") {
            options.Help = true;
        } else if (name == "--data" || name == "--seed" || name == "--content" || name == "--content-url" ||
                   name == "--host" || name == "--port" || name == "--ws-port") {
            const std::string* text = value();
            if (!text || text->empty()) return R::Failure(name + " needs a value");
            if (name == "--data") options.DataFolder = *text;
            else if (name == "--seed") options.SeedFile = *text;
            else if (name == "--content") options.ContentFolder = *text;
            else if (name == "--content-url") {
                if (text->find("://") == std::string::npos)
                    return R::Failure("--content-url needs an absolute URL, got \"" + *text + "\"");
                options.ContentUrl = *text;
                while (options.ContentUrl.size() > 1 && options.ContentUrl.back() == '/') options.ContentUrl.pop_back();
            } else if (name == "--host") options.Host = *text;
            else {
                // Parsed into a type wider than uint16_t so that the range is checked before the
                // cast; 70000 is refused instead of wrapping to 4464. from_chars takes neither a
                // sign nor leading spaces, and the end check refuses leftovers such as "80x".
                unsigned port = 0;
                auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), port);
                if (error != std::errc() || end != text->data() + text->size() || port > 65535)
                    return R::Failure(name + " needs a number from 0 to 65535, got \"" + *text + "\"");
                (name == "--port" ? options.Port : options.WebSocketPort) = static_cast<uint16_t>(port);
            }
        } else {
            return R::Failure("unknown argument \"" + name + "\"");
        }
    }
    // Checked after the loop because --data may stand anywhere, and waived for --help so that the
    // usage text can be had without a folder.
    if (!options.Help && options.DataFolder.empty()) return R::Failure("--data DIR is required");
    return R::Success(std::move(options));
}

bool IsLoopbackHost(const std::string& _host) {
    return _host == "localhost" || _host == "::1" || _host.rfind("127.", 0) == 0;
}

} // namespace tessel_server

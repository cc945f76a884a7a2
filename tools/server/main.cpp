// tessel-server: the reference product API, content and analytics server (see
// docs/tessel-server.md). Exit codes: 0 stopped by SIGINT/SIGTERM, 1 cannot serve,
// 2 refused to start (arguments, seed, data folder).
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <iostream>
#include <thread>

#include "ServerOptions.h"
#include "TesselServer.h"
#include "platform/engine/Log.h"

int main(int argc, char** argv) {
    using namespace tessel_server;
    auto options = ServerOptions::Parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!options) {
        std::cerr << "tessel-server: " << options.Error() << "\n" << ServerOptions::Usage();
        return 2;
    }
    if (options->Help) {
        std::cout << ServerOptions::Usage();
        return 0;
    }

    // Writes into a connection the client dropped (or a fault reset) must fail, not kill us.
    ::signal(SIGPIPE, SIG_IGN);
    // Stop signals are taken by one thread, so the server's workers never see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    auto server = TesselServer::Create(options.Value());
    if (!server) {
        std::cerr << "tessel-server: " << server.Error() << "\n";
        return 2;
    }

    std::atomic<bool> finished{false};
    std::thread watcher([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        if (!finished.load()) server.Value()->Stop();  // holds also before the listen loop runs
    });
    int code = server.Value()->Run(std::cout);
    finished = true;
    pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    return code;
}

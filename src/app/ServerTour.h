#pragma once
// The server part of the engine demonstration: signs the simulated phone in against the
// configured product API, reads the experience list and the version, and sends a usage event,
// the way the home and content pages will.
#include <string>
#include <vector>

namespace engine {
class Engine;
}

namespace app {

struct ServerTourReport {
    bool Reached = false;            // false: skipped, or the server did not answer
    bool Skipped = false;            // no BaseUrl setting: nothing was asked
    std::string Failure;             // why not: the pipeline's failure message, or why skipped
    std::string Nickname;            // from the sign-in token's claims
    std::vector<std::string> Experiences;
    int NewestBuild = 0;
    std::string UsageEvent;          // "sent", or why it was skipped
    // Each listed experience's detail: its project name and its catalog for this platform
    // (Android), in list order.
    struct Experience {
        std::string Project;
        std::string CatalogUrl;
    };
    std::vector<Experience> Details;
};

// Steps _engine until the requests ended or _seconds of real time passed.
ServerTourReport RunServerTour(engine::Engine& _engine, double _seconds = 10.0);

} // namespace app

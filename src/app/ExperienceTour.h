#pragma once
// The experience part of the demonstration: the main scene with the experience entry in the
// simulated living room, then each experience the server lists, in turn, through
// ARAlgorithmEntry: download (progress printed), load events, the script's own log lines,
// one rendered frame of the running experience saved as PNG, release.
#include <filesystem>
#include <string>
#include <vector>

#include "app/ServerTour.h"

namespace engine {
class Engine;
}

namespace app {

struct ExperienceRun {
    std::string Project;
    bool Loaded = false;
    std::string Failure;         // why not, when not
    unsigned TrackerType = 0;
    int ScriptLines = 0;         // lines the experience's script logged
    bool Placed = false;         // its content appeared in the scene
    std::string Capture;         // the PNG written, or why none
    bool Captured = false;       // a PNG was written
    bool Released = false;       // the registry was empty afterwards
};

struct ExperienceTourReport {
    bool SceneReady = false;
    std::string Failure;
    std::vector<ExperienceRun> Runs;
};

// Prints as it goes. _world: the simulated world file; _captures: where the PNGs go;
// _runFrames: how long each experience runs after it loaded before its frame is taken (0:
// until its content shows, at most 300 frames, then 30 more).
ExperienceTourReport RunExperienceTour(engine::Engine& _engine, const std::vector<ServerTourReport::Experience>& _experiences,
                                       const std::filesystem::path& _world, const std::filesystem::path& _captures,
                                       int _runFrames = 0);

} // namespace app

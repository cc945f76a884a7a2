#pragma once
// One step of a scripted tour (docs/viewer.md): what it is called in the report and what it
// does. Steps are made from the tour file by their kind's entry in TourStepKinds(); a step
// runs in settled stepped time (Stepping.h) and says whether it held.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace engine {
class Engine;
class LogCapture;
}

namespace app {

class MainSceneBoot;

// What a running step may use.
struct TourContext {
    engine::Engine& Engine;
    MainSceneBoot& Boot;
    std::filesystem::path Out;     // --out: captures go here
    engine::LogCapture& Log;       // every line since the tour began
    size_t LogConsumed = 0;        // lines before this one are not matched again by a log wait
    std::string Captured;          // the file the current step captured, if it did
};

struct TourOutcome {
    bool Passed = true;
    std::string Text;  // what happened: the same text for the same run
    bool Skipped = false;
};

struct TourStep {
    std::string Description;  // "tap Back", "wait for the page EmptyPage"
    std::function<TourOutcome(TourContext&)> Run;
    // The step runs only while this page is drawn (its own template, not a stand-in), or
    // only while it is not: one tour covers the app before and after a page is drawn.
    std::string IfDrawn, IfNotDrawn;
};

// Makes a step from its object in the tour file; _where is its place ("steps[2]"). Throws
// json::detail::FieldError for a field it refuses.
using TourStepFactory = std::function<TourStep(const nlohmann::json& _step, const std::string& _where)>;

// Every step kind by its "do" name.
const std::map<std::string, TourStepFactory>& TourStepKinds();

} // namespace app

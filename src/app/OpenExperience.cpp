/*
 * Runs one experience catalog and turns the outcome into an exit code. The catalog is first loaded
 * only to learn the project name from its keys; that name and the address then go to the
 * experience tour as a list of one, and its report decides the printed summary and the result. An
 * error before the tour ends the run early with 1.
 */
#include "app/OpenExperience.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/ExperienceTour.h"
#include "app/PhoneBoot.h"
#include "app/Stepping.h"
#include "content/AddressableJobs.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Engine.h"

namespace app {
namespace {

constexpr const char* PROPERTY_SUFFIX = "Property";

// The experience a catalog carries: the template whose name, followed by "Property", is also
// a text asset (its configuration). The entry needs that project name with the address.
engine::Result<std::string> ProjectOfCatalog(engine::Engine& _engine, const std::string& _url) {
    using R = engine::Result<std::string>;
    auto load = catalog::CatalogSystem::Current().LoadContentCatalogAsync(_url);
    const bool done = StepUntil(_engine, [&] { return load.IsDone(); }, 30.0);
    std::shared_ptr<catalog::ResourceLocator> locator =
        done && load.Status() == catalog::OperationStatus::Succeeded ? load.Result() : nullptr;
    const std::string why = done ? load.OperationException() : "no answer within 30 s";
    // The locator and the error text were taken out above, since the handle is given back here;
    // the shared pointer keeps the keys readable.
    load.Release();
    if (!locator) return R::Failure("the catalog " + _url + " did not load: " + why);
    std::vector<std::string> projects;
    // With the keys Robot (template) and RobotProperty (text), Robot is taken; RobotProperty
    // itself would have to be a template and have a text RobotPropertyProperty.
    for (const std::string& key : locator->Keys())
        if (locator->Find(key, "template") && locator->Find(key + PROPERTY_SUFFIX, "text")) projects.push_back(key);
    // Exactly one match is required, as nothing here could choose between two.
    if (projects.size() == 1) return R::Success(projects.front());
    if (projects.empty())
        return R::Failure("the catalog " + _url + " holds no experience (no template with a text asset <name>Property)");
    std::string names;
    for (const auto& project : projects) names += (names.empty() ? "" : ", ") + project;
    return R::Failure("the catalog " + _url + " holds more than one experience: " + names);
}

} // namespace

int RunOpenExperience(const ViewerOptions& _options) {
    // Declared first so that it is destroyed after the boot, whose phone schedules its calls on
    // it.
    engine::Engine engine;
    auto boot = PhoneBoot::Start(engine, _options);
    if (!boot.Ok()) {
        std::fprintf(stderr, "tessel-viewer: %s\n", boot.Error().c_str());
        return 1;
    }
    device::Device& phone = boot.Value()->Phone();
    std::printf("Tessel viewer — one experience catalog through ARAlgorithmEntry\n");
    std::printf("  server: skipped, --open runs one catalog (no sign-in, no experience list)\n");
    std::printf("  engine demonstration: skipped, --open runs one catalog\n");

    auto project = ProjectOfCatalog(engine, _options.OpenUrl);
    if (!project.Ok()) {
        std::fprintf(stderr, "tessel-viewer: %s\n", project.Error().c_str());
        return 1;
    }
    const std::filesystem::path captures =
        _options.Captures.empty() ? phone.GetDataRoot().Root() / "captures" : _options.Captures;
    const ExperienceTourReport report =
        RunExperienceTour(engine, {{project.Value(), _options.OpenUrl}},
                          std::filesystem::path(TESSEL_SOURCE_DIR) / "samples/worlds/living-room.json", captures,
                          _options.Frames);

    // Missing content shows only in the summary: a run that loaded and wrote its PNG still gives
    // 0.
    int code = 0;
    if (!report.SceneReady) {
        std::fprintf(stderr, "tessel-viewer: the experience was not run: %s\n", report.Failure.c_str());
        code = 1;
    } else {
        // One experience went in, so the first run is the one wanted; front() needs a recorded
        // run, which is why SceneReady is tested first.
        const ExperienceRun& run = report.Runs.front();
        std::printf("Summary\n  %s %s%s%s, %d frames, %d script lines, %s\n", run.Project.c_str(),
                    run.Loaded ? "loaded" : "not loaded: ", run.Loaded ? "" : run.Failure.c_str(),
                    run.Placed ? ", content shown" : "", _options.Frames, run.ScriptLines,
                    run.Released ? "released" : "NOT released");
        if (!run.Loaded) {
            std::fprintf(stderr, "tessel-viewer: %s did not load: %s\n", run.Project.c_str(), run.Failure.c_str());
            code = 1;
        } else if (!run.Captured) {
            std::fprintf(stderr, "tessel-viewer: no PNG of %s: %s\n", run.Project.c_str(), run.Capture.c_str());
            code = 1;
        }
    }
    // Whatever is still registered goes before the engine does.
    auto& registry = TesselModule::Runtime::Cores::Commom::AddressableJobs::GetInstance();
    // Reached after a failed tour too, while the boot and the engine still exist.
    registry.CleanAsyncOpHandles();
    registry.CleanGameObjects(true);
    return code;
}

} // namespace app

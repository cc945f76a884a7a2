/*
 * Boots the main scene once and sends each listed experience through the same entry: load it, aim
 * the simulated phone, step frames, save a picture, release. RunOne learns the outcome from the
 * entry's events, stepping the engine until a handler sets its ended flag or the time runs out.
 * The entry, the device pose and the object registry are shared by successive runs, so each run
 * starts by resetting the pose and finishes by removing its handlers and releasing its content.
 */
#include "app/ExperienceTour.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include <glm/gtc/quaternion.hpp>

#include "app/MainSceneBoot.h"
#include "app/ScreenPng.h"
#include "app/Stepping.h"
#include "content/AddressableJobs.h"
#include "content/DownloadEventArgs.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/ManagedObject.h"
#include "platform/script/ScriptDomain.h"
#include "platform/xr/XRSimulation.h"
#include "runtime/ARAlgorithmEntry.h"
#include "tracking/ARAlgorithmFactory.h"

namespace app {
namespace {

using TesselModule::Runtime::Cores::ARAlgorithmEntry;
using Factory = TesselModule::Runtime::Cores::ARAlgorithm::ARAlgorithmFactory;
namespace Commom = TesselModule::Runtime::Cores::Commom;

void PointPhone(const glm::vec3& _position, const glm::vec3& _lookAt) {
    xr::XRSimulation::Current().GetMotion().LookAt(_position, _lookAt);
}

// The user holds the phone over the table, as a world-tracking experience asks.
void PointAtTable() {
    // Without a plane named "table" the phone stays where it is. The offset puts it 0.6 up and 0.8
    // along negative z, exactly 1 from the plane's position (0.36 + 0.64 = 1).
    if (const xr::WorldPlane* table = xr::XRSimulation::Current().GetWorld().FindPlane("table"))
        PointPhone(table->Pose.Position + glm::vec3(0.f, 0.6f, -0.8f), table->Pose.Position);
}

// ... and at the printed picture for an image-tracking one.
void PointAtFirstPicture() {
    const auto& pictures = xr::XRSimulation::Current().GetWorld().Pictures;
    if (pictures.empty()) return;
    const xr::WorldPicture& picture = pictures.front();
    // The offset is turned by the picture's rotation, so the phone sits 0.8 along the picture's
    // own y axis however the picture is placed. With no rotation that is straight above it.
    PointPhone(picture.Pose.Position + picture.Pose.Rotation * glm::vec3(0.f, 0.8f, 0.f), picture.Pose.Position);
}

// Prints what the running script logged since the last call; the number of lines.
int PrintScriptLog() {
    auto& hook = Factory::GetAlgorithmFactory().tesselHook;
    // A missing hook, one that is still starting and one without a domain all count as zero lines,
    // so this can be called on every frame whatever the experience holds.
    if (!hook || !hook->IsInitialized() || !hook->GetAppDomain()) return 0;
    const auto& domain = hook->GetAppDomain();
    // The method is looked up before the call, so a script without a TakeLog that takes no
    // arguments counts as silent.
    if (!domain->FindMethod(hook->GetRuntimeEntryPoint(), "TakeLog", 0)) return 0;
    const std::string text = script::ToStdString(domain->InvokeStatic(hook->GetRuntimeEntryPoint(), "TakeLog"));
    int lines = 0;
    std::istringstream in(text);
    // A closing newline adds no extra line: "a" and "b", each ended by a newline, count as two,
    // and an empty text counts as none.
    for (std::string line; std::getline(in, line);) {
        std::printf("    script: %s\n", line.c_str());
        ++lines;
    }
    return lines;
}

// True when the PNG was written; _what says what was written, or why nothing.
bool Capture(engine::Engine& _engine, const std::filesystem::path& _file, std::string& _what) {
    // One more frame is run first, so the saved screen takes in the changes made since the last
    // step.
    _engine.Step();
    auto saved = SaveScreenPng(_file);
    if (!saved.Ok()) {
        _what = saved.Error();
        return false;
    }
    _what = _file.string() + " (" + std::to_string(saved.Value().first) + "x" + std::to_string(saved.Value().second) + ")";
    return true;
}

// The quotes keep an empty text, printed as "", apart from a missing one.
std::string OrNull(const std::optional<std::string>& _text) { return _text ? "\"" + *_text + "\"" : "null"; }

ExperienceRun RunOne(engine::Engine& _engine, ARAlgorithmEntry& _entry, const ServerTourReport::Experience& _experience,
                     const std::filesystem::path& _captures, int _runFrames) {
    ExperienceRun run;
    run.Project = _experience.Project;
    std::printf("  experience \"%s\" from %s\n", run.Project.c_str(), _experience.CatalogUrl.c_str());

    // Set on success and on failure alike, so the wait below needs one condition; run.Loaded then
    // tells which it was.
    bool ended = false;
    engine::Event<>::Handler onLoading([] { std::printf("    event: OnLoadingARExperience\n"); });
    engine::Event<>::Handler onLoaded([&] {
        std::printf("    event: OnLoadedARExperience\n");
        run.Loaded = ended = true;
    });
    ARAlgorithmEntry::FailedEvent::Handler onFailed([&](std::optional<std::string> _url, std::optional<std::string> _name) {
        std::printf("    event: OnLoadARExperienceFailed(%s, %s)\n", OrNull(_url).c_str(), OrNull(_name).c_str());
        run.Failure = "the load failed (see the log)";
        ended = true;
    });
    // Subscribed before the download is requested, so an event raised during that call is not
    // missed. The handlers are named objects because Remove needs them again at the end.
    _entry.OnLoadingARExperience += onLoading;
    _entry.OnLoadedARExperience += onLoaded;
    _entry.OnLoadARExperienceFailed += onFailed;

    // The user opens the experience holding the phone where the session started.
    xr::XRSimulation::Current().SetDevicePose(xr::XRSimulation::Current().GetWorld().StartPose);
    _engine.StepFrames(2);
    // Kept for comparison after loading: a different pointer means this experience brought its own
    // image tracker. One that was already there compares equal and does not turn the phone to the
    // picture.
    const auto* imageTrackerBefore = Factory::GetAlgorithmFactory().imageTrackAlgorithm();
    _entry.DownloadARExperience(_experience.CatalogUrl, _experience.Project);
    auto reported = std::make_shared<float>(-1.f);  // the downloader may outlive this call
    // With no downloader only the progress lines are lost, since the outcome arrives through the
    // entry's events.
    if (Commom::AssetsDownloader* downloader = _entry.assetsDownloader.get()) {
        downloader->DownloadStartObservers += [](Commom::AssetsDownloader&, const Commom::EventArgs& _args) {
            const auto& start = static_cast<const Commom::DownloadStartEventArgs&>(_args);
            if (start.IsLoadFromCache) std::printf("    download: in the device cache\n");
            else std::printf("    download: %.0f kB to fetch\n", start.DownloadFileSize);
        };
        downloader->DownloadingObservers += [reported](Commom::AssetsDownloader&, const Commom::EventArgs& _args) {
            const float percent = static_cast<const Commom::DownloadingEventArgs&>(_args).DownloadPercent;
            // The value is a fraction despite its name. Starting from -1 lets the first report
            // through; after that a line needs a rise of at least 0.25, so 0.10 is followed by
            // 0.35 or later. A value of 1 is printed in any case.
            if (percent < *reported + 0.25f && percent < 1.f) return;
            *reported = percent;
            std::printf("    download: %.0f %%\n", percent * 100.f);
        };
        downloader->DownloadFinishedObservers += [](Commom::AssetsDownloader&, const Commom::EventArgs&) {
            std::printf("    download: finished\n");
        };
    }
    // A timeout leaves run.Loaded false, so control skips the running part and goes straight to
    // the cleanup.
    if (!StepUntil(_engine, [&] { return ended; }, 30.0)) run.Failure = "timed out";

    if (run.Loaded) {
        // Then points it where the experience needs it: at the table for a placement, at the
        // picture for image tracking; other modes show their content from where it is.
        if (Factory::GetAlgorithmFactory().GetPlacement()) PointAtTable();
        else if (Factory::GetAlgorithmFactory().imageTrackAlgorithm() != imageTrackerBefore) PointAtFirstPicture();
        // Let it run: until its content shows (a world-tracking script places it once the
        // reticle finds the table; a picture's content appears on the picture), at most 5 s,
        // then half a second more; or exactly the frames asked for.
        const auto placed = [&] {
            const engine::SceneObject* content = engine::SceneObject::Find(run.Project);
            return content && content->IsActiveInHierarchy();
        };
        // A positive _runFrames fixes the number of frames even if the content shows early. Zero
        // selects the automatic mode, which stops at the first frame with visible content or after
        // 300.
        for (int frame = 0; _runFrames > 0 ? frame < _runFrames : frame < 300 && !run.Placed; ++frame) {
            _engine.Step();
            run.ScriptLines += PrintScriptLog();
            // Overwritten on every frame: with a fixed frame count, content that appeared and was
            // hidden again ends as not placed.
            run.Placed = placed();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int frame = 0; _runFrames == 0 && frame < 30; ++frame) {
            _engine.Step();
            run.ScriptLines += PrintScriptLog();
        }
        std::printf("    running: content %s\n", run.Placed ? "in the scene" : "not shown (nothing to place in this mode)");
        run.Captured = Capture(_engine, _captures / (run.Project + ".png"), run.Capture);
        std::printf("    frame: %s\n", run.Capture.c_str());
    }

    // The handlers refer to locals of this call while the entry lives on for the next experience,
    // so they have to be removed before returning.
    _entry.OnLoadingARExperience.Remove(onLoading);
    _entry.OnLoadedARExperience.Remove(onLoaded);
    _entry.OnLoadARExperienceFailed.Remove(onFailed);
    // Reached after a failure or a timeout too, so a half-loaded experience is also released
    // before the next one starts. Two frames pass before the counts are read.
    _entry.ReleaseARExperienceMemory();
    _engine.StepFrames(2);
    auto& registry = Commom::AddressableJobs::GetInstance();
    // All three counts must be zero. The registry is shared, so an entry left by an earlier run
    // would also make this one read as not released.
    run.Released = registry.GetGameObjectsCount() == 0 && registry.GetEngineObjectsCount() == 0 &&
                   registry.GetAsyncOpHandlesCount() == 0;
    std::printf("    released: %s\n", run.Released ? "registry empty" : "something stayed registered");
    return run;
}

} // namespace

ExperienceTourReport RunExperienceTour(engine::Engine& _engine, const std::vector<ServerTourReport::Experience>& _experiences,
                                       const std::filesystem::path& _world, const std::filesystem::path& _captures,
                                       int _runFrames) {
    ExperienceTourReport report;
    // No root canvas: the experiences' frames show the AR view alone.
    auto boot = MainSceneBoot::Start(_engine, {_world, false, {}});
    if (!boot.Ok()) {
        report.Failure = boot.Error();
        return report;
    }
    report.SceneReady = true;
    // A failed experience does not end the loop; its reason stays in its own run record and the
    // next one is still tried.
    for (const auto& experience : _experiences)
        report.Runs.push_back(RunOne(_engine, boot.Value()->Entry(), experience, _captures, _runFrames));
    return report;
}

} // namespace app

/*
 * Boots the simulated phone, runs the server and experience tours, then exercises the scene
 * facilities together and prints a summary. The server tour comes first because its result
 * supplies the experience list. The template, clone, permission request, notification and routine
 * are set up before one StepFrames call, and their results are read after it. A failed boot or
 * template parse ends the run with 1, while failures in the tours only change what is printed.
 */
#include "app/EngineDemo.h"

#include <cstdio>
#include <string>

#include "app/ExperienceTour.h"
#include "app/PhoneBoot.h"
#include "app/ServerTour.h"
#include "content/AddressableJobs.h"
#include "platform/device/Device.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Template.h"
#include "platform/engine/Time.h"
#include "platform/settings/Settings.h"
#include "ui_framework/Util/NotificationCenter.h"

namespace app {
namespace {

// A turntable that spins its object and counts full turns.
class DemoTurntable : public engine::Behaviour {
    TESSEL_COMPONENT(DemoTurntable)
public:
    float DegreesPerSecond = 90.f;
    engine::Ref<engine::SceneObject> Marker;
    int Turns = 0;

    void Update() override {
        angle += DegreesPerSecond * static_cast<float>(engine::Time::DeltaTime());
        // Subtracting 360 keeps the surplus: 350 degrees plus a step of 20 leaves 10 and counts
        // one turn. A single subtraction is enough as long as one frame's step stays below 360
        // degrees.
        if (angle >= 360.f) {
            angle -= 360.f;
            ++Turns;
        }
        GetTransform()->SetLocalEulerAngles({0.f, angle, 0.f});
    }

private:
    float angle = 0.f;
};

// The names given here are the keys that kTurntableTemplate uses under "fields", so renaming one
// means changing both. Turns and angle are run-time state and are not described.
void DemoTurntable::DescribeType(engine::TypeBuilder<DemoTurntable>& _type) {
    _type.Field("DegreesPerSecond", &DemoTurntable::DegreesPerSecond).Field("Marker", &DemoTurntable::Marker);
}

// The 180 replaces the member's default of 90, so a full turn takes two seconds of engine time.
// Marker is written as a path below the root and ends up as a reference to that child.
constexpr const char* kTurntableTemplate = R"({
  "format": "tessel-template", "version": 1,
  "root": {
    "name": "Turntable",
    "components": [{"type": "DemoTurntable", "fields": {"DegreesPerSecond": 180, "Marker": "Plate/Marker"}}],
    "children": [{"name": "Plate", "children": [
      {"name": "Marker", "transform": {"position": {"x": 0.5, "y": 0, "z": 0}}}]}]
  }
})";

// The loop has no exit of its own, so the counter must stay valid for as long as the routine runs.
// With a beat every 0.5 s, two seconds of engine time give about four beats.
engine::Routine Heartbeat(int* _beats) {
    for (;;) {
        co_await engine::WaitForSeconds(0.5);
        ++*_beats;
    }
}

// Runs the demo routine on the turntable.
class DemoDriver : public engine::Behaviour {
    TESSEL_COMPONENT(DemoDriver)
public:
    int Beats = 0;
    // The routine gets a pointer to this component's own counter, which ties the counter's
    // lifetime to the component that runs it.
    void Start() override { StartRoutine(Heartbeat(&Beats)); }
};

// Nothing to describe: Beats is counted at run time and no template here sets it.
void DemoDriver::DescribeType(engine::TypeBuilder<DemoDriver>&) {}

} // namespace

int RunEngineDemo(const ViewerOptions& _options) {
    // Declared before boot, so it is destroyed after it.
    engine::Engine engine;
    auto boot = PhoneBoot::Start(engine, _options);
    if (!boot.Ok()) {
        std::fprintf(stderr, "tessel-viewer: %s\n", boot.Error().c_str());
        return 1;
    }
    // A borrowed pointer, reached through boot, which is why boot is kept for the whole function.
    device::Device* phone = &boot.Value()->Phone();

    auto& store = phone->GetStore().App();
    // With nothing stored the count starts from 0, so the first run is number 1. If storing fails,
    // only a warning is logged and the demonstration goes on.
    const int64_t runs = store.GetInt("DemoRuns", 0) + 1;
    if (auto saved = store.SetInt("DemoRuns", runs); !saved.Ok())
        engine::Log::Warning("could not store the run count: " + saved.Error());

    // The root component will fix the language from the system language at the first start.
    if (!store.Has("Language"))
        (void)store.SetString("Language", phone->SystemLanguage() == "ChineseSimplified" ? "zh-cn" : "en");
    std::printf("Tessel viewer — engine demonstration on the simulated phone\n");
    const ServerTourReport tour = RunServerTour(engine);
    // Tested from the earliest obstacle to the latest, so at most one of these lines is printed.
    if (tour.Skipped) std::printf("  server: skipped, %s\n", tour.Failure.c_str());
    else if (!tour.Reached) std::printf("  server: not reached: %s\n", tour.Failure.c_str());
    else if (tour.UsageEvent != "sent") std::printf("  usage event: %s\n", tour.UsageEvent.c_str());
    const std::filesystem::path captures =
        _options.Captures.empty() ? phone->GetDataRoot().Root() / "captures" : _options.Captures;
    ExperienceTourReport experiences;
    if (tour.Reached) {
        experiences = RunExperienceTour(engine, tour.Details,
                                        std::filesystem::path(TESSEL_SOURCE_DIR) / "samples/worlds/living-room.json", captures);
    } else {
        experiences.Failure = "skipped, there is no experience list without the server";
        std::printf("  experiences: %s\n", experiences.Failure.c_str());
    }

    auto turntableTemplate = engine::Template::Parse("Turntable", kTurntableTemplate);
    if (!turntableTemplate.Ok()) {
        std::fprintf(stderr, "tessel-viewer: %s\n", turntableTemplate.Error().c_str());
        return 1;
    }
    engine::SceneObject* turntable = turntableTemplate.Value()->Instantiate();
    auto* driver = turntable->AddComponent<DemoDriver>();
    // The summary compares the two Marker references. They differ only if cloning redirected the
    // reference to the copy's own child instead of keeping the original's.
    engine::SceneObject* copy = engine::Clone(*turntable);
    copy->GetTransform()->SetPosition({2.f, 0.f, 0.f});

    // Two flags tell three outcomes apart: no answer yet, granted, and denied. Granting sets both,
    // denying sets only the first.
    bool cameraAnswered = false, cameraGranted = false;
    phone->GetPermissions().RequestUserPermission(
        "android.permission.CAMERA",
        {[&](const std::string&) { cameraAnswered = cameraGranted = true; },
         [&](const std::string&) { cameraAnswered = true; }});

    // The notification center carries a detail request the way the home page will send it.
    using Kiln_UIFramework::Runtime::Util::NotificationCenter;
    // Stays empty until the notification arrives, and the summary reads empty as not delivered.
    std::string requestedDetail;
    NotificationCenter::GetNotificationCenter().AddObserver(
        driver, "DisplayARExperienceDetail", NotificationCenter::NotificationHandler([&](const std::vector<std::any>& _args) {
            // The cast throws unless the argument holds exactly a std::string. That is why the
            // post below wraps "42" in std::string first: a bare literal would be stored as a
            // character pointer.
            if (!_args.empty()) requestedDetail = std::any_cast<std::string>(_args.front());
        }));
    // The delay is engine time, so the post happens inside StepFrames below. A run with too few
    // frames to cover half a second reports the notification as not delivered.
    driver->Invoke("PostDetail", 0.5, [] {
        NotificationCenter::GetNotificationCenter().PostNotification("DisplayARExperienceDetail",
                                                                     {std::any(std::string("42"))});
    });

    engine.StepFrames(_options.Frames);
    // The handler captures requestedDetail by reference, so it must be gone before this function
    // returns.
    NotificationCenter::GetNotificationCenter().RemoveObserver(driver, "DisplayARExperienceDetail");

    auto* spinner = turntable->GetComponent<DemoTurntable>();
    std::printf("Summary\n");
    std::printf("  device: %s, %s, %dx%d, language %s\n", std::string(phone->PlatformName()).c_str(),
                phone->GetProfile().DeviceModel.c_str(), phone->GetProfile().Screen.Width,
                phone->GetProfile().Screen.Height, phone->SystemLanguage().c_str());
    // The 64-bit counter is cast because its underlying type differs between platforms, while %lld
    // needs a long long.
    std::printf("  data root: %s (run %lld)\n", phone->GetDataRoot().Root().string().c_str(),
                static_cast<long long>(runs));
    std::printf("  %lld frames, %.2f s of engine time, %zu scene objects\n",
                static_cast<long long>(engine.GetClock().FrameCount()), engine::Time::GetTime(),
                engine.GetScene().ObjectCount());
    std::printf("  turntable from a template: %d turns, marker %s; its clone points at its own marker: %s\n",
                spinner->Turns, spinner->Marker ? spinner->Marker->GetPath().c_str() : "missing",
                copy->GetComponent<DemoTurntable>()->Marker.Get() != spinner->Marker.Get() ? "yes" : "no");
    std::printf("  routine heartbeats: %d; camera permission: %s\n", driver->Beats,
                !cameraAnswered ? "not answered yet" : cameraGranted ? "granted" : "denied");
    std::printf("  notification \"DisplayARExperienceDetail\" delivered: %s\n",
                requestedDetail.empty() ? "no" : ("operation id " + requestedDetail).c_str());
    if (tour.Reached) {
        std::printf("  product API at %s: signed in as %s; %zu experiences:", settings::Settings::Current().Get("BaseUrl").c_str(),
                    tour.Nickname.c_str(), tour.Experiences.size());
        for (const auto& title : tour.Experiences) std::printf(" \"%s\"", title.c_str());
        std::printf("; newest build %d; usage event %s\n", tour.NewestBuild, tour.UsageEvent.c_str());
    } else {
        std::printf("  product API %s: %s\n", tour.Skipped ? "skipped" : "not reached", tour.Failure.c_str());
    }
    if (!experiences.SceneReady) {
        std::printf("  experiences not run: %s\n", experiences.Failure.c_str());
    } else {
        int loaded = 0, captured = 0;
        for (const auto& run : experiences.Runs) {
            loaded += run.Loaded ? 1 : 0;
            captured += run.Captured ? 1 : 0;
            // The failure text is replaced by an empty string for a loaded run, so one format
            // serves both cases. The project name is padded to eight characters to line the rows
            // up.
            std::printf("  %-8s %s%s%s, %d script lines, %s\n", run.Project.c_str(), run.Loaded ? "loaded" : "not loaded: ",
                        run.Loaded ? "" : run.Failure.c_str(), run.Placed ? ", content shown" : "", run.ScriptLines,
                        run.Released ? "released" : "NOT released");
        }
        std::printf("  %d of %zu experiences ran through ARAlgorithmEntry; %d frames captured in %s\n", loaded,
                    experiences.Runs.size(), captured, captures.string().c_str());
    }
    std::printf("Not built yet: the script API beyond DropARExperience, capture and recording, the other "
                "services, the pages beyond EmptyPage (tessel-viewer --tour boots to it).\n");

    // Whatever the demonstration still holds in the registry goes before the engine does.
    auto& registry = TesselModule::Runtime::Cores::Commom::AddressableJobs::GetInstance();
    registry.CleanAsyncOpHandles();
    registry.CleanGameObjects(true);
    return 0;
}

} // namespace app

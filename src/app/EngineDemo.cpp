#include "app/EngineDemo.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "app/ContentTour.h"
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
#include "platform/render/Camera.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/ImageCodec.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitives.h"
#include "platform/render/ScreenCapture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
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
        if (angle >= 360.f) {
            angle -= 360.f;
            ++Turns;
        }
        GetTransform()->SetLocalEulerAngles({0.f, angle, 0.f});
    }

private:
    float angle = 0.f;
};

void DemoTurntable::DescribeType(engine::TypeBuilder<DemoTurntable>& _type) {
    _type.Field("DegreesPerSecond", &DemoTurntable::DegreesPerSecond).Field("Marker", &DemoTurntable::Marker);
}

constexpr const char* kTurntableTemplate = R"({
  "format": "tessel-template", "version": 1,
  "root": {
    "name": "Turntable",
    "components": [{"type": "DemoTurntable", "fields": {"DegreesPerSecond": 180, "Marker": "Plate/Marker"}}],
    "children": [{"name": "Plate", "children": [
      {"name": "Marker", "transform": {"position": {"x": 0.5, "y": 0, "z": 0}}}]}]
  }
})";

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
    void Start() override { StartRoutine(Heartbeat(&Beats)); }
};

void DemoDriver::DescribeType(engine::TypeBuilder<DemoDriver>&) {}

// Puts a camera, a light and a red cube on the turntable, draws one frame headless and writes
// the screen as presented to _file. Returns what happened, for the report.
std::string TakeScreenshot(engine::Engine& _engine, engine::SceneObject& _turntable, const std::filesystem::path& _file) {
    if (auto available = render::GraphicsDevice::CheckAvailable(); !available.Ok())
        return "not available: " + available.Error();
    engine::SceneObject* cameraObject = engine::SceneObject::Create("Main Camera");
    cameraObject->SetTag("MainCamera");
    cameraObject->GetTransform()->SetPosition({0.f, 2.5f, -5.f});
    cameraObject->GetTransform()->LookAt({0.f, 0.5f, 0.f});
    cameraObject->AddComponent<render::Camera>()->BackgroundColor = {0.1f, 0.1f, 0.2f, 1.f};
    engine::SceneObject* sun = engine::SceneObject::Create("Sun");
    sun->GetTransform()->SetEulerAngles({50.f, -30.f, 0.f});
    sun->AddComponent<render::Light>();
    render::CreatePrimitive(render::PrimitiveType::Plane)->GetComponent<render::MeshRenderer>()->GetMaterial()->Color = {
        0.6f, 0.6f, 0.6f, 1.f};
    engine::SceneObject* cube = render::CreatePrimitive(render::PrimitiveType::Cube, "Cube", _turntable.GetTransform());
    cube->GetTransform()->SetLocalPosition({0.f, 0.5f, 0.f});
    cube->GetComponent<render::MeshRenderer>()->GetMaterial()->Color = {0.9f, 0.1f, 0.1f, 1.f};

    // A caption panel near the bottom of the screen, as the pages will draw theirs.
    engine::SceneObject* canvas = engine::SceneObject::Create("Canvas", nullptr, engine::TransformKind::Rect);
    canvas->AddComponent<ui::Canvas>();
    engine::SceneObject* panel = engine::SceneObject::Create("Caption", canvas->GetTransform(), engine::TransformKind::Rect);
    static_cast<engine::RectTransform*>(panel->GetTransform())->SetLayout({0.1f, 0.f}, {0.9f, 0.f}, {0.5f, 0.f}, {0.f, 220.f},
                                                                        {0.f, 200.f});
    auto* background = panel->AddComponent<ui::RoundedImage>();
    background->Color = {1.f, 1.f, 1.f, 0.9f};
    background->Radius = 40.f;
    engine::SceneObject* label = engine::SceneObject::Create("Label", panel->GetTransform(), engine::TransformKind::Rect);
    static_cast<engine::RectTransform*>(label->GetTransform())->SetLayout({0.f, 0.f}, {1.f, 1.f}, {0.5f, 0.5f}, {-40.f, -40.f},
                                                                        {0.f, 0.f});
    auto* text = label->AddComponent<ui::Text>();
    text->Value = "Tessel 纸上城堡";
    text->FontSize = 72;
    text->Color = {0.f, 0.f, 0.f, 1.f};
    text->Alignment = ui::TextAnchor::MiddleCenter;
    _engine.Step();
    std::unique_ptr<render::Texture> screen = render::ScreenCapture::CaptureScreenshotAsTexture();
    auto png = render::ImageCodec::EncodePng(*screen);
    if (!png.Ok()) return "not written: " + png.Error();
    std::ofstream out(_file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.Value().data()), static_cast<std::streamsize>(png.Value().size()));
    if (!out) return "not written: cannot write " + _file.string();
    return _file.string() + " (" + std::to_string(screen->Width()) + "x" + std::to_string(screen->Height()) + ")";
}

} // namespace

int RunEngineDemo(const DemoOptions& _options) {
    engine::Engine engine;

    auto loaded = settings::Settings::Load(_options.Settings);
    if (!loaded.Ok()) {
        std::fprintf(stderr, "tessel-viewer: %s\n", loaded.Error().c_str());
        return 1;
    }
    const settings::Settings buildSettings = std::move(loaded).Value();
    settings::Settings::SetCurrent(&buildSettings);

    device::DeviceSetup setup;
    if (!_options.Profile.empty()) {
        auto profile = device::DeviceProfile::Load(_options.Profile);
        if (!profile.Ok()) {
            std::fprintf(stderr, "tessel-viewer: %s\n", profile.Error().c_str());
            return 1;
        }
        setup.Profile = profile.Value();
    }
    setup.DataRootFolder = _options.DataRoot;
    setup.Scheduler = [&engine](double _seconds, std::function<void()> _call) { engine.Schedule(_seconds, std::move(_call)); };
    auto created = device::Device::Create(std::move(setup));
    if (!created.Ok()) {
        std::fprintf(stderr, "tessel-viewer: %s\n", created.Error().c_str());
        return 1;
    }
    std::unique_ptr<device::Device> phone = std::move(created).Value();
    device::Device::SetCurrent(phone.get());

    auto& store = phone->GetStore().App();
    const int64_t runs = store.GetInt("DemoRuns", 0) + 1;
    if (auto saved = store.SetInt("DemoRuns", runs); !saved.Ok())
        engine::Log::Warning("could not store the run count: " + saved.Error());

    // The root component will fix the language from the system language at the first start.
    if (!store.Has("Language"))
        (void)store.SetString("Language", phone->SystemLanguage() == "ChineseSimplified" ? "zh-cn" : "en");
    const ServerTourReport tour = RunServerTour(engine);
    const ContentTourReport content = RunContentTour(engine, tour.FirstCatalogUrl, tour.FirstProject);

    auto turntableTemplate = engine::Template::Parse("Turntable", kTurntableTemplate);
    if (!turntableTemplate.Ok()) {
        std::fprintf(stderr, "tessel-viewer: %s\n", turntableTemplate.Error().c_str());
        return 1;
    }
    engine::SceneObject* turntable = turntableTemplate.Value()->Instantiate();
    auto* driver = turntable->AddComponent<DemoDriver>();
    engine::SceneObject* copy = engine::Clone(*turntable);
    copy->GetTransform()->SetPosition({2.f, 0.f, 0.f});

    bool cameraAnswered = false, cameraGranted = false;
    phone->GetPermissions().RequestUserPermission(
        "android.permission.CAMERA",
        {[&](const std::string&) { cameraAnswered = cameraGranted = true; },
         [&](const std::string&) { cameraAnswered = true; }});

    // The notification center carries a detail request the way the home page will send it.
    using Kiln_UIFramework::Runtime::Util::NotificationCenter;
    std::string requestedDetail;
    NotificationCenter::GetNotificationCenter().AddObserver(
        driver, "DisplayARExperienceDetail", NotificationCenter::NotificationHandler([&](const std::vector<std::any>& _args) {
            if (!_args.empty()) requestedDetail = std::any_cast<std::string>(_args.front());
        }));
    driver->Invoke("PostDetail", 0.5, [] {
        NotificationCenter::GetNotificationCenter().PostNotification("DisplayARExperienceDetail",
                                                                     {std::any(std::string("42"))});
    });

    engine.StepFrames(_options.Frames);
    NotificationCenter::GetNotificationCenter().RemoveObserver(driver, "DisplayARExperienceDetail");

    const std::string screenshot = TakeScreenshot(engine, *turntable, phone->GetDataRoot().Root() / "demo-screenshot.png");

    auto* spinner = turntable->GetComponent<DemoTurntable>();
    std::printf("Tessel viewer — engine demonstration on the simulated phone\n");
    std::printf("  device: %s, %s, %dx%d, language %s\n", std::string(phone->PlatformName()).c_str(),
                phone->GetProfile().DeviceModel.c_str(), phone->GetProfile().Screen.Width,
                phone->GetProfile().Screen.Height, phone->SystemLanguage().c_str());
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
        std::printf("; newest build %d; usage event sent\n", tour.NewestBuild);
    } else {
        std::printf("  product API not reached: %s\n", tour.Failure.c_str());
    }
    std::printf("  built-in catalog registered first: %s\n", content.BuiltinRegistered ? "yes" : "no");
    if (content.Loaded)
        std::printf("  experience \"%s\" from %s: %.0f kB to fetch%s, tracking mode %u, instance %s with %zu children\n",
                    tour.FirstProject.c_str(), tour.FirstCatalogUrl.c_str(), content.RemainingKilobytes,
                    content.FromCache ? " (in the device cache)" : "", content.TrackerType, content.InstancePath.c_str(),
                    content.InstanceChildren);
    else
        std::printf("  experience not loaded: %s\n", content.Failure.c_str());
    if (!content.ScriptEntry.empty())
        std::printf("  its script %s: %s\n", content.ScriptEntry.c_str(),
                    content.ScriptStarted ? ("started on embedded Mono, " + std::to_string(content.ScriptFrames) +
                                             " frames of OnUpdate, host disposed").c_str()
                                          : "did not start (see the log)");
    std::printf("  headless screenshot of the turntable scene: %s\n", screenshot.c_str());
    std::printf("Not built yet: the simulated AR platform and tracking, the script API, capture, the other "
                "services, the pages and the viewer's boot.\n");

    // Give the experience back the way leaving the AR page does.
    auto& registry = TesselModule::Runtime::Cores::Commom::AddressableJobs::GetInstance();
    registry.CleanAsyncOpHandles();
    registry.CleanGameObjects(true);

    device::Device::SetCurrent(nullptr);
    settings::Settings::SetCurrent(nullptr);
    return 0;
}

} // namespace app

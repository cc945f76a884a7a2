#pragma once
// MainSceneBoot: the viewer's main scene on the current simulated phone — the built-in
// catalog registered, the sample world loaded into the AR simulation, the "MainScene"
// template (the interface camera tagged "UICamera" and the light), the experience entry
// ARAlgorithmEntry with its session and camera rig built, and (unless left out) the root
// canvas "RootCanvas" with MainCanvas, which opens the first page.
// It also assembles the recordings' sound: RecordingManager hears the engine's output mix
// (MixerAudioFeed) and its stop ends the default microphone's capture; both are unset when it goes.
// Boot() is what the viewer's interactive modes call: the settings and the phone
// (PhoneBoot), then the scene with the root canvas. The destructor closes the app: the root
// canvas goes (its pages are released), the entry is disabled (its sweep releases what is
// still registered), the scene template's hold is released, then the phone and settings.
// Main thread; one at a time.
#include <filesystem>
#include <memory>
#include <string>

#include "app/PhoneBoot.h"
#include "app/Stepping.h"
#include "app/ViewerOptions.h"
#include "capture/MixerAudioFeed.h"
#include "platform/catalog/OperationHandle.h"
#include "platform/catalog/TemplateAsset.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Result.h"
#include "platform/engine/SceneObject.h"
#include "runtime/ARAlgorithmEntry.h"

namespace engine {
class Engine;
}

namespace app {

class MainSceneBoot {
public:
    struct Setup {
        std::filesystem::path World;  // the simulated world file
        bool RootCanvas = true;       // false: no pages (the experience tour's frames show only the AR view)
        Stepper Wait;                 // how loads are waited for; empty: real time, 20 s per wait
        std::filesystem::path Camera; // a video file or camera device for the AR camera; then no world is loaded
    };

    // The sample world of the source tree (samples/worlds/living-room.json).
    static std::filesystem::path SampleWorld();

    // The scene on the phone and settings already installed. Fails with a text for the user.
    static engine::Result<std::unique_ptr<MainSceneBoot>> Start(engine::Engine& _engine, Setup _setup);
    // PhoneBoot (settings, profile, data root) and then Start with the root canvas in the
    // sample world; _wait as in Setup.
    static engine::Result<std::unique_ptr<MainSceneBoot>> Boot(engine::Engine& _engine, const ViewerOptions& _options,
                                                               Stepper _wait = {});
    ~MainSceneBoot();
    MainSceneBoot(const MainSceneBoot&) = delete;
    MainSceneBoot& operator=(const MainSceneBoot&) = delete;

    TesselModule::Runtime::Cores::ARAlgorithmEntry& Entry() { return *entry; }
    engine::SceneObject* RootCanvas() { return rootCanvas.Get(); }
    // Null when Start was called with a phone installed by the caller.
    PhoneBoot* Phone() { return phone.get(); }

    static constexpr const char* RootCanvasTemplate = "RootCanvas";

private:
    explicit MainSceneBoot(engine::Engine& _engine) : engine(_engine) {}

    engine::Engine& engine;
    Stepper wait;
    std::unique_ptr<PhoneBoot> phone;  // goes last
    std::unique_ptr<RecordCapture::Runtime::MixerAudioFeed> recordingSound;
    catalog::OperationHandle<engine::Ref<catalog::TemplateAsset>> scene;
    catalog::OperationHandle<engine::Ref<catalog::TemplateAsset>> canvasTemplate;
    TesselModule::Runtime::Cores::ARAlgorithmEntry* entry = nullptr;
    engine::Ref<engine::SceneObject> rootCanvas;
};

} // namespace app

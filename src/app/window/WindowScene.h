#pragma once
// WindowScene: the scene the window shows — the built-in catalog, the simulated living room,
// the main scene and the experience entry with its AR session and camera rig, as the headless
// viewer boots them. Start is the one place the window boots the scene; the shut-down (the
// entry's sweep, the main scene's release, the registry emptied) runs when it goes, before
// the engine does. Main thread.
#include <filesystem>
#include <memory>

#include "platform/catalog/OperationHandle.h"
#include "platform/catalog/TemplateAsset.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Result.h"

namespace engine {
class Engine;
}
namespace TesselModule::Runtime::Cores {
class ARAlgorithmEntry;
}

namespace app {

class WindowScene {
public:
    // Fails with a text for the user (the catalog, the world or the main scene did not load,
    // the AR session and camera rig were not built).
    static engine::Result<std::unique_ptr<WindowScene>> Start(engine::Engine& _engine, const std::filesystem::path& _world);
    ~WindowScene();
    WindowScene(const WindowScene&) = delete;
    WindowScene& operator=(const WindowScene&) = delete;

private:
    explicit WindowScene(engine::Engine& _engine) : engine(_engine) {}

    engine::Engine& engine;
    catalog::OperationHandle<engine::Ref<catalog::TemplateAsset>> scene;
    engine::Ref<TesselModule::Runtime::Cores::ARAlgorithmEntry> entry;
};

} // namespace app

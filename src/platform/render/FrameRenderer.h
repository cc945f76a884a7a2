#pragma once
// render::FrameRenderer: the Render-phase system of the engine and the owner of the screen's
// image. An engine subsystem, created by the first camera (or the first use of the active
// target); it touches the GPU only when something is drawn, so scenes with cameras run
// without a graphics device until pixels are needed.
//
// Each frame's Render phase (after LateUpdate and physics, before end-of-frame routines):
//   1. cameras with a target texture, and cameras whose RequestRender() is pending, are
//      drawn by ascending Depth into their targets (a pending screen camera marks the screen
//      as requested);
//   2. the screen's image goes stale; it is drawn at once when presenting (a window) or
//      when requested.
// The screen is drawn lazily otherwise: whenever something reads it (ReadPixels with the
// screen active, ScreenCapture, GetScreen) and it is stale. A drawn screen stays valid until
// the next Render phase or InvalidateScreen(), so end-of-frame reads see this frame's scene.
// Drawing the screen: clear to opaque black, every active and enabled camera without a
// target by ascending Depth (ties in hierarchy order), each view's meshes then its particles,
// then the interface lists of the providers by ascending order.
//
// Light maps: the light-map table (engine::LightingSettings) names maps by asset key; the
// renderer samples the texture registered for a key with SetLightmapTexture. Keys without a
// texture are drawn without light map (lit) and reported once as a warning.
//
// It registers itself as the render-target reader (Texture::ReadPixels) and, when a graphics
// device is available, its GPU scaler with ImageServices. Threading: main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Ref.h"
#include "platform/render/RenderTarget.h"
#include "platform/render/RenderTargetReader.h"
#include "platform/render/Texture.h"
#include "platform/render/UiDrawList.h"

namespace render {

class Camera;
class GpuImageScaler;

class FrameRenderer final : public engine::EngineSubsystem, private RenderTargetReader {
public:
    explicit FrameRenderer(engine::Engine& _engine);
    ~FrameRenderer() override;
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    static FrameRenderer& Current();

    // ---- the screen ----
    // The screen's image (screen-sized, from the device profile), drawn first when stale.
    RenderTarget& GetScreen();
    bool IsScreenStale() const { return screenStale; }
    void InvalidateScreen() { screenStale = true; }
    // A window presents every frame: the screen is then drawn in each Render phase.
    void SetPresenting(bool _presenting) { presenting = _presenting; }
    bool IsPresenting() const { return presenting; }
    // Draws the screen in this frame's Render phase (once).
    void RequestScreen() { screenRequested = true; }

    // Draws one camera now, into its target or, without one, into the screen's image.
    void RenderCamera(Camera& _camera);

    // ---- the active target (RenderTarget::SetActive / GetActive) ----
    void SetActiveTarget(RenderTarget* _target) { activeTarget = _target; }
    RenderTarget* GetActiveTarget() const { return activeTarget.Get(); }

    // ---- the interface ----
    // _fill adds the quads of its canvases when the screen is drawn; lower order first.
    using UiProviderId = uint64_t;
    UiProviderId AddUiProvider(int _order, std::function<void(UiDrawList&)> _fill);
    void RemoveUiProvider(UiProviderId _id);

    // ---- light maps ----
    void SetLightmapTexture(const engine::AssetKey& _key, engine::Ref<Texture> _texture);
    void ClearLightmapTextures();

    struct Statistics {
        uint64_t ScreenDraws = 0;  // times the screen's image was drawn
        uint64_t CameraDraws = 0;  // camera views drawn (screen and targets)
        uint64_t UiQuads = 0;      // interface quads drawn
        uint64_t ParticleQuads = 0; // particle billboards drawn
    };
    const Statistics& GetStatistics() const { return statistics; }

private:
    struct UiProvider {
        UiProviderId Id;
        int Order;
        std::function<void(UiDrawList&)> Fill;
    };

    void RunRenderPhase();
    void DrawScreen();
    void DrawCameraInto(Camera& _camera, RenderTarget& _target);
    Texture* FindLightmap(const engine::AssetKey& _key);
    std::vector<Color32> ReadActiveTarget(const RectInt& _rect) override;

    engine::Engine& engine;
    engine::Engine::SystemId systemId = 0;
    std::unique_ptr<RenderTarget> screen;
    bool screenStale = true;
    bool presenting = false;
    bool screenRequested = false;
    engine::Ref<RenderTarget> activeTarget;
    std::vector<UiProvider> uiProviders;
    UiProviderId nextProviderId = 1;
    std::map<std::string, engine::Ref<Texture>, std::less<>> lightmapTextures;
    std::set<std::string, std::less<>> missingLightmaps;
    std::unique_ptr<GpuImageScaler> scaler;
    bool renderFailureLogged = false;
    Statistics statistics;
};

} // namespace render

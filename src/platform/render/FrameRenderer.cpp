/*
 * Draws cameras and the interface with OpenGL ES, into target textures or into one cached screen
 * image. Each Render phase draws the target cameras, marks the screen stale and redraws it only
 * when presenting or requested; otherwise GetScreen() draws it on the first read. The screenStale
 * flag ties these paths together: the phase and interface changes set it, and a completed
 * DrawScreen() clears it. Light maps are looked up by key during each view, and pixel reads go to
 * the active target or the screen.
 */
#include "platform/render/FrameRenderer.h"

#include <GLES3/gl3.h>

#include <algorithm>

#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/render/GpuImageScaler.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/ImageServices.h"
#include "platform/render/Screen.h"
#include "platform/render/detail/Draw.h"
#include "platform/render/detail/ParticleDraw.h"
#include "platform/render/detail/ReadPixels.h"

namespace render {
namespace {

// Cameras by ascending depth, hierarchy order among equals.
std::vector<Camera*> SortedCameras(bool _withTarget) {
    std::vector<Camera*> cameras;
    for (Camera* camera : Camera::GetAllCameras())
        if (bool(camera->TargetTexture) == _withTarget) cameras.push_back(camera);
    std::stable_sort(cameras.begin(), cameras.end(), [](Camera* _a, Camera* _b) { return _a->Depth < _b->Depth; });
    return cameras;
}

} // namespace

FrameRenderer::FrameRenderer(engine::Engine& _engine) : engine(_engine) {
    engine::RequireMainThread("render::FrameRenderer");
    // Created here, before this subsystem is stored, so it outlives the registration below.
    ImageServices& services = engine.GetSubsystem<ImageServices>();
    services.SetRenderTargetReader(this);
    // Without a device no scaler is registered and the member stays null, which the destructor
    // checks before unregistering.
    if (GraphicsDevice::CheckAvailable()) {
        scaler = std::make_unique<GpuImageScaler>();
        services.SetScaler(scaler.get());
    }
    // The callback captures this, so the destructor has to remove the system by this id.
    systemId = engine.AddSystem(engine::FramePhase::Render, 0, [this] { RunRenderPhase(); });
}

FrameRenderer::~FrameRenderer() {
    // Removed first, so that no Render phase can call into an object being torn down.
    engine.RemoveSystem(systemId);
    if (ImageServices* services = engine.FindSubsystem<ImageServices>()) {
        // Another reader may have been registered since; only this object's own registration is
        // withdrawn. The scaler is unregistered while it still exists, as members are destroyed
        // after this body.
        if (services->GetRenderTargetReader() == this) services->SetRenderTargetReader(nullptr);
        if (scaler) services->SetScaler(nullptr);
    }
}

FrameRenderer& FrameRenderer::Current() { return engine::Engine::Current().GetSubsystem<FrameRenderer>(); }

void FrameRenderer::RunRenderPhase() {
    try {
        for (Camera* camera : SortedCameras(true)) {
            camera->renderRequested = false;
            DrawCameraInto(*camera, *camera->TargetTexture);
        }
        // Clears the request on each screen camera and folds them all into one flag, so several
        // requests cost a single screen draw.
        for (Camera* camera : SortedCameras(false))
            if (std::exchange(camera->renderRequested, false)) screenRequested = true;
        // Set before the possible draw, because DrawScreen() resets it. If nothing is drawn now,
        // the next GetScreen() does it.
        screenStale = true;
        if (presenting || std::exchange(screenRequested, false)) DrawScreen();
    } catch (const std::exception& _error) {
        // A frame without pixels is better than a stopped engine; say it once.
        screenRequested = false;
        // The exchange returns the old flag, so only the first failure in this renderer's lifetime
        // is logged; later ones pass silently.
        if (!std::exchange(renderFailureLogged, true)) engine::Log::Error(std::string("render: ") + _error.what());
    }
}

RenderTarget& FrameRenderer::GetScreen() {
    engine::RequireMainThread("render::FrameRenderer::GetScreen");
    // Drawing also creates the image, so the pointer is set afterwards. The returned reference
    // lasts until a later draw finds a new screen size and replaces the image.
    if (screenStale || !screen) DrawScreen();
    return *screen;
}

void FrameRenderer::DrawScreen() {
    const int width = Screen::Width(), height = Screen::Height();
    if (!screen || screen->Width() != width || screen->Height() != height) {
        // No alpha channel: the screen as presented is opaque by construction, and a capture
        // reads alpha 255 without a pass over the pixels to set it.
        screen = RenderTarget::Create(width, height, 24, RenderTargetFormat::RGB24);
        screen->SetName("Screen");
    }
    GraphicsDevice::Current();
    glBindFramebuffer(GL_FRAMEBUFFER, screen->Framebuffer());
    glViewport(0, 0, width, height);
    // glClear obeys the scissor test and the colour and depth masks, so state left by earlier
    // drawing could otherwise leave parts of the old image in place.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClearDepthf(1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    const detail::LightmapLookup lookup = [this](const engine::AssetKey& _key) { return FindLightmap(_key); };
    for (Camera* camera : SortedCameras(false)) {
        // Bound again for each camera, so that a view doesn't depend on what the previous drawing
        // left bound.
        glBindFramebuffer(GL_FRAMEBUFFER, screen->Framebuffer());
        detail::DrawView(*camera, width, height, lookup);
        statistics.ParticleQuads += detail::DrawParticles(*camera, width, height);
        ++statistics.CameraDraws;
    }
    std::vector<UiProvider> providers = uiProviders;  // a fill may add or remove providers
    // The stable sort keeps providers of equal order in the sequence they were added.
    std::stable_sort(providers.begin(), providers.end(),
                     [](const UiProvider& _a, const UiProvider& _b) { return _a.Order < _b.Order; });
    UiDrawList list;
    for (const UiProvider& provider : providers) {
        // One list serves all providers; without clearing it, earlier quads would be drawn again
        // with each later provider.
        list.Clear();
        provider.Fill(list);
        // Bound after Fill, since that callback may run code that binds another framebuffer.
        glBindFramebuffer(GL_FRAMEBUFFER, screen->Framebuffer());
        statistics.UiQuads += detail::DrawUi(list, width, height);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Reached only when nothing above threw, so a failed draw leaves the screen stale and the next
    // read tries again.
    screenStale = false;
    ++statistics.ScreenDraws;
}

void FrameRenderer::RenderCamera(Camera& _camera) {
    engine::RequireMainThread("render::Camera::Render");
    if (RenderTarget* target = _camera.TargetTexture.Get()) return DrawCameraInto(_camera, *target);
    // A full screen draw happens only if no image exists yet. Otherwise the camera draws over
    // whatever the image holds, and screenStale stays as it was.
    if (!screen) GetScreen();
    DrawCameraInto(_camera, *screen);
}

void FrameRenderer::DrawCameraInto(Camera& _camera, RenderTarget& _target) {
    const detail::LightmapLookup lookup = [this](const engine::AssetKey& _key) { return FindLightmap(_key); };
    GraphicsDevice::Current();
    glBindFramebuffer(GL_FRAMEBUFFER, _target.Framebuffer());
    detail::DrawView(_camera, _target.Width(), _target.Height(), lookup);
    statistics.ParticleQuads += detail::DrawParticles(_camera, _target.Width(), _target.Height());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ++statistics.CameraDraws;
}

FrameRenderer::UiProviderId FrameRenderer::AddUiProvider(int _order, std::function<void(UiDrawList&)> _fill) {
    engine::RequireMainThread("render::FrameRenderer::AddUiProvider");
    // Ids count up from 1 and are not reused after removal, so an old id can't remove a newer
    // provider.
    const UiProviderId id = nextProviderId++;
    uiProviders.push_back({id, _order, std::move(_fill)});
    screenStale = true;
    return id;
}

void FrameRenderer::RemoveUiProvider(UiProviderId _id) {
    // An unknown id removes nothing, though the screen still goes stale.
    std::erase_if(uiProviders, [&](const UiProvider& _p) { return _p.Id == _id; });
    screenStale = true;
}

void FrameRenderer::SetLightmapTexture(const engine::AssetKey& _key, engine::Ref<Texture> _texture) {
    lightmapTextures[_key.Key] = std::move(_texture);
    // Forgetting the key lets the warning appear again if its texture is later lost. The screen
    // isn't marked stale here, so an image already drawn keeps its old look until it is next
    // redrawn.
    missingLightmaps.erase(_key.Key);
}

void FrameRenderer::ClearLightmapTextures() {
    lightmapTextures.clear();
    missingLightmaps.clear();
}

Texture* FrameRenderer::FindLightmap(const engine::AssetKey& _key) {
    if (_key.IsEmpty()) return nullptr;
    auto it = lightmapTextures.find(_key.Key);
    // A registered key whose reference is empty counts as missing, just like an unknown key.
    if (it != lightmapTextures.end() && it->second) return it->second.Get();
    // The insert succeeds only for a key not yet noted, which limits the warning to one per key
    // rather than one per draw.
    if (missingLightmaps.insert(_key.Key).second)
        engine::Log::Warning("render: no texture for the light map '" + _key.Key + "'; drawn without it");
    return nullptr;
}

std::vector<Color32> FrameRenderer::ReadActiveTarget(const RectInt& _rect) {
    engine::RequireMainThread("render::Texture::ReadPixels");
    RenderTarget* target = activeTarget.Get();
    // With no active target this reads the screen, and GetScreen() may draw a whole frame first.
    return detail::ReadTargetPixels(target ? *target : GetScreen(), _rect);
}

} // namespace render

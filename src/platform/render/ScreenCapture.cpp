#include "platform/render/ScreenCapture.h"

#include "platform/engine/MainThread.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/detail/ReadPixels.h"

namespace render {

std::unique_ptr<Texture> ScreenCapture::CaptureScreenshotAsTexture() {
    engine::RequireMainThread("render::ScreenCapture::CaptureScreenshotAsTexture");
    RenderTarget& screen = FrameRenderer::Current().GetScreen();
    // Straight into the texture: no zeroed buffer, no second copy, and no pass for the alpha
    // (the screen target has none, so it reads as 255).
    auto texture = Texture::CreateUninitialized(screen.Width(), screen.Height(), TextureFormat::RGBA32, false);
    texture->SetName("Screenshot");
    detail::ReadTargetPixelsInto(screen, {0, 0, screen.Width(), screen.Height()}, texture->GetRawData());
    texture->Apply(false);
    return texture;
}

} // namespace render

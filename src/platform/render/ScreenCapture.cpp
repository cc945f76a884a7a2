#include "platform/render/ScreenCapture.h"

#include "platform/engine/MainThread.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/detail/ReadPixels.h"

namespace render {

std::unique_ptr<Texture> ScreenCapture::CaptureScreenshotAsTexture() {
    engine::RequireMainThread("render::ScreenCapture::CaptureScreenshotAsTexture");
    RenderTarget& screen = FrameRenderer::Current().GetScreen();
    std::vector<Color32> pixels = detail::ReadTargetPixels(screen, {0, 0, screen.Width(), screen.Height()});
    for (Color32& p : pixels) p.a = 255;
    auto texture = Texture::Create(screen.Width(), screen.Height(), TextureFormat::RGBA32, false);
    texture->SetName("Screenshot");
    texture->SetPixels32(pixels);
    texture->Apply(false);
    return texture;
}

} // namespace render

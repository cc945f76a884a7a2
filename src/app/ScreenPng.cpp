/*
 * Captures the presented screen, encodes it as PNG and writes it, stopping at the first step that
 * fails with a text for that step.
 */
#include "app/ScreenPng.h"

#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "platform/render/GraphicsDevice.h"
#include "platform/render/ImageCodec.h"
#include "platform/render/ScreenCapture.h"
#include "platform/render/Texture.h"

namespace app {

engine::Result<std::pair<int, int>> SaveScreenPng(const std::filesystem::path& _file) {
    using R = engine::Result<std::pair<int, int>>;
    // Asked first, so that a machine without graphics gets the reason instead of a failed capture.
    if (auto available = render::GraphicsDevice::CheckAvailable(); !available.Ok())
        return R::Failure("not available: " + available.Error());
    std::unique_ptr<render::Texture> screen = render::ScreenCapture::CaptureScreenshotAsTexture();
    if (!screen) return R::Failure("not captured");
    auto png = render::ImageCodec::EncodePng(*screen);
    if (!png.Ok()) return R::Failure("not written: " + png.Error());
    // This error is not read: if the folder is missing, the stream does not open and the check
    // after writing reports it.
    std::error_code folder;
    std::filesystem::create_directories(_file.parent_path(), folder);
    std::ofstream out(_file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.Value().data()), static_cast<std::streamsize>(png.Value().size()));
    if (!out) return R::Failure("not written: cannot write " + _file.string());
    return R::Success(std::pair<int, int>(screen->Width(), screen->Height()));
}

} // namespace app

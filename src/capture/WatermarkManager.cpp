/*
 * Keeps one watermark image for the whole process and copies it into other textures. SetWatermark
 * fills the slot that AddWatermark reads, so stamps made before the first set change nothing.
 */
#include "capture/WatermarkManager.h"

#include <algorithm>
#include <memory>

#include "platform/engine/MainThread.h"

namespace {
std::unique_ptr<render::Texture>& Slot() {
    static std::unique_ptr<render::Texture> watermark;
    return watermark;
}
} // namespace

const render::Texture* WatermarkManager::Watermark() { return Slot().get(); }

void WatermarkManager::SetWatermark(const render::Texture& _image) {
    engine::RequireMainThread("WatermarkManager::SetWatermark");
    auto copy = render::Texture::Create(_image.Width(), _image.Height(), render::TextureFormat::RGBA32, false);
    copy->SetName("Watermark");
    copy->SetPixels32(_image.GetPixels32());
    // Replaces the old mark only after the copy is filled; pointers obtained earlier from
    // Watermark() dangle from here on.
    Slot() = std::move(copy);
}

render::Texture* WatermarkManager::AddWatermark(render::Texture* _tex) {
    engine::RequireMainThread("WatermarkManager::AddWatermark");
    const render::Texture* mark = Watermark();
    if (!mark || !_tex) return _tex;
    // Lower-left corner of the stamp, origin bottom-left; the part inside the image is copied.
    const int left = _tex->Width() - mark->Width() - Margin;
    const int bottom = Margin;
    const int x0 = std::max(left, 0), y0 = std::max(bottom, 0);
    const int x1 = std::min(left + mark->Width(), _tex->Width());
    const int y1 = std::min(bottom + mark->Height(), _tex->Height());
    if (x1 > x0 && y1 > y0) {
        // The source offset skips the clipped part. A mark 200 wide on an image 100 wide gives
        // left -120, so 80 columns starting at mark column 120 go to image column 0.
        const auto pixels = mark->GetPixels32(x0 - left, y0 - bottom, x1 - x0, y1 - y0);
        _tex->SetPixels32(x0, y0, x1 - x0, y1 - y0, pixels);
    }
    _tex->Apply();
    return _tex;
}

void WatermarkManager::ResetForTesting() { Slot().reset(); }

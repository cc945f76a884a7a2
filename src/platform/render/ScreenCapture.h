#pragma once
// render::ScreenCapture: the screen as presented — every screen camera and the interface —
// copied into a new texture (RGBA32, opaque, no mipmaps, applied). The screen is drawn first
// when its image is stale (FrameRenderer.h), so a capture at the end of a frame shows that
// frame. The caller owns the texture. Main thread.
#include <memory>

#include "platform/render/Texture.h"

namespace render {

class ScreenCapture {
public:
    static std::unique_ptr<Texture> CaptureScreenshotAsTexture();
};

} // namespace render

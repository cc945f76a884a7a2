#pragma once
// render::GpuImageScaler: the ImageScaler on the graphics device. Draw() uploads the source
// (sampled with the asked filter for this draw only), makes a new offscreen target of the
// asked size with a 32-bit depth buffer the active target, clears it to (0, 0, 0, 0) and
// draws the source over all of it. The returned image owns the target: it stays the active
// target while the image lives, and dropping the image releases the target and restores
// the target that was active before (if no one changed it since). The frame renderer
// registers it with ImageServices. Main thread.
#include "platform/render/ImageScaler.h"

namespace render {

class GpuImageScaler final : public ImageScaler {
public:
    std::unique_ptr<ScaledImage> Draw(Texture& _source, int _width, int _height, FilterMode _mode) override;
};

} // namespace render

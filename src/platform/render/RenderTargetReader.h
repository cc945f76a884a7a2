#pragma once
// render::RenderTargetReader: reads pixels back from the active render target. The renderer
// implements it and registers it with ImageServices; Texture::ReadPixels goes through it,
// so textures and codecs never depend on the graphics API.
//
// Threading: main thread (it touches the GPU context).
#include <vector>

#include "platform/render/Texture.h"

namespace render {

class RenderTargetReader {
public:
    virtual ~RenderTargetReader() = default;
    // The rectangle _rect (origin bottom-left) of the active target as RGBA, rows bottom-up,
    // _rect.Width * _rect.Height pixels. Precondition: the rectangle lies inside the target.
    virtual std::vector<Color32> ReadActiveTarget(const RectInt& _rect) = 0;
};

} // namespace render

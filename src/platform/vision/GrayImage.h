#pragma once
// vision::GrayImage: an 8-bit luminance image, rows top-down as a camera gives them. The form
// every vision step works on; made from RGBA pixels of either row order.
// A plain value; any thread.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/render/Color.h"

namespace vision {

struct GrayImage {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;  // Width * Height, row 0 at the top

    bool IsEmpty() const { return Width <= 0 || Height <= 0 || Pixels.size() < size_t(Width) * size_t(Height); }

    // _bottomUp: the rows run bottom-up (textures, render targets).
    static GrayImage FromColors(std::span<const render::Color32> _pixels, int _width, int _height, bool _bottomUp);
    // Resampled to _width x _height by area averaging (a camera image to the working size);
    // an empty image for an empty one or an empty size.
    GrayImage Scaled(int _width, int _height) const;
};

} // namespace vision

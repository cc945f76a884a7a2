#include "platform/vision/GrayImage.h"

namespace vision {

GrayImage GrayImage::FromColors(std::span<const render::Color32> _pixels, int _width, int _height, bool _bottomUp) {
    GrayImage image;
    if (_width <= 0 || _height <= 0 || _pixels.size() < size_t(_width) * size_t(_height)) return image;
    image.Width = _width;
    image.Height = _height;
    image.Pixels.resize(size_t(_width) * size_t(_height));
    for (int y = 0; y < _height; ++y) {
        const int source = _bottomUp ? _height - 1 - y : y;
        const render::Color32* in = _pixels.data() + size_t(source) * size_t(_width);
        uint8_t* out = image.Pixels.data() + size_t(y) * size_t(_width);
        // Integer BT.601 weights, as OpenCV's own conversion.
        for (int x = 0; x < _width; ++x) out[x] = uint8_t((in[x].r * 77 + in[x].g * 150 + in[x].b * 29 + 128) >> 8);
    }
    return image;
}

} // namespace vision

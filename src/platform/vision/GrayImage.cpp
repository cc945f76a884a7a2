/*
 * Converts colour pixels to top-down luminance and resamples the result; unusable input gives an
 * empty image.
 */
#include "platform/vision/GrayImage.h"

#include <opencv2/imgproc.hpp>

namespace vision {

// Surplus pixels and alpha are ignored. The weights sum to 256 and 128 rounds, so white stays 255
// without overflowing the byte.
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

GrayImage GrayImage::Scaled(int _width, int _height) const {
    if (IsEmpty() || _width <= 0 || _height <= 0) return {};
    if (_width == Width && _height == Height) return *this;
    // Wraps Pixels without copying; the const_cast holds because resize only reads its source.
    const cv::Mat source(Height, Width, CV_8U, const_cast<uint8_t*>(Pixels.data()));
    cv::Mat scaled;
    cv::resize(source, scaled, cv::Size(_width, _height), 0, 0, cv::INTER_AREA);
    // resize allocated this matrix itself, so its rows are contiguous and one range copies them
    // all.
    return {_width, _height, std::vector<uint8_t>(scaled.data, scaled.data + scaled.total())};
}

} // namespace vision

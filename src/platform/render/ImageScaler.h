#pragma once
// render::ImageScaler: draws an image scaled into a new offscreen image of a given size.
// The CPU implementation (CpuImageScaler.h) is the default; the renderer registers a GPU
// implementation with ImageServices and every caller moves to it unchanged.
//
// Contract of Draw: the whole source is drawn over the whole target (no flip: pixel (0, 0)
// of the result is the bottom-left of the source), the target is cleared to (0, 0, 0, 0)
// first, and the source is sampled with _mode. A GPU scaler keeps its offscreen target
// active while the returned ScaledImage lives and releases it when it is dropped.
//
// Threading: main thread.
#include <memory>
#include <vector>

#include "platform/render/Texture.h"

namespace render {

// The drawn result, held by the scaler (an offscreen target on the GPU).
class ScaledImage {
public:
    virtual ~ScaledImage() = default;  // releases the target
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // RGBA pixels of _rect (origin bottom-left), rows bottom-up. Precondition: inside.
    virtual std::vector<Color32> ReadPixels(const RectInt& _rect) = 0;
};

class ImageScaler {
public:
    virtual ~ImageScaler() = default;
    // Precondition: _width and _height > 0. Uploads _source first when the scaler needs it.
    virtual std::unique_ptr<ScaledImage> Draw(Texture& _source, int _width, int _height, FilterMode _mode) = 0;
};

} // namespace render

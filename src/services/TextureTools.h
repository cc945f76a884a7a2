#pragma once
// TextureTools: image utilities of the SDK — crop a live camera image to a square or to an
// anchored rectangle, scale an image through the image scaler (the GPU once the renderer
// registers its scaler), rotate pixels by an arbitrary angle on the worker pool.
//
// Images are render::Texture: rows bottom-up, pixel (0, 0) bottom-left. Results are new
// textures owned by the caller (std::unique_ptr).
// Threading: cropping, scaling and image creation on the main thread. Rotations take a copy
// of the pixels on the calling thread; only the arithmetic runs on workers, so the source
// may change meanwhile. rotateSquare cuts the rows into one even band per thread, each band
// written by the thread that takes it (the calling thread takes part, so calling it from a
// pool worker cannot deadlock).
// Errors: the crop operations throw std::invalid_argument with "Invalid texture size" or
// "Set value crop less than origin texture size"; rotations fail their task.
#include <functional>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Task.h"
#include "platform/render/ImageScaler.h"
#include "platform/render/Rect.h"
#include "platform/render/Texture.h"

namespace engine {
class WorkerPool;
}

namespace TesselModule::Runtime::Cores::Common {

// Storage that is overwritten in full: a new element is left as the memory is, not cleared
// (a 2048 x 2048 rotation would otherwise zero 16 MB on the calling thread first).
template <class T>
struct UninitialisedAllocator {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    using value_type = T;
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    T* allocate(size_t _count) { return std::allocator<T>{}.allocate(_count); }
    void deallocate(T* _p, size_t _count) noexcept { std::allocator<T>{}.deallocate(_p, _count); }
    template <class U>
    void construct(U*) noexcept {}
    template <class U, class... A>
    void construct(U* _p, A&&... _args) {
        ::new (static_cast<void*>(_p)) U(std::forward<A>(_args)...);
    }
    friend bool operator==(const UninitialisedAllocator&, const UninitialisedAllocator&) { return true; }
};

// A rotation's output: every pixel written by the rotation itself.
using RotatedPixels = std::vector<render::Color32, UninitialisedAllocator<render::Color32>>;

class TextureTools {
public:
    // Where a crop rectangle is anchored in the source (see CropWithRect).
    enum class RectOptions : int {
        Center = 0,
        BottomRight = 1,
        TopRight = 2,
        BottomLeft = 3,
        TopLeft = 4,
        Custom = 9,
    };
    enum class Options : int { Crop = 0, Resize = 1 };

    using CropCallback = std::function<void(std::unique_ptr<render::Texture>)>;

    // A routine for a host behaviour: waits for the end of the frame, crops the largest
    // square (anchored by rectOptions) from the camera image, uploads it the next frame and
    // hands it to callback the frame after. A crop failure (or a destroyed image) ends the
    // routine with the error logged; callback is not called.
    static engine::Routine CropSquare(engine::Ref<render::Texture> texture, RectOptions rectOptions,
                                      CropCallback callback);

    // Origin of the copied block by rectOptions for a crop of rect's size from a W x H source:
    // Center ((W-w)/2, (H-h)/2); BottomRight (W-w, y); TopRight (W-w, H-h); BottomLeft and
    // any undefined value (x, y); TopLeft (x, H-h); Custom (W-w-xMod, H-h-yMod). The result
    // is RGBA32 with mipmaps, trunc(w) x trunc(h), uploaded.
    static std::unique_ptr<render::Texture> CropWithRect(const render::Texture& texture, render::Rect rect,
                                                         RectOptions rectOptions, int xMod, int yMod);

    // New ARGB32 image (with mipmaps, not uploaded) of src drawn at width x height.
    static std::unique_ptr<render::Texture> scaled(render::Texture& src, int width, int height, render::FilterMode mode);
    // Rescales tex in place and uploads it.
    static void scale(render::Texture& tex, int width, int height, render::FilterMode mode);
    // Sets src's filter, uploads it and draws it into a new width x height target, returned;
    // dropping the result releases the target.
    static std::unique_ptr<render::ScaledImage> _gpu_scale(render::Texture& src, int width, int height,
                                                           render::FilterMode fmode);

    // The rotated pixels (RotateImageMatrix of a copy taken now), computed on the worker pool.
    static engine::Task<RotatedPixels> RotateTexture(const render::Texture& _originTexture, int _angle);
    // A new RGBA32 image (with mipmaps, uploaded) of the source's size with the rotated pixels.
    static engine::Task<std::unique_ptr<render::Texture>> RotateTextureAsync(const render::Texture& _originTexture,
                                                                             int _angle);

    // rotateSquare with angle in degrees (angle * 0.017453292519943295).
    static RotatedPixels RotateImageMatrix(std::span<const render::Color32> matrix, int width,
                                                          int height, int angle);
    // Nearest-neighbour rotation by +phi radians about (width / 2, height / 2) (integer
    // halves): output (x, y) = arr[sy * width + sx] with dx = x - hx, dy = y - hy,
    // sy = trunc(cos*dy - sin*dx + hy), sx = trunc(sin*dy + cos*dx + hx) in double, or
    // (0, 0, 0, 0) when (sx, sy) is outside. The output has arr.size() elements.
    // Precondition (std::invalid_argument): width, height >= 0 and arr holds width * height.
    // On the main thread it uses the engine's worker pool; elsewhere the calling thread only.
    static RotatedPixels rotateSquare(std::span<const render::Color32> arr, int width, int height,
                                                     double phi);
    // The same on _pool (nullptr: the calling thread only); bit-identical to the above.
    static RotatedPixels rotateSquare(std::span<const render::Color32> arr, int width, int height,
                                                     double phi, engine::WorkerPool* _pool);
};

} // namespace TesselModule::Runtime::Cores::Common

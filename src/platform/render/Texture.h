#pragma once
// render::Texture: a 2-D image with CPU pixel storage and a lazily uploaded GPU copy.
//
// Pixels: rows are stored bottom-up, pixel (0, 0) is the bottom-left corner, rows are
// tightly packed (no padding). Byte order per pixel follows the format's name:
// RGB24 = r g b, RGBA32 = r g b a, ARGB32 = a r g b. Formats without alpha read a = 255.
//
// Ownership and lifetime: created with Create(), owned by the returned unique_ptr (or by a
// small owner such as a catalog asset); code that does not own it holds engine::Ref<Texture>,
// which reads null after Destroy() or the owner's release. Destroy() frees the pixels and the
// GPU copy at once; the object stays valid memory until its owner drops it.
//
// GPU copy: Apply() bumps Revision(); the renderer compares it with what it uploaded and
// uploads lazily before drawing. The renderer keeps its per-texture state in the GpuState
// slot (opaque here; released with the texture). Sampling follows GetFilterMode().
//
// Threading: main thread. A texture's pixels may be read (const) from another thread only
// while nobody writes them; worker code should work on a copy (GetPixels32()).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/render/Color.h"
#include "platform/render/Rect.h"
#include "platform/render/detail/PixelMemory.h"

namespace render {

enum class TextureFormat : uint8_t { RGB24, RGBA32, ARGB32 };
int BytesPerPixel(TextureFormat _format);
const char* ToString(TextureFormat _format);

enum class FilterMode : uint8_t { Point, Bilinear, Trilinear };

class Texture final : public engine::Object {
public:
    // Largest side accepted; bigger requests are precondition errors.
    static constexpr int MaxSize = 16384;

    // Pixels start as (0, 0, 0, 0). Width and height may be 0 (an empty image).
    static std::unique_ptr<Texture> Create(int _width, int _height,
                                           TextureFormat _format = TextureFormat::RGBA32,
                                           bool _mipmaps = false);
    // The same with pixels left unset, for a caller that writes every byte of GetRawData()
    // before the texture is read or applied (read-backs straight into the texture).
    static std::unique_ptr<Texture> CreateUninitialized(int _width, int _height,
                                                        TextureFormat _format = TextureFormat::RGBA32,
                                                        bool _mipmaps = false);
    ~Texture() override;

    int Width() const { return width; }
    int Height() const { return height; }
    TextureFormat Format() const { return format; }
    bool HasMipmaps() const { return mipmaps; }
    // Levels the GPU copy has: 1 without mipmaps, else floor(log2(max side)) + 1.
    int MipmapCount() const;

    FilterMode GetFilterMode() const { return filterMode; }
    void SetFilterMode(FilterMode _mode) { filterMode = _mode; }

    // Single pixels; coordinates outside the image are precondition errors.
    Color32 GetPixel32(int _x, int _y) const;
    Color GetPixel(int _x, int _y) const;
    void SetPixel(int _x, int _y, Color32 _color);
    void SetPixel(int _x, int _y, const Color& _color);

    // Whole image and blocks, row by row bottom-up (index = y * width + x inside the block).
    std::vector<Color32> GetPixels32() const;
    std::vector<Color32> GetPixels32(int _x, int _y, int _width, int _height) const;
    void SetPixels32(std::span<const Color32> _pixels);
    void SetPixels32(int _x, int _y, int _width, int _height, std::span<const Color32> _pixels);
    std::vector<Color> GetPixels() const;
    void SetPixels(std::span<const Color> _pixels);

    // The pixel bytes in the format's layout (see above); size = width * height * bpp.
    std::span<uint8_t> GetRawData();
    std::span<const uint8_t> GetRawData() const;
    // Replaces all bytes; _bytes.size() must equal GetRawData().size().
    void LoadRawData(std::span<const uint8_t> _bytes);

    // Marks the CPU pixels as the new content of the GPU copy (uploaded before next use).
    void Apply(bool _updateMipmaps = true);
    uint64_t Revision() const { return revision; }
    bool MipmapsRequested() const { return mipmapsRequested; }

    // Reallocates to the new size (and format/mipmaps when given); pixels become (0, 0, 0, 0).
    void Resize(int _width, int _height);
    void Resize(int _width, int _height, TextureFormat _format, bool _mipmaps);

    // Copies the rectangle _source of the active render target into this texture's CPU
    // pixels with its lower-left corner at (_destX, _destY). Needs a RenderTargetReader
    // registered for the current engine (see RenderTargetReader.h). Does not upload.
    void ReadPixels(const RectInt& _source, int _destX, int _destY, bool _recalculateMipmaps = true);

    // Frees pixels and the GPU copy; Refs read null afterwards. Idempotent.
    void Destroy();

    // Renderer-owned per-texture GPU state; opaque here.
    const std::shared_ptr<void>& GetGpuState() const { return gpuState; }
    void SetGpuState(std::shared_ptr<void> _state) { gpuState = std::move(_state); }

private:
    // Bytes that a plain resize leaves default-initialised (uninitialised); Create zero-fills.
    // Large buffers are backed by huge pages (detail/PixelMemory.h).
    template <class T>
    struct DefaultInitAllocator : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = DefaultInitAllocator<U>;
        };
        using std::allocator<T>::allocator;
        T* allocate(std::size_t _count) { return static_cast<T*>(detail::AllocatePixels(_count * sizeof(T))); }
        void deallocate(T* _pointer, std::size_t _count) noexcept { detail::FreePixels(_pointer, _count * sizeof(T)); }
        template <class U>
        void construct(U* _p) noexcept(std::is_nothrow_default_constructible_v<U>) {
            ::new (static_cast<void*>(_p)) U;
        }
        template <class U, class... Args>
        void construct(U* _p, Args&&... _args) {
            ::new (static_cast<void*>(_p)) U(std::forward<Args>(_args)...);
        }
    };
    struct Uninitialized {};
    Texture(int _width, int _height, TextureFormat _format, bool _mipmaps);
    Texture(int _width, int _height, TextureFormat _format, bool _mipmaps, Uninitialized);
    void RequireAlive(const char* _operation) const;
    void RequireBlock(const char* _operation, int _x, int _y, int _width, int _height) const;
    size_t Offset(int _x, int _y) const;

    int width = 0;
    int height = 0;
    TextureFormat format = TextureFormat::RGBA32;
    bool mipmaps = false;
    bool mipmapsRequested = false;
    FilterMode filterMode = FilterMode::Bilinear;
    uint64_t revision = 0;
    std::vector<uint8_t, DefaultInitAllocator<uint8_t>> data;
    std::shared_ptr<void> gpuState;
};

} // namespace render

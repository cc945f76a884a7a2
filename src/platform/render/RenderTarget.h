#pragma once
// render::RenderTarget: an offscreen colour buffer (sampleable like a texture) with an
// optional depth buffer, drawn into by cameras and read back with Texture::ReadPixels or the
// ReadbackQueue.
//
// Formats: colour RGBA32 (8 bits a channel, the default), RGB24 or RGB565; depth 0 (none),
// 16, 24 (with 8 stencil bits) or 32 (float) bits. Pixel (0, 0) is the bottom-left corner,
// as for textures, so a target sampled as a texture needs no flip.
//
// Ownership: created with Create(), owned by the returned unique_ptr; cameras and the active
// target hold engine::Ref<RenderTarget>, which reads null after Destroy() or the owner's
// release (a camera whose target went away draws to the screen again). The GL objects are
// made at first use; Release() frees them and the next use makes them again (contents lost).
//
// The active target is where Texture::ReadPixels reads from; null means the screen (drawn
// then if it is stale, see FrameRenderer.h). Threading: main thread.
#include <cstdint>
#include <memory>

#include "platform/engine/Object.h"
#include "platform/render/Texture.h"

namespace render {

enum class RenderTargetFormat : uint8_t { RGBA32, RGB24, RGB565 };
const char* ToString(RenderTargetFormat _format);

class RenderTarget final : public engine::Object {
public:
    // Precondition: 1..Texture::MaxSize on each side, _depthBits one of 0, 16, 24, 32.
    static std::unique_ptr<RenderTarget> Create(int _width, int _height, int _depthBits = 24,
                                                RenderTargetFormat _format = RenderTargetFormat::RGBA32);
    ~RenderTarget() override;

    int Width() const { return width; }
    int Height() const { return height; }
    int GetDepthBits() const { return depthBits; }
    RenderTargetFormat GetFormat() const { return format; }
    // How the colour is sampled when the target is drawn as a texture.
    FilterMode GetFilterMode() const { return filterMode; }
    void SetFilterMode(FilterMode _mode) { filterMode = _mode; }

    bool IsCreated() const;  // GL objects exist on the current device
    void Release();          // frees the GL objects; the next use creates them again
    void Destroy();          // Release, and Refs read null; idempotent

    // The active target of the current engine (null: the screen).
    static void SetActive(RenderTarget* _target);
    static RenderTarget* GetActive();

    // Renderer-internal: the framebuffer and colour texture names, created as needed.
    unsigned Framebuffer();
    unsigned ColorTexture();

private:
    RenderTarget(int _width, int _height, int _depthBits, RenderTargetFormat _format);
    void EnsureCreated();

    int width;
    int height;
    int depthBits;
    RenderTargetFormat format;
    FilterMode filterMode = FilterMode::Bilinear;
    std::shared_ptr<void> gpu;  // framebuffer, colour texture, depth buffer of one device
};

} // namespace render

#pragma once
// render::ImageServices: the per-engine registry through which the renderer lends its GPU
// facilities to the image code: the render-target reader (Texture::ReadPixels) and the
// image scaler (CPU scaler until the renderer registers its own).
//
// Registration is non-owning: the renderer registers on start and unregisters (passes
// nullptr) before it is destroyed. Main thread.
#include "platform/engine/Engine.h"
#include "platform/render/ImageScaler.h"
#include "platform/render/RenderTargetReader.h"

namespace render {

class ImageServices final : public engine::EngineSubsystem {
public:
    explicit ImageServices(engine::Engine& _engine);

    // The current engine's registry. Precondition: an engine exists.
    static ImageServices& Current();

    void SetRenderTargetReader(RenderTargetReader* _reader) { reader = _reader; }
    RenderTargetReader* GetRenderTargetReader() const { return reader; }

    // nullptr restores the CPU scaler.
    void SetScaler(ImageScaler* _scaler) { scaler = _scaler; }
    ImageScaler& GetScaler();

private:
    RenderTargetReader* reader = nullptr;
    ImageScaler* scaler = nullptr;
};

// The scaler of the current engine, or the CPU scaler when there is no engine.
ImageScaler& GetImageScaler();

} // namespace render

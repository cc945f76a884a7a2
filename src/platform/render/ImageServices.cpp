/*
 * Picks the scaler that image code draws with: the one registered on the current engine, else the
 * shared CPU scaler, which also serves callers running with no engine.
 */
#include "platform/render/ImageServices.h"

#include "platform/render/CpuImageScaler.h"

namespace render {

ImageServices::ImageServices(engine::Engine&) {}

ImageServices& ImageServices::Current() { return engine::Engine::Current().GetSubsystem<ImageServices>(); }

ImageScaler& ImageServices::GetScaler() { return scaler ? *scaler : CpuImageScaler::Shared(); }

ImageScaler& GetImageScaler() {
    if (engine::Engine* current = engine::Engine::TryCurrent())
        return current->GetSubsystem<ImageServices>().GetScaler();
    return CpuImageScaler::Shared();
}

} // namespace render

#pragma once
// xr::detail::CpuImageFrame: what an XRCpuImage refers to: the sensor target of one frame
// and that frame's number. Shared by the camera manager and the images it hands out.
#include <cstdint>

#include "platform/engine/Ref.h"
#include "platform/render/RenderTarget.h"

namespace xr::detail {

struct CpuImageFrame {
    engine::Ref<render::RenderTarget> Target;  // the sensor image (rows bottom-up)
    int Width = 0;
    int Height = 0;
    int64_t Frame = 0;
};

} // namespace xr::detail

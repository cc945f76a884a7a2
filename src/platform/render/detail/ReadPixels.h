#pragma once
// Synchronous read of a rectangle of a render target as RGBA rows bottom-up.
// PreconditionError when the rectangle leaves the target. Main thread.
#include <vector>

#include "platform/render/RenderTarget.h"

namespace render::detail {

std::vector<Color32> ReadTargetPixels(RenderTarget& _target, const RectInt& _rect);

} // namespace render::detail

#pragma once
// Synchronous read of a rectangle of a render target as RGBA rows bottom-up.
// PreconditionError when the rectangle leaves the target. Main thread.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/render/RenderTarget.h"

namespace render::detail {

std::vector<Color32> ReadTargetPixels(RenderTarget& _target, const RectInt& _rect);
// The same straight into _rgba (Width x Height x 4 bytes), with no intermediate buffer.
void ReadTargetPixelsInto(RenderTarget& _target, const RectInt& _rect, std::span<std::uint8_t> _rgba);

} // namespace render::detail

#pragma once
// The GPU copy of a render::Texture, kept in the texture's GpuState slot: uploaded at first
// use and again whenever the texture's Revision moved or the device changed. Main thread,
// with the device current.
#include <optional>

#include "platform/render/Texture.h"

namespace render::detail {

// The GL texture name holding _texture's pixels, uploaded as needed; the white texture for a
// null or destroyed texture.
unsigned UploadTexture(Texture* _texture);

// Binds _texture (or white) to texture unit _unit, sampled with its filter mode or _filter.
void BindTexture(Texture* _texture, int _unit, std::optional<FilterMode> _filter = std::nullopt);
// Binds a GL texture name with a filter mode (render-target colours).
void BindTextureName(unsigned _name, int _unit, FilterMode _filter, bool _mipmaps = false);

} // namespace render::detail

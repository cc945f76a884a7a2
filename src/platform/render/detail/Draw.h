#pragma once
// The passes the frame renderer composes: one camera's view into a bound target, the
// interface lists over the screen, and a textured rectangle (backgrounds, scaling, copies).
// Main thread, with the device current and the destination framebuffer bound.
#include <functional>
#include <optional>

#include <glm/glm.hpp>

#include "platform/engine/ComponentRegistry.h"
#include "platform/render/Texture.h"
#include "platform/render/UiDrawList.h"

namespace render {
class Camera;
class RenderTarget;
} // namespace render

namespace render::detail {

// Resolves a light-map asset key to its texture; null when unknown (drawn without light map).
using LightmapLookup = std::function<Texture*(const engine::AssetKey&)>;

// Clears the camera's viewport, draws its background and its visible renderers.
// _targetWidth/_targetHeight: the size of the bound framebuffer.
void DrawView(Camera& _camera, int _targetWidth, int _targetHeight, const LightmapLookup& _lightmaps);

// Draws the quads in order over the bound framebuffer of the given size; returns the count.
size_t DrawUi(const UiDrawList& _list, int _width, int _height);

// Draws a texture (or a render target's colour when _texture is null) over the normalised
// rectangle _dest (x0, y0, x1, y1 in -1..1) of the current viewport.
void DrawTextured(Texture* _texture, RenderTarget* _target, const glm::vec4& _uvRect,
                  const glm::vec4& _dest = {-1.f, -1.f, 1.f, 1.f}, const glm::vec4& _color = glm::vec4(1.f),
                  std::optional<FilterMode> _filter = std::nullopt);

} // namespace render::detail

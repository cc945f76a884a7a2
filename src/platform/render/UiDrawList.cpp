/*
 * Appends axis-aligned rectangles to the quad list as four explicit corners.
 */
#include "platform/render/UiDrawList.h"

namespace render {

UiQuad& UiDrawList::AddRect(const UiRect& _rect, const glm::vec4& _color, render::Texture* _texture, const UiRect& _uv,
                            float _cornerRadius) {
    UiQuad& quad = Quads.emplace_back();
    quad.Corners = {glm::vec2(_rect.X, _rect.Y), glm::vec2(_rect.X + _rect.Width, _rect.Y),
                    glm::vec2(_rect.X + _rect.Width, _rect.Y + _rect.Height),
                    glm::vec2(_rect.X, _rect.Y + _rect.Height)};
    quad.Color = _color;
    quad.Texture = _texture;
    quad.UvRect = _uv;
    quad.CornerRadius = _cornerRadius;
    // The reference points into the Quads vector, so it must be used before another quad is added
    // or the list is cleared.
    return quad;
}

} // namespace render

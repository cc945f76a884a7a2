/*
 * Finds the canvas a graphic belongs to and turns local shapes into screen-space quads. AddQuad
 * applies the context's transform, fade, clip and mask to a rectangle, and AddTriangle builds on
 * it so that triangles get the same treatment.
 */
#include "platform/ui/Graphic.h"

#include <algorithm>

#include "platform/engine/SceneObject.h"
#include "platform/render/UiDrawList.h"
#include "platform/ui/Canvas.h"

namespace ui {

void Graphic::DescribeType(engine::TypeBuilder<Graphic>& _type) {
    _type.Field("Color", &Graphic::Color).Field("RaycastTarget", &Graphic::RaycastTarget);
}

engine::RectTransform* Graphic::GetRectTransform() const {
    return dynamic_cast<engine::RectTransform*>(GetTransform());
}

// Starts at the graphic's own object and climbs through its parents. A disabled canvas is skipped
// rather than ending the search, so one further up can still be found.
Canvas* Graphic::GetCanvas() const {
    for (const engine::Transform* t = GetTransform(); t; t = t->GetParent())
        for (Canvas* c : t->GetSceneObject()->GetComponents<Canvas>())
            if (c->IsEnabled()) return c;
    return nullptr;
}

render::UiQuad& GraphicDrawContext::AddQuad(const engine::Rect& _local, const glm::vec4& _color,
                                            render::Texture* _texture, const render::UiRect& _uv,
                                            float _cornerRadius) const {
    render::UiQuad& quad = List->Quads.emplace_back();
    const glm::vec2 corners[4] = {{_local.X, _local.Y},
                                  {_local.X + _local.Width, _local.Y},
                                  {_local.X + _local.Width, _local.Y + _local.Height},
                                  {_local.X, _local.Y + _local.Height}};
    // Z and w are dropped without a perspective divide, so LocalToScreen has to be affine.
    for (int i = 0; i < 4; ++i) quad.Corners[static_cast<size_t>(i)] = glm::vec2(LocalToScreen * glm::vec4(corners[i], 0.f, 1.f));
    quad.Color = {_color.r, _color.g, _color.b, _color.a * Alpha};
    quad.Texture = _texture;
    quad.UvRect = _uv;
    // Corners are already in screen pixels, so the radius is scaled to match: 4 local units at 2
    // pixels per unit become 8.
    quad.CornerRadius = _cornerRadius * PixelsPerUnit;
    quad.Clipped = Clipped;
    quad.ClipRect = {ClipX, ClipY, ClipWidth, ClipHeight};
    quad.Mask = Mask;
    return quad;
}

render::UiQuad& GraphicDrawContext::AddTriangle(const std::array<glm::vec2, 3>& _local, const std::array<glm::vec2, 3>& _uvs,
                                                const glm::vec4& _color, render::Texture* _texture) const {
    // The empty rectangle is a placeholder that brings in colour, clip and mask; all four corners
    // are overwritten below.
    render::UiQuad& quad = AddQuad({}, _color, _texture, {});
    for (size_t i = 0; i < 4; ++i) {
        // Indices 0, 1, 2, 3 read points 0, 1, 2, 2, which collapses the quad's last edge to a
        // point.
        const size_t from = std::min<size_t>(i, 2);
        quad.Corners[i] = glm::vec2(LocalToScreen * glm::vec4(_local[from], 0.f, 1.f));
        quad.Uvs[i] = _uvs[from];
    }
    quad.CornerUvs = true;
    return quad;
}

} // namespace ui

/*
 * Emits one quad over the component's rectangle, using the render target only when there is no
 * live texture.
 */
#include "platform/ui/RawImage.h"

#include "platform/render/UiDrawList.h"

namespace ui {

void RawImage::DescribeType(engine::TypeBuilder<RawImage>& _type) {
    _type.Base<Graphic>().Field("UvRect", &RawImage::UvRect);
}

void RawImage::SetTexture(engine::Ref<render::Texture> _texture) {
    texture = std::move(_texture);
    owned.reset();
}

void RawImage::SetTexture(std::shared_ptr<render::Texture> _texture) {
    // The reference is built before the move below, which empties _texture; owned is what keeps
    // the texture alive.
    texture = engine::Ref<render::Texture>(_texture.get());
    owned = std::move(_texture);
}

void RawImage::Populate(const GraphicDrawContext& _context) {
    render::Texture* t = texture.Get();
    render::UiQuad& quad = _context.AddQuad(_context.Rect, Color, t, {UvRect.x, UvRect.y, UvRect.z, UvRect.w});
    if (!t) quad.Target = target.Get();
}

} // namespace ui

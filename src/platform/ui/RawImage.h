#pragma once
// ui::RawImage: draws a texture, or a render target's colour, directly (no sprite) over its
// rectangle, through UvRect (x, y, width, height as fractions, origin bottom-left). The
// texture is referenced; SetTexture with a shared_ptr also keeps it alive. Without a
// texture it draws a plain rectangle in its Color. Main thread.
#include <memory>

#include "platform/engine/Ref.h"
#include "platform/render/RenderTarget.h"
#include "platform/render/Texture.h"
#include "platform/ui/Graphic.h"

namespace ui {

class RawImage : public Graphic {
    TESSEL_COMPONENT(RawImage)
public:
    glm::vec4 UvRect{0.f, 0.f, 1.f, 1.f};

    render::Texture* GetTexture() const { return texture.Get(); }
    void SetTexture(engine::Ref<render::Texture> _texture);
    void SetTexture(std::shared_ptr<render::Texture> _texture);
    render::RenderTarget* GetRenderTarget() const { return target.Get(); }
    void SetRenderTarget(engine::Ref<render::RenderTarget> _target) { target = std::move(_target); }

    void Populate(const GraphicDrawContext& _context) override;

private:
    engine::Ref<render::Texture> texture;
    std::shared_ptr<render::Texture> owned;
    engine::Ref<render::RenderTarget> target;
};

} // namespace ui

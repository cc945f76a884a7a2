#pragma once
// ui::Graphic: the base of everything an interface draws (images, raw images, texts). A
// graphic draws its object's RectTransform rectangle with its Color (RGBA, multiplied by the
// alpha of the fade groups above it) when it is active and enabled under a canvas; with
// RaycastTarget it is what pointer ray casts hit. Subclasses add their quads in Populate.
// Main thread.
#include <array>

#include <glm/glm.hpp>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/RectTransform.h"
#include "platform/render/UiDrawList.h"


namespace ui {

class Canvas;
class GlyphAtlas;

// Where and how a graphic draws this time (filled by the canvas walk).
struct GraphicDrawContext {
    render::UiDrawList* List = nullptr;
    GlyphAtlas* Atlas = nullptr;
    glm::mat4 LocalToScreen{1.f};
    engine::Rect Rect;          // the graphic's rectangle, local space
    float Alpha = 1.f;          // of the fade groups above
    bool Clipped = false;
    float ClipX = 0.f, ClipY = 0.f, ClipWidth = 0.f, ClipHeight = 0.f;  // screen pixels
    float PixelsPerUnit = 1.f;  // screen pixels per local unit (for glyph sizes)
    render::UiMask Mask;        // of the innermost ui::Mask above

    // A quad of a local rectangle with the context's transform, alpha and clip.
    render::UiQuad& AddQuad(const engine::Rect& _local, const glm::vec4& _color, render::Texture* _texture,
                            const render::UiRect& _uv, float _cornerRadius = 0.f) const;
    // A triangle of local points with a uv each (a quad whose last corner repeats the third).
    render::UiQuad& AddTriangle(const std::array<glm::vec2, 3>& _local, const std::array<glm::vec2, 3>& _uvs,
                                const glm::vec4& _color, render::Texture* _texture) const;
};

class Graphic : public engine::Behaviour {
public:
    glm::vec4 Color{1.f};
    bool RaycastTarget = true;

    glm::vec4 GetColor() const { return Color; }
    void SetColor(const glm::vec4& _color) { Color = _color; }
    engine::RectTransform* GetRectTransform() const;
    // The nearest enabled canvas at or above the graphic, or null.
    Canvas* GetCanvas() const;

    virtual void Populate(const GraphicDrawContext& _context) = 0;
    // Whether a point in local space hits the graphic (default: inside the rectangle).
    virtual bool HitTest(const glm::vec2& _localPoint, const engine::Rect& _rect) const {
        return _rect.Contains(_localPoint);
    }

    static void DescribeType(engine::TypeBuilder<Graphic>& _type);

protected:
    Graphic() = default;
};

} // namespace ui

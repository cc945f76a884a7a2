#pragma once
// ui::Sprite: a rectangle of a texture (pixels, origin bottom-left) with a pivot (fractions
// of the rectangle), as interface images show them. A value type: copies share the texture.
// The texture is referenced (engine::Ref, null once it is destroyed) and, when the sprite
// was made from a shared_ptr, also kept alive by the sprite (pictures downloaded at run time
// that nothing else owns). The border (left, bottom, right, top; pixels of the rectangle) is
// what a sliced image keeps unstretched. Main thread.
#include <memory>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "platform/engine/Ref.h"
#include "platform/engine/Result.h"
#include "platform/render/Rect.h"
#include "platform/render/Texture.h"

namespace catalog {
class SpriteAtlas;
}

namespace ui {

class Sprite {
public:
    Sprite() = default;
    // Precondition: the texture exists and the rectangle lies inside it with a positive size.
    static Sprite Create(engine::Ref<render::Texture> _texture, const render::Rect& _rect,
                         const glm::vec2& _pivot = glm::vec2(0.5f));
    static Sprite Create(std::shared_ptr<render::Texture> _texture, const render::Rect& _rect,
                         const glm::vec2& _pivot = glm::vec2(0.5f));
    // The whole texture.
    static Sprite FromTexture(engine::Ref<render::Texture> _texture, const glm::vec2& _pivot = glm::vec2(0.5f));
    static Sprite FromTexture(std::shared_ptr<render::Texture> _texture, const glm::vec2& _pivot = glm::vec2(0.5f));
    // A named sprite of an atlas (its texture is the atlas's, alive while the atlas is).
    static engine::Result<Sprite> FromAtlas(const catalog::SpriteAtlas& _atlas, std::string_view _name);

    bool IsValid() const { return texture.Get() != nullptr; }
    render::Texture* GetTexture() const { return texture.Get(); }
    const render::Rect& GetRect() const { return rect; }
    glm::vec2 GetPivot() const { return pivot; }
    // x left, y bottom, z right, w top.
    glm::vec4 GetBorder() const { return border; }
    // Precondition: each side 0 or more, left + right and bottom + top within the rectangle.
    void SetBorder(const glm::vec4& _border);
    bool HasBorder() const { return border != glm::vec4(0.f); }
    const std::string& GetName() const { return name; }
    void SetName(std::string _name) { name = std::move(_name); }
    // The rectangle as a fraction of the texture (origin bottom-left).
    render::Rect GetUvRect() const;

private:
    engine::Ref<render::Texture> texture;
    std::shared_ptr<render::Texture> owned;
    render::Rect rect;
    glm::vec2 pivot{0.5f};
    glm::vec4 border{0.f};
    std::string name;
};

} // namespace ui

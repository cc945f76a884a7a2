/*
 * Builds sprites, each a rectangle of a texture with a pivot and border, from a texture or an
 * atlas entry. Every factory ends in the Create that takes a Ref, which checks the rectangle
 * against the texture; the shared_ptr forms add ownership afterwards. Bad input throws
 * PreconditionError, except that FromAtlas turns it into a failed Result.
 */
#include "platform/ui/Sprite.h"

#include "platform/catalog/SpriteAtlas.h"
#include "platform/engine/Errors.h"

namespace ui {

Sprite Sprite::Create(engine::Ref<render::Texture> _texture, const render::Rect& _rect, const glm::vec2& _pivot) {
    render::Texture* t = _texture.Get();
    if (!t) throw engine::PreconditionError("ui::Sprite::Create: the texture is null or destroyed");
    // The small tolerance absorbs float rounding: in a texture 128 wide, an X of 100 with a width
    // of 28.0005 passes, and 28.01 is refused.
    if (_rect.Width <= 0.f || _rect.Height <= 0.f || _rect.X < 0.f || _rect.Y < 0.f ||
        _rect.X + _rect.Width > static_cast<float>(t->Width()) + 1e-3f ||
        _rect.Y + _rect.Height > static_cast<float>(t->Height()) + 1e-3f)
        throw engine::PreconditionError("ui::Sprite::Create: rectangle (" + std::to_string(_rect.X) + ", " +
                                        std::to_string(_rect.Y) + ", " + std::to_string(_rect.Width) + ", " +
                                        std::to_string(_rect.Height) + ") is not inside texture '" + t->GetName() +
                                        "' of " + std::to_string(t->Width()) + " x " + std::to_string(t->Height()));
    Sprite sprite;
    sprite.texture = std::move(_texture);
    sprite.rect = _rect;
    sprite.pivot = _pivot;
    sprite.name = t->GetName();
    return sprite;
}

void Sprite::SetBorder(const glm::vec4& _border) {
    // The order is left, bottom, right, top, so x pairs with z across the width. On a sprite 64
    // wide, 32 and 32 fit and leave no middle, while 40 and 30 throw and the old border stays.
    if (glm::any(glm::lessThan(_border, glm::vec4(0.f))) || _border.x + _border.z > rect.Width + 1e-3f ||
        _border.y + _border.w > rect.Height + 1e-3f)
        throw engine::PreconditionError("ui::Sprite::SetBorder: border (" + std::to_string(_border.x) + ", " +
                                        std::to_string(_border.y) + ", " + std::to_string(_border.z) + ", " +
                                        std::to_string(_border.w) + ") does not fit sprite '" + name + "' of " +
                                        std::to_string(rect.Width) + " x " + std::to_string(rect.Height));
    border = _border;
}

Sprite Sprite::Create(std::shared_ptr<render::Texture> _texture, const render::Rect& _rect, const glm::vec2& _pivot) {
    Sprite sprite = Create(engine::Ref<render::Texture>(_texture.get()), _rect, _pivot);
    // Ownership moves only after Create has accepted the texture; until then _texture keeps it
    // alive.
    sprite.owned = std::move(_texture);
    return sprite;
}

Sprite Sprite::FromTexture(engine::Ref<render::Texture> _texture, const glm::vec2& _pivot) {
    render::Texture* t = _texture.Get();
    if (!t) throw engine::PreconditionError("ui::Sprite::FromTexture: the texture is null or destroyed");
    // The size is read through t, so moving _texture in the same call does no harm.
    return Create(std::move(_texture), {0.f, 0.f, static_cast<float>(t->Width()), static_cast<float>(t->Height())}, _pivot);
}

Sprite Sprite::FromTexture(std::shared_ptr<render::Texture> _texture, const glm::vec2& _pivot) {
    Sprite sprite = FromTexture(engine::Ref<render::Texture>(_texture.get()), _pivot);
    sprite.owned = std::move(_texture);
    return sprite;
}

engine::Result<Sprite> Sprite::FromAtlas(const catalog::SpriteAtlas& _atlas, std::string_view _name) {
    const catalog::Sprite* found = _atlas.FindSprite(_name);
    if (!found) return engine::Result<Sprite>::Failure("sprite atlas '" + _atlas.GetName() + "' has no sprite '" + std::string(_name) + "'");
    render::Texture* texture = _atlas.GetTexture().GetTexture();
    if (!texture) return engine::Result<Sprite>::Failure("sprite atlas '" + _atlas.GetName() + "': " + _atlas.GetTexture().GetDecodeError());
    try {
        // Owned stays empty here, so the sprite does not itself keep the atlas's texture alive.
        Sprite sprite = Create(engine::Ref<render::Texture>(texture), {found->X, found->Y, found->Width, found->Height},
                               {found->PivotX, found->PivotY});
        // Set before SetBorder so that a border error names the sprite rather than its texture.
        sprite.name = found->Name;
        sprite.SetBorder({found->BorderLeft, found->BorderBottom, found->BorderRight, found->BorderTop});
        return engine::Result<Sprite>::Success(std::move(sprite));
    } catch (const engine::PreconditionError& e) {
        return engine::Result<Sprite>::Failure(e.what());
    }
}

render::Rect Sprite::GetUvRect() const {
    const render::Texture* t = texture.Get();
    // Without a usable texture the whole range is returned, which also avoids dividing by zero.
    if (!t || t->Width() == 0 || t->Height() == 0) return {0.f, 0.f, 1.f, 1.f};
    const float w = static_cast<float>(t->Width()), h = static_cast<float>(t->Height());
    // A rectangle at (32, 64) of 16 x 16 in a 128 x 256 texture gives (0.25, 0.25, 0.125, 0.0625).
    return {rect.X / w, rect.Y / h, rect.Width / w, rect.Height / h};
}

} // namespace ui

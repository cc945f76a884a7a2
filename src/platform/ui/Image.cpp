/*
 * Loads an image's sprite from the catalogs and turns it into quads or triangles. Start begins an
 * asynchronous load when an asset is named, and its completion callback sets the sprite, which
 * Populate then reads each time it draws. Populate picks one emitter by Type, and the sliced and
 * tiled emitters fall back to the simple one when the sprite cannot support them. Until a sprite
 * arrives, the image draws as a plain coloured rectangle.
 */
#include "platform/ui/Image.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/render/UiDrawList.h"
#include "platform/ui/detail/ImageMesh.h"

namespace ui {

void Image::DescribeType(engine::TypeBuilder<Image>& _type) {
    _type.Base<Graphic>()
        .Field("Type", &Image::Type)
        .Field("FillMethod", &Image::FillMethod)
        .Field("FillOrigin", &Image::FillOrigin)
        .Field("FillAmount", &Image::FillAmount)
        .Field("FillClockwise", &Image::FillClockwise)
        .Field("PreserveAspect", &Image::PreserveAspect)
        .Field("SpriteAsset", &Image::SpriteAsset)
        .Field("SpriteName", &Image::SpriteName)
        .Field("SpriteBorder", &Image::SpriteBorder);
}

void RoundedImage::DescribeType(engine::TypeBuilder<RoundedImage>& _type) {
    _type.Base<Image>().Field("Radius", &RoundedImage::Radius);
}

void Image::Start() {
    // A sprite that is already set takes precedence over the named asset, and a load that has
    // begun is not started twice.
    if (!SpriteAsset.IsEmpty() && !sprite.IsValid() && !spriteLoad) LoadSpriteAsset();
}

void Image::OnDestroy() {
    // The handle may have been released already, and it must not be released a second time.
    if (spriteLoad && !spriteLoad->IsReleased()) spriteLoad->Release();
    spriteLoad.reset();
}

bool Image::IsLoadingSprite() const { return spriteLoad && !spriteLoad->IsDone(); }

// Loads a whole texture when SpriteName is empty, else the named sprite of an atlas. Every failure
// is logged with the object's path and leaves the sprite unset.
void Image::LoadSpriteAsset() {
    catalog::CatalogSystem& catalogs = catalog::CatalogSystem::Current();
    // A template's own package first (the instance is tracked by the time it starts).
    const catalog::TemplateAsset* from = catalogs.FindInstanceTemplate(*GetSceneObject());
    // The load can finish after the image has been destroyed, so the callbacks hold a Ref and
    // check it instead of capturing this. The log prefix is built now for the same reason.
    engine::Ref<Image> self(this);
    const std::string where = "ui::Image '" + GetSceneObject()->GetPath() + "': sprite '" + SpriteAsset.Key + "'";
    auto fail = [where](const std::string& _error) { engine::Log::Error(where + ": " + _error); };
    auto apply = [self, fail](engine::Result<Sprite> _sprite) {
        Image* image = self.Get();
        if (!image) return;
        if (!_sprite) return fail(_sprite.Error());
        // A sprite set while the load was running is kept, and the loaded one is dropped.
        if (!image->sprite.IsValid()) image->sprite = std::move(_sprite.Value());
    };
    if (SpriteName.empty()) {
        auto handle = from ? catalogs.LoadReferencedAssetAsync<catalog::TextureAsset>(*from, SpriteAsset)
                           : catalogs.LoadAssetAsync<catalog::TextureAsset>(SpriteAsset.Key);
        spriteLoad = std::make_shared<catalog::AnyOperationHandle>(handle);
        // Copied now, so a later change of SpriteBorder does not affect this load. The atlas
        // branch does not read SpriteBorder at all.
        const glm::vec4 border = SpriteBorder;
        handle.Completed([apply, fail, border](const auto& _done) {
            if (_done.Status() != catalog::OperationStatus::Succeeded) return fail(_done.OperationException());
            const catalog::TextureAsset* asset = _done.Result().Get();
            render::Texture* texture = asset ? asset->GetTexture() : nullptr;
            if (!texture) return fail(asset ? asset->GetDecodeError() : "the texture is gone");
            Sprite whole = Sprite::FromTexture(engine::Ref<render::Texture>(texture));
            // SetBorder can reject the border by throwing. Catching it here turns a bad value into
            // a logged failure instead of an exception leaving the completion callback.
            try {
                whole.SetBorder(border);
            } catch (const engine::PreconditionError& e) {
                return fail(e.what());
            }
            apply(engine::Result<Sprite>::Success(std::move(whole)));
        });
    } else {
        auto handle = from ? catalogs.LoadReferencedAssetAsync<catalog::SpriteAtlas>(*from, SpriteAsset)
                           : catalogs.LoadAssetAsync<catalog::SpriteAtlas>(SpriteAsset.Key);
        spriteLoad = std::make_shared<catalog::AnyOperationHandle>(handle);
        const std::string name = SpriteName;
        handle.Completed([apply, fail, name](const auto& _done) {
            if (_done.Status() != catalog::OperationStatus::Succeeded) return fail(_done.OperationException());
            const catalog::SpriteAtlas* atlas = _done.Result().Get();
            if (!atlas) return fail("the atlas is gone");
            apply(Sprite::FromAtlas(*atlas, name));
        });
    }
}

void Image::SetFillAmount(float _amount) { FillAmount = std::clamp(_amount, 0.f, 1.f); }

// The size delta is added to the span between the anchors, so that span is subtracted first. A
// sprite 100 wide in a parent 400 wide, with anchors 0.5 apart, gets 100 - 200 = -100; with
// coinciding anchors the delta is simply the sprite's size.
void Image::SetNativeSize() {
    engine::RectTransform* rect = GetRectTransform();
    if (!rect || !sprite.IsValid()) return;
    const glm::vec2 anchors = rect->GetAnchorMax() - rect->GetAnchorMin();
    const glm::vec2 parent = rect->GetParentRect().Size();
    rect->SetSizeDelta(glm::vec2(sprite.GetRect().Width, sprite.GetRect().Height) - anchors * parent);
}

void Image::Populate(const GraphicDrawContext& _context) {
    using Emit = void (Image::*)(const GraphicDrawContext&, engine::Rect, render::Rect);
    // By ImageType.
    static constexpr Emit Emitters[] = {&Image::PopulateSimple, &Image::PopulateFilled, &Image::PopulateSliced,
                                        &Image::PopulateTiled};
    render::Rect uv{0.f, 0.f, 1.f, 1.f};
    if (sprite.GetTexture()) uv = sprite.GetUvRect();
    // The table is indexed by the enum's value, so its order must follow ImageType. A value
    // outside it, including a negative one, which becomes huge as size_t, draws as simple.
    const auto type = static_cast<size_t>(Type);
    (this->*Emitters[type < std::size(Emitters) ? type : 0])(_context, _context.Rect, uv);
}

void Image::PopulateSimple(const GraphicDrawContext& _context, engine::Rect _area, render::Rect _uv) {
    render::Texture* texture = sprite.GetTexture();
    // The height checks keep both divisions below from dividing by zero. PreserveAspect is read
    // only in this emitter, so it affects sliced and tiled images just when they fall back to it.
    if (PreserveAspect && texture && sprite.GetRect().Height > 0.f && _area.Height > 0.f) {
        const float aspect = sprite.GetRect().Width / sprite.GetRect().Height;
        // The area is shrunk on its longer side and centred. A square sprite in a 200 x 100 area
        // gets width 100 and moves right by 50; in a 100 x 200 area it gets height 100 and moves
        // up by 50.
        if (_area.Width / _area.Height > aspect) {
            const float w = _area.Height * aspect;
            _area.X += (_area.Width - w) * 0.5f;
            _area.Width = w;
        } else {
            const float h = _area.Width / aspect;
            _area.Y += (_area.Height - h) * 0.5f;
            _area.Height = h;
        }
    }
    _context.AddQuad(_area, Color, texture, {_uv.X, _uv.Y, _uv.Width, _uv.Height}, CornerRadius());
}

void Image::PopulateFilled(const GraphicDrawContext& _context, engine::Rect _area, render::Rect _uv) {
    // Clamped again because FillAmount is also a described field and can be set without
    // SetFillAmount.
    const float amount = std::clamp(FillAmount, 0.f, 1.f);
    if (amount <= 0.f) return;
    if (FillMethod == ui::FillMethod::Radial360) {
        std::vector<detail::ImageTriangle> triangles;
        detail::RadialTriangles(_area, _uv, amount, FillOrigin, FillClockwise, triangles);
        for (const detail::ImageTriangle& t : triangles) _context.AddTriangle(t.Corners, t.Uvs, Color, sprite.GetTexture());
        return;
    }
    const bool horizontal = FillMethod == ui::FillMethod::Horizontal;
    // The references select the axis to cut, so one piece of code serves both directions. They
    // point into the by-value parameters, and the caller's rectangles stay untouched.
    float& pos = horizontal ? _area.X : _area.Y;
    float& len = horizontal ? _area.Width : _area.Height;
    float& uvPos = horizontal ? _uv.X : _uv.Y;
    float& uvLen = horizontal ? _uv.Width : _uv.Height;
    // Origin 1 keeps the far end, so the start moves first, while len and uvLen still hold the
    // full lengths. At amount 0.25 a 200-wide area starting at 0 becomes 150 to 200, and a full uv
    // range becomes 0.75 to 1, so the picture is cropped rather than squeezed.
    if (FillOrigin == 1) {
        pos += len * (1.f - amount);
        uvPos += uvLen * (1.f - amount);
    }
    len *= amount;
    uvLen *= amount;
    _context.AddQuad(_area, Color, sprite.GetTexture(), {_uv.X, _uv.Y, _uv.Width, _uv.Height}, CornerRadius());
}

void Image::PopulateSliced(const GraphicDrawContext& _context, engine::Rect _area, render::Rect _uv) {
    // Without a border there is nothing to slice, and stretching the whole sprite is the simple
    // case.
    if (!sprite.GetTexture() || !sprite.HasBorder()) return PopulateSimple(_context, _area, _uv);
    PopulatePieces(_context, _area, _uv, false);
}

void Image::PopulateTiled(const GraphicDrawContext& _context, engine::Rect _area, render::Rect _uv) {
    // Unlike slicing, tiling needs no border, so only a missing texture falls back.
    if (!sprite.GetTexture()) return PopulateSimple(_context, _area, _uv);
    PopulatePieces(_context, _area, _uv, true);
}

// SlicePieces computes the layout from the sprite's pixel size and border, and each piece becomes
// one quad. No corner radius is passed, so these quads have square corners.
void Image::PopulatePieces(const GraphicDrawContext& _context, const engine::Rect& _area, const render::Rect& _uv, bool _tiled) {
    std::vector<detail::ImagePiece> pieces;
    detail::SlicePieces(_area, _uv, {sprite.GetRect().Width, sprite.GetRect().Height}, sprite.GetBorder(), _tiled, pieces);
    for (const detail::ImagePiece& p : pieces)
        _context.AddQuad(p.Area, Color, sprite.GetTexture(), {p.Uv.X, p.Uv.Y, p.Uv.Width, p.Uv.Height});
}

} // namespace ui

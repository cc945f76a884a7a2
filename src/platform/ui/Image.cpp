#include "platform/ui/Image.h"

#include <algorithm>

#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Log.h"
#include "platform/render/UiDrawList.h"

namespace ui {

void Image::DescribeType(engine::TypeBuilder<Image>& _type) {
    _type.Base<Graphic>()
        .Field("Type", &Image::Type)
        .Field("FillMethod", &Image::FillMethod)
        .Field("FillOrigin", &Image::FillOrigin)
        .Field("FillAmount", &Image::FillAmount)
        .Field("PreserveAspect", &Image::PreserveAspect)
        .Field("SpriteAsset", &Image::SpriteAsset)
        .Field("SpriteName", &Image::SpriteName);
}

void RoundedImage::DescribeType(engine::TypeBuilder<RoundedImage>& _type) {
    _type.Base<Image>().Field("Radius", &RoundedImage::Radius);
}

void Image::Start() {
    if (!SpriteAsset.IsEmpty() && !sprite.IsValid() && !spriteLoad) LoadSpriteAsset();
}

void Image::OnDestroy() {
    if (spriteLoad && !spriteLoad->IsReleased()) spriteLoad->Release();
    spriteLoad.reset();
}

bool Image::IsLoadingSprite() const { return spriteLoad && !spriteLoad->IsDone(); }

void Image::LoadSpriteAsset() {
    catalog::CatalogSystem& catalogs = catalog::CatalogSystem::Current();
    // A template's own package first (the instance is tracked by the time it starts).
    const catalog::TemplateAsset* from = catalogs.FindInstanceTemplate(*GetSceneObject());
    engine::Ref<Image> self(this);
    const std::string where = "ui::Image '" + GetSceneObject()->GetPath() + "': sprite '" + SpriteAsset.Key + "'";
    auto fail = [where](const std::string& _error) { engine::Log::Error(where + ": " + _error); };
    auto apply = [self, fail](engine::Result<Sprite> _sprite) {
        Image* image = self.Get();
        if (!image) return;
        if (!_sprite) return fail(_sprite.Error());
        if (!image->sprite.IsValid()) image->sprite = std::move(_sprite.Value());
    };
    if (SpriteName.empty()) {
        auto handle = from ? catalogs.LoadReferencedAssetAsync<catalog::TextureAsset>(*from, SpriteAsset)
                           : catalogs.LoadAssetAsync<catalog::TextureAsset>(SpriteAsset.Key);
        spriteLoad = std::make_shared<catalog::AnyOperationHandle>(handle);
        handle.Completed([apply, fail](const auto& _done) {
            if (_done.Status() != catalog::OperationStatus::Succeeded) return fail(_done.OperationException());
            const catalog::TextureAsset* asset = _done.Result().Get();
            render::Texture* texture = asset ? asset->GetTexture() : nullptr;
            if (!texture) return fail(asset ? asset->GetDecodeError() : "the texture is gone");
            apply(engine::Result<Sprite>::Success(Sprite::FromTexture(engine::Ref<render::Texture>(texture))));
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

void Image::SetNativeSize() {
    engine::RectTransform* rect = GetRectTransform();
    if (!rect || !sprite.IsValid()) return;
    const glm::vec2 anchors = rect->GetAnchorMax() - rect->GetAnchorMin();
    const glm::vec2 parent = rect->GetParentRect().Size();
    rect->SetSizeDelta(glm::vec2(sprite.GetRect().Width, sprite.GetRect().Height) - anchors * parent);
}

void Image::Populate(const GraphicDrawContext& _context) {
    engine::Rect area = _context.Rect;
    render::Rect uv{0.f, 0.f, 1.f, 1.f};
    render::Texture* texture = sprite.GetTexture();
    if (texture) uv = sprite.GetUvRect();
    if (PreserveAspect && texture && sprite.GetRect().Height > 0.f && area.Height > 0.f) {
        const float aspect = sprite.GetRect().Width / sprite.GetRect().Height;
        if (area.Width / area.Height > aspect) {
            const float w = area.Height * aspect;
            area.X += (area.Width - w) * 0.5f;
            area.Width = w;
        } else {
            const float h = area.Width / aspect;
            area.Y += (area.Height - h) * 0.5f;
            area.Height = h;
        }
    }
    if (Type == ImageType::Filled) {
        const float amount = std::clamp(FillAmount, 0.f, 1.f);
        if (amount <= 0.f) return;
        const bool horizontal = FillMethod == ui::FillMethod::Horizontal;
        float& pos = horizontal ? area.X : area.Y;
        float& len = horizontal ? area.Width : area.Height;
        float& uvPos = horizontal ? uv.X : uv.Y;
        float& uvLen = horizontal ? uv.Width : uv.Height;
        if (FillOrigin == 1) {
            pos += len * (1.f - amount);
            uvPos += uvLen * (1.f - amount);
        }
        len *= amount;
        uvLen *= amount;
    }
    _context.AddQuad(area, Color, texture, {uv.X, uv.Y, uv.Width, uv.Height}, CornerRadius());
}

} // namespace ui

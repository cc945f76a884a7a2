#pragma once
// ui::Image: draws a sprite (or, without one, a plain rectangle) in its RectTransform with
// its Color. Simple images stretch the sprite over the rectangle (PreserveAspect: the
// largest centred rectangle of the sprite's aspect); sliced images keep the sprite's border
// at its size (a sprite pixel is a canvas unit) and stretch the edges and centre (nine
// patch); tiled images repeat the sprite (inside its border) at its size; filled images show
// the part FillAmount (0..1) of it along FillMethod: Horizontal/Vertical from FillOrigin (0:
// left/bottom, 1: right/top), Radial360 around the centre from FillOrigin (0 bottom, 1
// right, 2 top, 3 left), FillClockwise or not, cutting the texture's uv with it. A sliced or
// tiled image whose sprite has no border behaves as simple (sliced) or repeats the whole
// sprite (tiled). ui::RoundedImage rounds the corners by Radius (canvas units) of simple and
// linearly filled images.
// Templates name the sprite with SpriteAsset ({"asset": KEY}: a catalog key, or a path in
// the template's package) and SpriteName: with a name, KEY is a sprite atlas and the sprite
// is the atlas's sprite of that name; without, KEY is a texture shown whole, with the border
// SpriteBorder (x left, y bottom, z right, w top; pixels; atlas sprites carry their own). The image loads
// it through the catalog system when it starts (unless code set a sprite first), holds the
// asset until it is destroyed, and logs a load that fails ("ui::Image 'Path': sprite
// 'KEY': <error>"). Main thread.
#include <memory>

#include "platform/engine/ComponentRegistry.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Sprite.h"

namespace catalog {
class AnyOperationHandle;
}

namespace ui {

enum class ImageType : int { Simple = 0, Filled = 1, Sliced = 2, Tiled = 3 };
enum class FillMethod : int { Horizontal = 0, Vertical = 1, Radial360 = 2 };

class Image : public Graphic {
    TESSEL_COMPONENT(Image)
public:
    ImageType Type = ImageType::Simple;
    ui::FillMethod FillMethod = ui::FillMethod::Horizontal;
    int FillOrigin = 0;
    float FillAmount = 1.f;
    bool FillClockwise = true;
    bool PreserveAspect = false;
    engine::AssetKey SpriteAsset;
    std::string SpriteName;
    glm::vec4 SpriteBorder{0.f};

    const Sprite& GetSprite() const { return sprite; }
    void SetSprite(Sprite _sprite) { sprite = std::move(_sprite); }
    float GetFillAmount() const { return FillAmount; }
    void SetFillAmount(float _amount);
    // Sizes the rectangle to the sprite's pixel size (sizeDelta; anchors unchanged).
    void SetNativeSize();

    void Populate(const GraphicDrawContext& _context) override;
    void Start() override;
    void OnDestroy() override;
    // Corner radius in canvas units (RoundedImage's Radius; 0 otherwise).
    float GetCornerRadius() const { return CornerRadius(); }
    // Whether the template's sprite is still loading.
    bool IsLoadingSprite() const;

protected:
    virtual float CornerRadius() const { return 0.f; }

private:
    void LoadSpriteAsset();
    void PopulateSimple(const GraphicDrawContext& _context, engine::Rect _area, render::Rect _uv);
    void PopulateFilled(const GraphicDrawContext& _context, engine::Rect _area, render::Rect _uv);
    void PopulateSliced(const GraphicDrawContext& _context, engine::Rect _area, render::Rect _uv);
    void PopulateTiled(const GraphicDrawContext& _context, engine::Rect _area, render::Rect _uv);
    void PopulatePieces(const GraphicDrawContext& _context, const engine::Rect& _area, const render::Rect& _uv, bool _tiled);

    Sprite sprite;
    std::shared_ptr<catalog::AnyOperationHandle> spriteLoad;
};

class RoundedImage : public Image {
    TESSEL_COMPONENT(RoundedImage)
public:
    float Radius = 16.f;

protected:
    float CornerRadius() const override { return Radius; }
};

} // namespace ui

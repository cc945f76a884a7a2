#pragma once
// catalog::SpriteAtlas ("spriteAtlas"): named rectangles on one texture of the same package.
// Document (inside the package):
//   {"texture": "ui/icons.png",
//    "sprites": [{"name": "play", "x": 0, "y": 64, "width": 32, "height": 32, "pivotX": 0.5, "pivotY": 0.5,
//                 "borderLeft": 8, "borderBottom": 8, "borderRight": 8, "borderTop": 8}]}
// Rectangles are in pixels with the origin at the texture's bottom-left; pivots are fractions
// of the rectangle (default 0.5); borders (pixels, default 0) are the edges a sliced image
// keeps unstretched. The texture is loaded with the atlas and lives as long as it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/catalog/Asset.h"
#include "platform/catalog/TextureAsset.h"
#include "platform/engine/Result.h"

namespace catalog {

class PackageArchive;

struct Sprite {
    std::string Name;
    float X = 0, Y = 0, Width = 0, Height = 0;
    float PivotX = 0.5f, PivotY = 0.5f;
    float BorderLeft = 0, BorderBottom = 0, BorderRight = 0, BorderTop = 0;
};

class SpriteAtlas : public Asset {
public:
    static constexpr std::string_view TypeName = "spriteAtlas";

    // Parses the document and reads its texture from _archive; errors name the atlas.
    // _maxTextureSize as TextureAsset's.
    static engine::Result<std::unique_ptr<SpriteAtlas>> Load(AssetOrigin _origin, std::string_view _json,
                                                             const PackageArchive& _archive, int _maxTextureSize = 0);

    const TextureAsset& GetTexture() const { return *texture; }
    const std::vector<Sprite>& GetSprites() const { return sprites; }
    const Sprite* FindSprite(std::string_view _name) const;

private:
    SpriteAtlas(AssetOrigin _origin, std::unique_ptr<TextureAsset> _texture, std::vector<Sprite> _sprites);
    std::unique_ptr<TextureAsset> texture;
    std::vector<Sprite> sprites;
};

} // namespace catalog

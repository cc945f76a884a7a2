#pragma once
// catalog::ReferenceImageLibrary ("referenceImageLibrary"): the named pictures that image
// tracking looks for. Document (inside the package):
//   {"images": [{"name": "poster", "guid": "0123456789abcdef0123456789abcdef",
//                "texture": "images/poster.jpg", "width": 0.42}]}
// `guid` is 32 hex digits (stored in lower case, unique in the library), `texture` a path in
// the same package or null, `width` the printed width in metres (> 0). Textures are loaded
// with the library (one object per path) and live as long as it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/catalog/Asset.h"
#include "platform/catalog/TextureAsset.h"
#include "platform/engine/Result.h"

namespace catalog {

class PackageArchive;

struct ReferenceImage {
    std::string Name;
    std::string Guid;                       // 32 lower-case hex digits
    const TextureAsset* Texture = nullptr;  // null when the library names none; owned by the library
    float Width = 0;                        // metres
};

class ReferenceImageLibrary : public Asset {
public:
    static constexpr std::string_view TypeName = "referenceImageLibrary";

    // _maxTextureSize as TextureAsset's.
    static engine::Result<std::unique_ptr<ReferenceImageLibrary>> Load(AssetOrigin _origin, std::string_view _json,
                                                                       const PackageArchive& _archive,
                                                                       int _maxTextureSize = 0);

    const std::vector<ReferenceImage>& GetImages() const { return images; }
    size_t Count() const { return images.size(); }
    const ReferenceImage* FindImage(std::string_view _name) const;

private:
    explicit ReferenceImageLibrary(AssetOrigin _origin);
    std::vector<std::unique_ptr<TextureAsset>> textures;
    std::vector<ReferenceImage> images;
};

} // namespace catalog

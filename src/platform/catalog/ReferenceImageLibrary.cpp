/*
 * Builds a library of reference images from a JSON document and the textures stored beside it in a
 * package. Loading goes through the images in order, checks each field, and reads a texture from
 * the archive the first time its path appears. The library owns the textures and the images hold
 * plain pointers to them. The first error abandons the load, which also destroys the textures
 * loaded so far.
 */
#include "platform/catalog/ReferenceImageLibrary.h"

#include <nlohmann/json.hpp>

#include <map>
#include <unordered_set>

#include "platform/catalog/Checksums.h"
#include "platform/catalog/PackageArchive.h"

namespace catalog {

ReferenceImageLibrary::ReferenceImageLibrary(AssetOrigin _origin) : Asset(std::move(_origin)) {}

// Names are not checked for duplicates while loading, so the first match in document order wins.
// The pointer refers into the library and must not outlive it.
const ReferenceImage* ReferenceImageLibrary::FindImage(std::string_view _name) const {
    for (const auto& image : images)
        if (image.Name == _name) return &image;
    return nullptr;
}

engine::Result<std::unique_ptr<ReferenceImageLibrary>> ReferenceImageLibrary::Load(AssetOrigin _origin,
                                                                                   std::string_view _json,
                                                                                   const PackageArchive& _archive,
                                                                                   int _maxTextureSize) {
    using R = engine::Result<std::unique_ptr<ReferenceImageLibrary>>;
    using Json = nlohmann::json;
    const std::string where = "reference image library '" + _origin.Key + "' (" + _origin.Path + ")";
    Json doc = Json::parse(_json.begin(), _json.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return R::Failure(where + ": not a JSON object");
    auto list = doc.find("images");
    if (list == doc.end() || !list->is_array()) return R::Failure(where + ": missing required field 'images' (an array)");

    // Copied before the move below, because each texture's origin starts from the library's.
    AssetOrigin libraryOrigin = _origin;
    // The constructor is private, which make_unique cannot reach, so new is used here.
    std::unique_ptr<ReferenceImageLibrary> library(new ReferenceImageLibrary(std::move(_origin)));
    // Holds borrowed pointers, used only during loading to find a texture that an earlier image
    // already brought in.
    std::map<std::string, const TextureAsset*> byPath;
    std::unordered_set<std::string> guids;
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& entry = (*list)[i];
        std::string at = where + ": images[" + std::to_string(i) + "]";
        if (!entry.is_object()) return R::Failure(at + ": must be an object");
        auto name = entry.find("name");
        if (name == entry.end() || !name->is_string() || name->get<std::string>().empty())
            return R::Failure(at + ": missing required field 'name'");
        ReferenceImage image;
        image.Name = name->get<std::string>();
        at += " '" + image.Name + "'";
        auto guid = entry.find("guid");
        if (guid == entry.end() || !guid->is_string()) return R::Failure(at + ": missing required field 'guid'");
        if (!IsHexDigits(guid->get<std::string>(), 32)) return R::Failure(at + ": field 'guid' must be 32 hex digits");
        // Lower-casing comes before the duplicate check, so guids that differ only in letter case
        // count as the same one.
        image.Guid = ToLowerHex(guid->get<std::string>());
        if (!guids.insert(image.Guid).second) return R::Failure(at + ": guid " + image.Guid + " appears twice");
        auto width = entry.find("width");
        // An explicit null is reported as missing, while a string or a value of 0 fails the next
        // check instead.
        if (width == entry.end() || width->is_null()) return R::Failure(at + ": missing required field 'width'");
        if (!width->is_number() || width->get<double>() <= 0)
            return R::Failure(at + ": field 'width' must be a positive number (metres)");
        image.Width = width->get<float>();
        auto texture = entry.find("texture");
        // A missing field and an explicit null mean the same: the image keeps its null Texture.
        if (texture != entry.end() && !texture->is_null()) {
            if (!texture->is_string()) return R::Failure(at + ": field 'texture' must be a path or null");
            // Normalising before the lookup lets "images/poster.jpg" and "images//poster.jpg"
            // share one texture.
            auto path = PackageArchive::NormalisePath(texture->get<std::string>());
            if (!path) return R::Failure(at + ": texture: " + path.Error());
            auto known = byPath.find(path.Value());
            if (known != byPath.end()) {
                image.Texture = known->second;
            } else {
                auto bytes = _archive.Read(path.Value());
                if (!bytes) return R::Failure(at + ": texture: " + bytes.Error());
                // Fields not overwritten below keep the library's values. A texture has no key of
                // its own in the document, so its path serves as both key and path.
                AssetOrigin textureOrigin = libraryOrigin;
                textureOrigin.Type = std::string(TextureAsset::TypeName);
                textureOrigin.Path = path.Value();
                textureOrigin.Key = path.Value();
                library->textures.push_back(
                    std::make_unique<TextureAsset>(std::move(textureOrigin), std::move(bytes).Value(), _maxTextureSize));
                // The vector holds unique_ptrs, so when it grows only those pointers move; the
                // texture stays at its address and the pointers kept in images and byPath remain
                // valid.
                image.Texture = library->textures.back().get();
                byPath.emplace(path.Value(), image.Texture);
            }
        }
        library->images.push_back(std::move(image));
    }
    return R::Success(std::move(library));
}

} // namespace catalog

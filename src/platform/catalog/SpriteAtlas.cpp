/*
 * Builds a sprite atlas from a JSON document and an image in the same package, or fails with one
 * message. Load validates the whole sprite list before it reads the texture, so a bad document
 * costs no archive read or decoding. Problems found on the way are thrown as AtlasError and turned
 * into a failed Result at the end. The finished atlas owns its texture and keeps the sprites in
 * document order for lookup by name.
 */
#include "platform/catalog/SpriteAtlas.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include <optional>
#include <unordered_set>

#include "platform/catalog/PackageArchive.h"

namespace catalog {

namespace {

using Json = nlohmann::json;

// Carries a finished message from Number or Load to the single catch in Load; other exception
// types pass through it.
struct AtlasError {
    std::string text;
};

// An explicit null counts as a missing field and takes the default if there is one. A value of
// another type fails even when a default exists.
float Number(const Json& _object, const char* _key, const std::string& _where, std::optional<float> _default = {}) {
    auto found = _object.find(_key);
    if (found == _object.end() || found->is_null()) {
        if (_default) return *_default;
        throw AtlasError{_where + ": missing required field '" + _key + "'"};
    }
    if (!found->is_number()) throw AtlasError{_where + ": field '" + _key + "' must be a number"};
    return found->get<float>();
}

} // namespace

// GetTexture dereferences the pointer without a check, so _texture must not be null.
SpriteAtlas::SpriteAtlas(AssetOrigin _origin, std::unique_ptr<TextureAsset> _texture, std::vector<Sprite> _sprites)
    : Asset(std::move(_origin)), texture(std::move(_texture)), sprites(std::move(_sprites)) {}

// Names match exactly, and Load's duplicate check leaves at most one match. Returns null when
// there is none.
const Sprite* SpriteAtlas::FindSprite(std::string_view _name) const {
    for (const auto& sprite : sprites)
        if (sprite.Name == _name) return &sprite;
    return nullptr;
}

engine::Result<std::unique_ptr<SpriteAtlas>> SpriteAtlas::Load(AssetOrigin _origin, std::string_view _json,
                                                               const PackageArchive& _archive, int _maxTextureSize) {
    using R = engine::Result<std::unique_ptr<SpriteAtlas>>;
    const std::string where = "sprite atlas '" + _origin.Key + "' (" + _origin.Path + ")";
    // The last argument turns parse exceptions off: malformed text gives a discarded value, which
    // the next line tests.
    Json doc = Json::parse(_json.begin(), _json.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return R::Failure(where + ": not a JSON object");
    try {
        auto texturePath = doc.find("texture");
        if (texturePath == doc.end() || !texturePath->is_string())
            throw AtlasError{where + ": missing required field 'texture' (a path in the package)"};
        auto list = doc.find("sprites");
        if (list == doc.end() || !list->is_array()) throw AtlasError{where + ": missing required field 'sprites' (an array)"};
        std::vector<Sprite> sprites;
        std::unordered_set<std::string> names;
        for (size_t i = 0; i < list->size(); ++i) {
            const Json& entry = (*list)[i];
            std::string at = where + ": sprites[" + std::to_string(i) + "]";
            if (!entry.is_object()) throw AtlasError{at + ": must be an object"};
            auto name = entry.find("name");
            // The type is tested before get, which would otherwise throw a library exception that
            // the catch below does not handle.
            if (name == entry.end() || !name->is_string() || name->get<std::string>().empty())
                throw AtlasError{at + ": missing required field 'name'"};
            Sprite sprite;
            sprite.Name = name->get<std::string>();
            // From here on errors name the sprite as well as its index, as in "sprites[2] 'play'".
            at += " '" + sprite.Name + "'";
            sprite.X = Number(entry, "x", at);
            sprite.Y = Number(entry, "y", at);
            sprite.Width = Number(entry, "width", at);
            sprite.Height = Number(entry, "height", at);
            sprite.PivotX = Number(entry, "pivotX", at, 0.5f);
            sprite.PivotY = Number(entry, "pivotY", at, 0.5f);
            if (sprite.Width <= 0 || sprite.Height <= 0) throw AtlasError{at + ": width and height must be positive"};
            sprite.BorderLeft = Number(entry, "borderLeft", at, 0.f);
            sprite.BorderBottom = Number(entry, "borderBottom", at, 0.f);
            sprite.BorderRight = Number(entry, "borderRight", at, 0.f);
            sprite.BorderTop = Number(entry, "borderTop", at, 0.f);
            // Opposite borders may meet but not overlap: with width 32, 16 and 16 pass, while 16
            // and 17 fail because 33 is more than 32.
            if (std::min({sprite.BorderLeft, sprite.BorderBottom, sprite.BorderRight, sprite.BorderTop}) < 0 ||
                sprite.BorderLeft + sprite.BorderRight > sprite.Width || sprite.BorderBottom + sprite.BorderTop > sprite.Height)
                throw AtlasError{at + ": borders must be 0 or more and fit the rectangle"};
            if (!names.insert(sprite.Name).second) throw AtlasError{at + ": the name appears twice"};
            sprites.push_back(std::move(sprite));
        }
        auto bytes = _archive.Read(texturePath->get<std::string>());
        if (!bytes) throw AtlasError{where + ": texture: " + bytes.Error()};
        // Copied before _origin is moved into the atlas below.
        AssetOrigin textureOrigin = _origin;
        textureOrigin.Type = std::string(TextureAsset::TypeName);
        textureOrigin.Path = PackageArchive::NormalisePath(texturePath->get<std::string>()).Value();
        textureOrigin.Key = textureOrigin.Path;
        // A picture that does not decode does not fail the load: the atlas is returned with a
        // texture whose GetTexture gives null.
        auto texture = std::make_unique<TextureAsset>(std::move(textureOrigin), std::move(bytes).Value(), _maxTextureSize);
        return R::Success(std::unique_ptr<SpriteAtlas>(new SpriteAtlas(std::move(_origin), std::move(texture), std::move(sprites))));
    } catch (const AtlasError& e) {
        return R::Failure(e.text);
    }
}

} // namespace catalog

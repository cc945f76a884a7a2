/*
 * Checks a sprite atlas in two stages: first the JSON document alone, which becomes an AtlasInfo,
 * then the rectangles of that AtlasInfo against the pixel size of the texture. Within the first
 * stage a broken rule is thrown as a Problem and turned into a failed Result at the end, so the
 * helpers need no error return of their own. The second stage relies on the corner and size rules
 * of the first and does not repeat them.
 */
#include "AtlasCheck.h"

#include <nlohmann/json.hpp>

#include "Files.h"

#include <set>

#include "platform/catalog/PackageArchive.h"

namespace pack {

namespace {

using Json = nlohmann::json;

// Not derived from std::exception, so the catch in CheckAtlas takes these failures only and lets,
// say, a std::bad_alloc pass through.
struct Problem {
    std::string Text;
};

[[noreturn]] void Fail(const std::string& _where, const std::string& _what) { throw Problem{_where + ": " + _what}; }

// Fail does not return, so the iterator is dereferenced only when the key is present.
double Number(const Json& _sprite, const char* _key, const std::string& _where) {
    auto member = _sprite.find(_key);
    if (member == _sprite.end()) Fail(_where, std::string("missing '") + _key + "'");
    if (!member->is_number()) Fail(_where, std::string("'") + _key + "' must be a number");
    return member->get<double>();
}

} // namespace

engine::Result<AtlasInfo> CheckAtlas(std::string_view _json) {
    using R = engine::Result<AtlasInfo>;
    auto parsed = ParseJson(_json);
    if (!parsed) return R::Failure(parsed.Error());
    const Json document = std::move(parsed).Value();
    try {
        if (!document.is_object()) Fail("document", "expected an object");
        AtlasInfo atlas;
        auto texture = document.find("texture");
        if (texture == document.end() || !texture->is_string()) Fail("texture", "expected a package path");
        // The normalised form is what gets stored, because the packers look the texture up by its
        // package path.
        auto path = catalog::PackageArchive::NormalisePath(texture->get<std::string>());
        if (!path) Fail("texture", path.Error());
        atlas.Texture = path.Value();
        auto sprites = document.find("sprites");
        if (sprites == document.end() || !sprites->is_array()) Fail("sprites", "expected a list");
        std::set<std::string> names;
        for (size_t i = 0; i < sprites->size(); ++i) {
            const Json& entry = (*sprites)[i];
            std::string where = "sprites[" + std::to_string(i) + "]";
            if (!entry.is_object()) Fail(where, "expected an object");
            auto name = entry.find("name");
            if (name == entry.end() || !name->is_string() || name->get<std::string>().empty())
                Fail(where, "missing 'name'");
            AtlasSprite sprite;
            sprite.Name = name->get<std::string>();
            where += " '" + sprite.Name + "'";
            // insert gives false in second for a name already in the set. The place now carries
            // the name too, as in "sprites[2] 'coin'".
            if (!names.insert(sprite.Name).second) Fail(where, "the name appears twice");
            sprite.X = Number(entry, "x", where);
            sprite.Y = Number(entry, "y", where);
            sprite.Width = Number(entry, "width", where);
            sprite.Height = Number(entry, "height", where);
            // Pivots must be present and numeric, but their values are dropped: AtlasSprite has no
            // field for them and no range applies.
            Number(entry, "pivotX", where);
            Number(entry, "pivotY", where);
            if (sprite.X < 0 || sprite.Y < 0 || sprite.Width <= 0 || sprite.Height <= 0)
                Fail(where, "the rectangle must have a non-negative corner and a positive size");
            atlas.Sprites.push_back(std::move(sprite));
        }
        return R::Success(std::move(atlas));
    } catch (const Problem& problem) {
        return R::Failure(problem.Text);
    }
}

engine::Result<void> CheckAtlasBounds(const AtlasInfo& _atlas, const ImageInfo& _image) {
    for (size_t i = 0; i < _atlas.Sprites.size(); ++i) {
        const AtlasSprite& s = _atlas.Sprites[i];
        // Touching the edge is allowed: x 192 with width 64 ends at 256 and fits an image 256
        // pixels wide, while x 193 does not.
        if (s.X + s.Width > _image.Width || s.Y + s.Height > _image.Height)
            return engine::Result<void>::Failure("sprites[" + std::to_string(i) + "] '" + s.Name +
                                                 "': the rectangle leaves the texture '" + _atlas.Texture + "' (" +
                                                 std::to_string(_image.Width) + "x" + std::to_string(_image.Height) +
                                                 " pixels)");
    }
    return engine::Result<void>::Success();
}

} // namespace pack

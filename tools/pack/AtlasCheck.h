#pragma once
// Sprite atlas checks of tessel-pack. An atlas is the JSON document of DESIGN.md's catalog
// section: {"texture": PATH, "sprites": [{"name", "x", "y", "width", "height", "pivotX",
// "pivotY"}]}, pixels with the origin bottom-left, PATH relative to the package root.
// CheckAtlas checks the document alone; the packer then checks that PATH is a texture of
// the package and that every rectangle lies inside it.
#include <string>
#include <string_view>
#include <vector>

#include "ImageCheck.h"
#include "platform/engine/Result.h"

namespace pack {

struct AtlasSprite {
    std::string Name;
    double X = 0, Y = 0, Width = 0, Height = 0;
};

struct AtlasInfo {
    std::string Texture;  // normalised package path
    std::vector<AtlasSprite> Sprites;
};

// Sprite names must be unique and rectangles non-empty with non-negative corners; the
// message names the place, not the file.
engine::Result<AtlasInfo> CheckAtlas(std::string_view _json);

// The first sprite that does not fit an image of _image's size, as a message, or success.
engine::Result<void> CheckAtlasBounds(const AtlasInfo& _atlas, const ImageInfo& _image);

} // namespace pack

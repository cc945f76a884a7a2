#pragma once
// catalog::AssetTypes: the table from asset type name to its loader. The built-in types
// (text, template, texture, spriteAtlas, referenceImageLibrary, mesh, audio) are in the table
// from the start; a later facility replaces an entry (the image codecs will register a
// decoding texture loader) with Register at start-up, before any load.
//
// A loader gets the entry's bytes (read off the main thread) and the open archive for the
// further files it names (an atlas's texture), and makes the asset or an error that names it.
// Loaders run on a worker unless MainThread is set (templates: parsing reads the component
// registry, which is main-thread data).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/catalog/Asset.h"
#include "platform/engine/Result.h"

namespace catalog {

class PackageArchive;

struct AssetLoadInput {
    AssetOrigin Origin;
    std::vector<std::uint8_t> Bytes;
    const PackageArchive* Archive = nullptr;
    // The largest texture side the device takes (0: render::Texture::MaxSize); textures are
    // decoded in the load, on a worker, and refused beyond it.
    int MaxTextureSize = 0;
};

using AssetLoadFunction = std::function<engine::Result<std::unique_ptr<Asset>>(AssetLoadInput& _input)>;

struct AssetTypeInfo {
    std::string Name;
    bool MainThread = false;
    AssetLoadFunction Load;
};

class AssetTypes {
public:
    static const AssetTypeInfo* Find(std::string_view _type);
    // Adds or replaces the loader of _info.Name. Main thread, before loads start.
    static void Register(AssetTypeInfo _info);
    static std::vector<std::string> Names();
};

} // namespace catalog

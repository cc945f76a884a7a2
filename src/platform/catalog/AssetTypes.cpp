/*
 * Keeps one process-wide table of asset loaders and defines the built-in ones. A loader moves the
 * origin and usually the bytes out of its input, so an input serves a single load. Some loaders
 * wrap the bytes as they are, others parse them or read further files from the archive. Find,
 * Register and Names share the table without a lock, which is why registration has to be over
 * before loads on other threads look types up.
 */
#include "platform/catalog/AssetTypes.h"

#include <cstring>

#include <nlohmann/json.hpp>

#include "platform/catalog/PackageArchive.h"

#include "platform/catalog/ReferenceImageLibrary.h"
#include "platform/catalog/SpriteAtlas.h"
#include "platform/catalog/TemplateAsset.h"
#include "platform/catalog/TextureAsset.h"
#include "platform/engine/Errors.h"

namespace catalog {

namespace {

using LoadResult = engine::Result<std::unique_ptr<Asset>>;

// Makes a loader that wraps the bytes and reports success without judging them. An AudioAsset
// whose bytes do not decode therefore still loads, and carries the reason in GetDecodeError().
template <class A>
AssetTypeInfo BytesType() {
    return {std::string(A::TypeName), false, [](AssetLoadInput& _in) {
                return LoadResult::Success(std::make_unique<A>(std::move(_in.Origin), std::move(_in.Bytes)));
            }};
}

template <class A>
AssetTypeInfo DocumentType() {
    return {std::string(A::TypeName), false, [](AssetLoadInput& _in) {
                // The view points into _in.Bytes, which must stay in place until A::Load returns;
                // only the origin is moved.
                std::string_view text(reinterpret_cast<const char*>(_in.Bytes.data()), _in.Bytes.size());
                // Archive is dereferenced unconditionally, so these types need an input with an
                // archive, whereas the mesh loader accepts null.
                auto loaded = A::Load(std::move(_in.Origin), text, *_in.Archive, _in.MaxTextureSize);
                if (!loaded) return LoadResult::Failure(loaded.Error());
                return LoadResult::Success(std::move(loaded).Value());
            }};
}

// A .gltf document's relative URIs are read beside it; a .glb carries its own data.
AssetTypeInfo MeshType() {
    return {std::string(MeshAsset::TypeName), false, [](AssetLoadInput& _in) {
                std::map<std::string, std::vector<std::uint8_t>, std::less<>> companions;
                // The content decides, not the file extension.
                const bool binary = _in.Bytes.size() >= 4 && std::memcmp(_in.Bytes.data(), "glTF", 4) == 0;
                if (!binary && _in.Archive) {
                    // Parses without exceptions. Malformed JSON yields a discarded value, which is
                    // not an object, so the mesh loads with its bytes and no companions.
                    const auto document = nlohmann::json::parse(_in.Bytes.begin(), _in.Bytes.end(), nullptr, false);
                    const std::string& path = _in.Origin.Path;
                    // Keeps the trailing slash so the URI can be appended: "models/tree.gltf"
                    // gives "models/", and a file at the package root gives an empty folder.
                    const std::string folder = path.find('/') == std::string::npos ? "" : path.substr(0, path.rfind('/') + 1);
                    for (const char* list : {"buffers", "images"}) {
                        if (!document.is_object() || !document.contains(list) || !document[list].is_array()) continue;
                        for (const auto& entry : document[list]) {
                            if (!entry.is_object() || !entry.contains("uri") || !entry["uri"].is_string()) continue;
                            const std::string uri = entry["uri"].get<std::string>();
                            // A URI named by several entries is read once.
                            if (uri.rfind("data:", 0) == 0 || companions.count(uri)) continue;
                            auto normalised = PackageArchive::NormalisePath(folder + uri);
                            if (!normalised) return LoadResult::Failure("model '" + path + "': " + normalised.Error());
                            auto bytes = _in.Archive->Read(normalised.Value());
                            if (!bytes) return LoadResult::Failure("model '" + path + "' names '" + uri + "': " + bytes.Error());
                            // Stored under the URI as written, not the normalised path, because
                            // FindCompanion looks it up that way.
                            companions.emplace(uri, std::move(bytes).Value());
                        }
                    }
                }
                return LoadResult::Success(
                    std::make_unique<MeshAsset>(std::move(_in.Origin), std::move(_in.Bytes), std::move(companions)));
            }};
}

AssetTypeInfo TextureType() {
    return {std::string(TextureAsset::TypeName), false, [](AssetLoadInput& _in) {
                return LoadResult::Success(
                    std::make_unique<TextureAsset>(std::move(_in.Origin), std::move(_in.Bytes), _in.MaxTextureSize));
            }};
}

AssetTypeInfo TemplateType() {
    return {std::string(TemplateAsset::TypeName), true, [](AssetLoadInput& _in) {
                std::string_view text(reinterpret_cast<const char*>(_in.Bytes.data()), _in.Bytes.size());
                // Parsing needs the key, so the origin is moved only afterwards.
                auto parsed = engine::Template::Parse(_in.Origin.Key, text);
                if (!parsed) return LoadResult::Failure(parsed.Error());
                return LoadResult::Success(std::make_unique<TemplateAsset>(std::move(_in.Origin), std::move(parsed).Value()));
            }};
}

std::vector<AssetTypeInfo>& Table() {
    // Built on first use, so the table is ready even if another static initialiser calls Register.
    static std::vector<AssetTypeInfo> table = {
        BytesType<TextAsset>(),      TemplateType(),           TextureType(),
        DocumentType<SpriteAtlas>(), DocumentType<ReferenceImageLibrary>(), MeshType(),
        BytesType<AudioAsset>(),
    };
    return table;
}

} // namespace

// The pointer leads into the table's vector. Register may reallocate it when adding a type, so do
// not keep the pointer across a registration. An unknown type gives null.
const AssetTypeInfo* AssetTypes::Find(std::string_view _type) {
    for (const auto& info : Table())
        if (info.Name == _type) return &info;
    return nullptr;
}

// A known name is replaced in its slot, so names stay unique and Find's first match is the sole
// one. An empty loader is refused here instead of failing when it is first called.
void AssetTypes::Register(AssetTypeInfo _info) {
    if (_info.Name.empty() || !_info.Load)
        throw engine::PreconditionError("catalog::AssetTypes::Register needs a type name and a loader");
    for (auto& info : Table())
        if (info.Name == _info.Name) {
            info = std::move(_info);
            return;
        }
    Table().push_back(std::move(_info));
}

std::vector<std::string> AssetTypes::Names() {
    std::vector<std::string> names;
    for (const auto& info : Table()) names.push_back(info.Name);
    return names;
}

} // namespace catalog

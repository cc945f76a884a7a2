/*
 * Holds the parts of one open package and resolves asset names, asking the manifest first and the
 * archive's own paths second.
 */
#include "platform/catalog/LoadedPackage.h"

namespace catalog {

LoadedPackage::LoadedPackage(std::string _name, std::filesystem::path _file, bool _trusted,
                             std::shared_ptr<PackageArchive> _archive, PackageManifest _manifest)
    : name(std::move(_name)), file(std::move(_file)), trusted(_trusted), archive(std::move(_archive)),
      manifest(std::move(_manifest)) {}

LoadedPackage::~LoadedPackage() = default;

std::optional<std::string> LoadedPackage::ResolveName(std::string_view _name, std::string_view _type) const {
    if (const auto* entry = manifest.Find(_name, _type)) return entry->Path;
    // A name that cannot be normalised counts as not found, just like a path the archive lacks.
    auto path = PackageArchive::NormalisePath(_name);
    if (path && archive->Contains(path.Value())) return path.Value();
    return std::nullopt;
}

size_t LoadedPackage::LoadedAssetCount() const {
    size_t count = 0;
    // Slots still loading exist in the map too, so its size would count too many.
    for (const auto& [key, slot] : slots)
        if (slot.Loaded) ++count;
    return count;
}

} // namespace catalog

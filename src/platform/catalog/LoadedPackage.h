#pragma once
// catalog::LoadedPackage: a package the catalog system has open, and the assets loaded from
// it. Owned by the catalog system: it stays open while anything loaded from it is held (an
// asset load, an instance's template, a package-load handle) and is closed and destroyed when
// the last hold goes. A LoadedPackage* is valid while a handle that holds it is held.
// Each asset (by type and path) is loaded once and shared; it counts its holds and is
// destroyed (its Refs read null) when they reach zero. Main thread only.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/catalog/Asset.h"
#include "platform/catalog/OperationHandle.h"
#include "platform/catalog/PackageArchive.h"
#include "platform/catalog/PackageManifest.h"

namespace catalog {

namespace detail {
class CatalogCore;
} // namespace detail

class LoadedPackage {
public:
    LoadedPackage(std::string _name, std::filesystem::path _file, bool _trusted, std::shared_ptr<PackageArchive> _archive,
                  PackageManifest _manifest);
    LoadedPackage(const LoadedPackage&) = delete;
    LoadedPackage& operator=(const LoadedPackage&) = delete;
    ~LoadedPackage();

    const std::string& GetName() const { return name; }
    const std::filesystem::path& GetFile() const { return file; }
    bool IsTrusted() const { return trusted; }
    const PackageArchive& GetArchive() const { return *archive; }
    const PackageManifest& GetManifest() const { return manifest; }
    bool Contains(std::string_view _path) const { return archive->Contains(_path); }
    // The path a name of _type stands for: the manifest's entry, else the name as a path
    // when the package has it.
    std::optional<std::string> ResolveName(std::string_view _name, std::string_view _type) const;

    size_t LoadedAssetCount() const;
    // Holds on the package itself (package-load handles), not counting asset holds.
    int GetPackageHolds() const { return packageHolds; }

private:
    friend class detail::CatalogCore;
    using SlotKey = std::pair<std::string, std::string>;  // type, path
    struct Slot {
        std::unique_ptr<Asset> Loaded;  // null while loading
        int Holds = 0;
        std::vector<std::weak_ptr<detail::OperationStateBase>> Holders;
        std::vector<std::function<void(const std::string* _error)>> Waiting;
    };
    bool IsUnused() const { return slots.empty() && packageHolds == 0; }

    std::string name;
    std::filesystem::path file;
    bool trusted;
    std::shared_ptr<PackageArchive> archive;  // shared with loads in flight on workers
    PackageManifest manifest;
    std::map<SlotKey, Slot> slots;
    int packageHolds = 0;
    std::string registryKey;  // the catalog system's key: file and trust
};

} // namespace catalog

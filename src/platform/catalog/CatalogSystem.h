#pragma once
// catalog::CatalogSystem: the asset catalog system (docs/catalog.md). An engine subsystem:
// Engine::GetSubsystem<catalog::CatalogSystem>(), or CatalogSystem::Current().
//
// It registers content catalogs (ResourceLocator) and asks them in registration order,
// answers how many bytes a key still needs, downloads packages into the device cache
// (DeviceCache: verified, crash-safe), loads assets by key and type, instantiates templates,
// and loads single packages without a catalog.
//
// Threading: every method on the main thread (PreconditionError otherwise). Operations
// complete on the main thread (OperationHandle.h); file reads, unzipping, hashing and
// storing run on the engine's workers and never touch scene objects.
// Ownership and reference counts:
//   - the system owns every loaded package and asset; callers hold operation handles and
//     keep engine::Ref<...> to assets and instances;
//   - each succeeded asset load is one hold on its asset; the asset is destroyed (Refs read
//     null) when its last hold is released, and a package is closed when nothing loaded from
//     it is held;
//   - InstantiateAsync holds the template for as long as its handle; with _trackHandle the
//     system also tracks the instance, and ReleaseInstance (or Release by the instance's id)
//     destroys the instance and releases that hold;
//   - Release(id) of a loaded asset releases the most recent unreleased load that produced it;
//   - releasing twice logs an error; holds still present when the system is destroyed
//     (engine shut-down) are reported as a warning that lists them.
// Catalogs are registered when their load completes; loading a catalog whose location is
// already registered replaces that locator in place. Removing a catalog leaves what was
// loaded through it loaded until released.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/catalog/Asset.h"
#include "platform/catalog/DeviceCache.h"
#include "platform/catalog/LoadedPackage.h"
#include "platform/catalog/OperationHandle.h"
#include "platform/catalog/ReferenceImageLibrary.h"
#include "platform/catalog/ResourceLocator.h"
#include "platform/catalog/SpriteAtlas.h"
#include "platform/catalog/TemplateAsset.h"
#include "platform/catalog/TextureAsset.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Result.h"
#include "platform/engine/SceneObject.h"

namespace catalog {

namespace detail {
class CatalogCore;
} // namespace detail

// Where an asset reference of a template points.
struct AssetReference {
    enum class Kind { None, PackagePath, CatalogKey };
    Kind Target = Kind::None;
    std::string Value;  // the normalised path in the referring asset's package, or the catalog key
};

class CatalogSystem : public engine::EngineSubsystem {
public:
    explicit CatalogSystem(engine::Engine& _engine);
    ~CatalogSystem() override;
    CatalogSystem(const CatalogSystem&) = delete;
    CatalogSystem& operator=(const CatalogSystem&) = delete;

    static CatalogSystem& Current();  // of the current engine

    // The device cache folders. By default, at first need, the current device's data root
    // (PackageCachePath, TemporaryPath). Both must be on one file system. Call before loads.
    void SetCacheFolders(std::filesystem::path _packages, std::filesystem::path _temporary);
    // Null when no folders are set and no device is installed.
    std::shared_ptr<DeviceCache> GetDeviceCache();
    // The largest uncompressed entry a package may hold (PackageArchive::DefaultMaxEntrySize
    // by default); a larger one fails its load. Applies to packages opened afterwards.
    void SetMaxEntrySize(std::uint64_t _bytes);

    // ---- catalogs ----
    // _url: an http(s) URL, or a local path / file:// URL (the app's built-in catalog).
    OperationHandle<std::shared_ptr<ResourceLocator>> LoadContentCatalogAsync(std::string _url);
    // Reads, checks and registers a local catalog at once (start-up registration).
    engine::Result<std::shared_ptr<ResourceLocator>> AddLocalCatalog(const std::filesystem::path& _file);
    const std::vector<std::shared_ptr<ResourceLocator>>& GetResourceLocators() const;
    // The first locator that has _key (of _type, or of any type), or null.
    std::shared_ptr<ResourceLocator> FindLocator(std::string_view _key, std::string_view _type = {}) const;
    bool RemoveResourceLocator(const std::shared_ptr<ResourceLocator>& _locator);
    void ClearResourceLocators();

    // ---- downloads ----
    // Bytes of the packages _key needs (with dependencies) that are not in the device cache
    // under their current hash. Fails when no catalog has the key.
    OperationHandle<std::int64_t> GetDownloadSizeAsync(std::string _key);
    // Fetches those packages into the device cache; PercentComplete follows the bytes
    // received. With _autoReleaseHandle the handle is released after its callbacks ran.
    OperationHandle<void> DownloadDependenciesAsync(std::string _key, bool _autoReleaseHandle = false);

    // ---- assets ----
    // A is one of the asset classes (TextAsset, TemplateAsset, TextureAsset, SpriteAtlas,
    // ReferenceImageLibrary, MeshAsset, AudioAsset); the key is looked up with A::TypeName.
    template <class A>
    OperationHandle<engine::Ref<A>> LoadAssetAsync(std::string _key);
    // By type name (script-facing code).
    OperationHandle<engine::Ref<Asset>> LoadAssetAsync(std::string _key, std::string _type);

    // An engine::AssetKey inside _from (a template): a path in _from's package when the
    // package has that entry, else a catalog key. Precondition: _from is a loaded asset.
    AssetReference ResolveReference(const Asset& _from, const engine::AssetKey& _reference) const;
    template <class A>
    OperationHandle<engine::Ref<A>> LoadReferencedAssetAsync(const Asset& _from, const engine::AssetKey& _reference);

    // Instantiates the template _key under _parent (null: a root). Local space keeps the
    // template root's pose as the local pose; world space makes it the world pose.
    OperationHandle<engine::Ref<engine::SceneObject>> InstantiateAsync(std::string _key, engine::Transform* _parent = nullptr,
                                                                       bool _instantiateInWorldSpace = false,
                                                                       bool _trackHandle = true);
    // The template behind a tracked instance (_object or its nearest tracked ancestor).
    const TemplateAsset* FindInstanceTemplate(const engine::SceneObject& _object) const;

    // ---- packages without a catalog ----
    // A local package file, checked against _crc32 (0: not checked). Its assets are not
    // trusted code.
    OperationHandle<LoadedPackage*> LoadPackageFromFileAsync(std::filesystem::path _file, std::uint32_t _crc32 = 0);
    // A package by URL and version hash (32 hex digits) through the device cache; the same
    // URL and hash are fetched once. No checksum is known, so nothing beyond the zip's own
    // CRCs is verified and its assets are not trusted code.
    OperationHandle<LoadedPackage*> LoadPackageFromUrlAsync(std::string _url, std::string _hash128);
    // _name: the package manifest's key of A's type, else a path in the package.
    // Precondition: _package is held (its package-load handle is not released).
    template <class A>
    OperationHandle<engine::Ref<A>> LoadPackageAssetAsync(LoadedPackage& _package, std::string _name);

    // ---- release ----
    // An object the system made: a tracked instance (destroyed, its hold released) or a
    // loaded asset (one hold released). False for other objects; an object already released
    // this way logs an error and answers false.
    bool Release(std::int32_t _instanceId);
    // Only tracked instances.
    bool ReleaseInstance(std::int32_t _instanceId);
    bool ReleaseInstance(engine::SceneObject* _instance);

    // ---- state (tests and diagnostics) ----
    size_t LoadedPackageCount() const;
    const LoadedPackage* FindLoadedPackage(std::string_view _name) const;
    size_t HeldOperationCount() const;
    size_t TrackedInstanceCount() const;

private:
    using AssetSink = std::function<void(Asset* _asset, const std::string& _error)>;
    enum class Source { Key, Reference, Package };

    template <class A>
    static AssetSink TypedSink(const std::shared_ptr<detail::OperationState<engine::Ref<A>>>& _state);
    static std::string Describe(std::string_view _what, std::string_view _type, std::string_view _name);
    void StartAssetLoad(const std::shared_ptr<detail::OperationStateBase>& _state, Source _source, std::string _name,
                        std::string _type, const void* _context, AssetSink _sink);

    std::shared_ptr<detail::CatalogCore> core;
};

// ---- templates ----

template <class A>
CatalogSystem::AssetSink CatalogSystem::TypedSink(const std::shared_ptr<detail::OperationState<engine::Ref<A>>>& _state) {
    return [_state](Asset* _asset, const std::string& _error) {
        if (!_asset) return _state->Fail(_error);
        A* typed = dynamic_cast<A*>(_asset);
        if (!typed) {
            // A replaced loader made another class: refuse it and drop its hold.
            _state->Fail("the loader of type '" + _asset->GetType() + "' made an asset of another class");
            if (!_state->IsReleased()) _state->Release();
            return;
        }
        _state->Succeed(engine::Ref<A>(typed));
    };
}

template <class A>
OperationHandle<engine::Ref<A>> CatalogSystem::LoadAssetAsync(std::string _key) {
    auto state = std::make_shared<detail::OperationState<engine::Ref<A>>>(Describe("LoadAsset", A::TypeName, _key));
    StartAssetLoad(state, Source::Key, std::move(_key), std::string(A::TypeName), nullptr, TypedSink<A>(state));
    return OperationHandle<engine::Ref<A>>(state);
}

template <class A>
OperationHandle<engine::Ref<A>> CatalogSystem::LoadReferencedAssetAsync(const Asset& _from, const engine::AssetKey& _reference) {
    auto state = std::make_shared<detail::OperationState<engine::Ref<A>>>(Describe("LoadAsset", A::TypeName, _reference.Key));
    StartAssetLoad(state, Source::Reference, _reference.Key, std::string(A::TypeName), &_from, TypedSink<A>(state));
    return OperationHandle<engine::Ref<A>>(state);
}

template <class A>
OperationHandle<engine::Ref<A>> CatalogSystem::LoadPackageAssetAsync(LoadedPackage& _package, std::string _name) {
    auto state = std::make_shared<detail::OperationState<engine::Ref<A>>>(Describe("LoadAsset", A::TypeName, _name));
    StartAssetLoad(state, Source::Package, std::move(_name), std::string(A::TypeName), &_package, TypedSink<A>(state));
    return OperationHandle<engine::Ref<A>>(state);
}

} // namespace catalog

#pragma once
// AssetsLoader: the one doorway for content by catalog name — templates, instances, texts,
// textures, sprite atlases, reference-image libraries — plus single assets straight from a
// package file or URL. Whatever must be given back when the experience ends is registered in
// AddressableJobs (docs/content.md has the table of what goes where).
//
// Threading: main thread only. Asynchronous results are engine::Task<engine::Ref<...>>: the
// Ref is live or null, never dangling. A failed catalog operation (a name no catalog holds, a
// failed download) fails the task with the catalog's catalog::OperationError and registers
// nothing new; the awaiting caller decides.
// Lifetime: loads by name live until the registry's sweeps or an explicit release; instances
// from InstanceUIGameObject until their page releases them; assets from LoadAsyncFromFile and
// LoadPackageFromUrl are not registered and stay loaded until the engine ends.
// Stateless apart from AssetBundleCreateRequestManager.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "content/AssetBundleCreateRequestManager.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Task.h"

namespace TesselModule::Runtime::Cores::Commom {

class AssetsLoader {
public:
    AssetsLoader() = delete;

    // ---- by catalog name ----
    // The loaded template goes into the registry's catalogue table after completion; its load
    // handle is not registered (the sweep hands the template back by object).
    static engine::Task<engine::Ref<catalog::TemplateAsset>> LoadGameObject(std::string _gameObjectName);
    // The load handle is registered before the wait, so the next CleanAsyncOpHandles releases
    // it even if the caller never awaits the result.
    static engine::Task<engine::Ref<catalog::TextAsset>> LoadTextAsset(std::string _textAssetName);
    static engine::Task<engine::Ref<catalog::TextureAsset>> LoadTexture(std::string _textureName);
    static engine::Task<engine::Ref<catalog::SpriteAtlas>> LoadSpriteAtlas(std::string _spriteAtlasName);
    // Registers nothing.
    static engine::Task<engine::Ref<catalog::ReferenceImageLibrary>> LoadReferenceImageLibrary(std::string _referenceImageLibraryName);
    // A root instance tracked by the catalog system (a release of the instance frees the
    // template's load too); registered in the catalogue table, resp. the user-interface table.
    static engine::Task<engine::Ref<engine::SceneObject>> InstanceGameObject(std::string _gameObjectName);
    static engine::Task<engine::Ref<engine::SceneObject>> InstanceUIGameObject(std::string _gameObjectName);

    // ---- immediate ----
    // An instance of a loaded template, or a clone of a live object, as a root; registered as
    // engine-made (the sweep destroys it). Precondition: not null.
    static engine::SceneObject* InstanceGameObject(const catalog::TemplateAsset* _template);
    static engine::SceneObject* InstanceGameObject(const engine::SceneObject* _original);
    static engine::SceneObject* CreateEmptyGameObject(std::string _name);
    // Hands a caller's object to the catalogue table: the sweep gives it back to the catalog system.
    static void CollectionGameObject(engine::Object* _object);
    static void ReleaseGameObjectByAddressable(std::int32_t _instanceId);
    static void ReleaseUIGameObject(std::int32_t _instanceId);
    // True when a registered catalog, asked in registration order, has _key (any type). False
    // when no engine runs.
    static bool AssetExists(std::string_view _key);
    // Removes the first registered catalog that has _key (the whole catalog); false if none.
    static bool RemoveAsset(std::string_view _key);

    // ---- single packages, callback style ----
    // A is the asset class (e.g. catalog::ReferenceImageLibrary); _assetName a key of the
    // package index, else a path in the package. The callback gets the asset once it is
    // loaded; with _autoUnload the package is then unloaded while the asset stays usable.
    // A package that cannot be loaded ends the chain silently; an asset that cannot be
    // loaded from it logs the catalog's message as an error; neither calls the callback.
    template <class A>
    static void LoadAsyncFromFile(std::string _package, std::string _assetName, std::uint32_t _crc, bool _autoUnload,
                                  std::function<void(engine::Ref<A>)> _loadedCallback);
    // Through the device cache keyed by URL and version hash (32 hex digits): an unchanged
    // hash is served without a download. A failed fetch logs its error text as an error and
    // calls no callback.
    template <class A>
    static void LoadPackageFromUrl(std::string _bundleUrl, std::string _hash128, std::string _assetName, bool _autoUnload,
                                   std::function<void(engine::Ref<A>)> _loadedCallback);

private:
    using PackageRequest = catalog::OperationHandle<catalog::LoadedPackage*>;
    // Loads the asset from the package, delivers it, then calls _then.
    using AssetStep = std::function<void(catalog::LoadedPackage& _package, std::function<void()> _then)>;

    template <class A>
    static AssetStep DeliverAsset(std::string _assetName, std::function<void(engine::Ref<A>)> _loadedCallback);
    static void ContinueWithPackage(const PackageRequest& _request, bool _logFailure, bool _autoUnload, AssetStep _step);
    // Runs _deliver when _load succeeded, else logs its failure; _then runs either way.
    static void FinishAsset(const catalog::AnyOperationHandle& _load, const std::function<void()>& _deliver,
                            const std::function<void()>& _then);
};

// ---- templates ----

template <class A>
AssetsLoader::AssetStep AssetsLoader::DeliverAsset(std::string _assetName, std::function<void(engine::Ref<A>)> _loadedCallback) {
    return [_assetName, _loadedCallback](catalog::LoadedPackage& _package, std::function<void()> _then) {
        auto load = catalog::CatalogSystem::Current().LoadPackageAssetAsync<A>(_package, _assetName);
        load.Completed([_loadedCallback, _then](const catalog::OperationHandle<engine::Ref<A>>& _loaded) {
            FinishAsset(
                _loaded, [&] { if (_loadedCallback) _loadedCallback(_loaded.Result()); }, _then);
        });
    };
}

template <class A>
void AssetsLoader::LoadAsyncFromFile(std::string _package, std::string _assetName, std::uint32_t _crc, bool _autoUnload,
                                     std::function<void(engine::Ref<A>)> _loadedCallback) {
    PackageRequest request = catalog::CatalogSystem::Current().LoadPackageFromFileAsync(std::move(_package), _crc);
    AssetBundleCreateRequestManager::AddRequest(request.GetHashCode(), request);
    ContinueWithPackage(request, false, _autoUnload, DeliverAsset<A>(std::move(_assetName), std::move(_loadedCallback)));
}

template <class A>
void AssetsLoader::LoadPackageFromUrl(std::string _bundleUrl, std::string _hash128, std::string _assetName, bool _autoUnload,
                                      std::function<void(engine::Ref<A>)> _loadedCallback) {
    PackageRequest request =
        catalog::CatalogSystem::Current().LoadPackageFromUrlAsync(std::move(_bundleUrl), std::move(_hash128));
    ContinueWithPackage(request, true, _autoUnload, DeliverAsset<A>(std::move(_assetName), std::move(_loadedCallback)));
}

} // namespace TesselModule::Runtime::Cores::Commom

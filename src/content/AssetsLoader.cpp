/*
 * Turns names, templates and package requests into loaded assets or scene objects, and files most
 * results with AddressableJobs according to how they must be given back. The by-name loads start a
 * catalog operation and hand on its Ref; typed loads file the handle before the wait, templates
 * and instances file the object after it. Package loads run as a chain of callbacks:
 * ContinueWithPackage waits for the package, its step loads the asset, and FinishAsset delivers
 * that asset before the continuation that may unload the package.
 */
#include "content/AssetsLoader.h"

#include "content/AddressableJobs.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Template.h"

namespace TesselModule::Runtime::Cores::Commom {

namespace {

catalog::CatalogSystem& Catalog() { return catalog::CatalogSystem::Current(); }

// The typed load family: the handle is registered before the wait.
template <class A>
engine::Task<engine::Ref<A>> LoadRegistered(std::string _name) {
    catalog::OperationHandle<engine::Ref<A>> handle = Catalog().LoadAssetAsync<A>(std::move(_name));
    AddressableJobs::GetInstance().AddAsyncOpHandle(handle);
    co_return co_await handle.Task();
}

} // namespace

engine::Task<engine::Ref<catalog::TemplateAsset>> AssetsLoader::LoadGameObject(std::string _gameObjectName) {
    auto handle = Catalog().LoadAssetAsync<catalog::TemplateAsset>(std::move(_gameObjectName));
    engine::Ref<catalog::TemplateAsset> loaded = co_await handle.Task();
    // A failed load has already thrown at the co_await above, so the registry is touched only
    // after success; a null Ref skips it too and is returned as it is.
    if (catalog::TemplateAsset* asset = loaded.Get()) {
        AddressableJobs& jobs = AddressableJobs::GetInstance();
        engine::Ref<engine::Object> registered;
        // The id comes from the loaded asset, so this lookup has to follow the wait. No co_await
        // separates it from the append below, so two overlapping loads of one template cannot both
        // find it missing.
        jobs.GetGameObject(asset->GetInstanceID(), registered);
        // The sweep hands a registered template back once, which releases one load: a second
        // load of a registered template gives its hold back at once (the first keeps it loaded).
        if (registered) handle.Release();
        else jobs.AppendLoadByAddressable(asset);
    }
    co_return loaded;
}

engine::Task<engine::Ref<catalog::TextAsset>> AssetsLoader::LoadTextAsset(std::string _textAssetName) {
    return LoadRegistered<catalog::TextAsset>(std::move(_textAssetName));
}

engine::Task<engine::Ref<catalog::TextureAsset>> AssetsLoader::LoadTexture(std::string _textureName) {
    return LoadRegistered<catalog::TextureAsset>(std::move(_textureName));
}

engine::Task<engine::Ref<catalog::SpriteAtlas>> AssetsLoader::LoadSpriteAtlas(std::string _spriteAtlasName) {
    return LoadRegistered<catalog::SpriteAtlas>(std::move(_spriteAtlasName));
}

engine::Task<engine::Ref<catalog::ReferenceImageLibrary>> AssetsLoader::LoadReferenceImageLibrary(
    std::string _referenceImageLibraryName) {
    // Not a coroutine: the operation starts during this call and its own task goes to the caller,
    // so a failure surfaces where that task is awaited.
    return Catalog().LoadAssetAsync<catalog::ReferenceImageLibrary>(std::move(_referenceImageLibraryName)).Task();
}

engine::Task<engine::Ref<engine::SceneObject>> AssetsLoader::InstanceGameObject(std::string _gameObjectName) {
    auto handle = Catalog().InstantiateAsync(std::move(_gameObjectName), nullptr, false, true);
    engine::Ref<engine::SceneObject> instance = co_await handle.Task();
    // The table takes the object rather than the handle, so nothing can be registered until the
    // wait is over.
    if (engine::SceneObject* object = instance.Get()) AddressableJobs::GetInstance().AppendLoadByAddressable(object);
    co_return instance;
}

engine::Task<engine::Ref<engine::SceneObject>> AssetsLoader::InstanceUIGameObject(std::string _gameObjectName) {
    auto handle = Catalog().InstantiateAsync(std::move(_gameObjectName), nullptr, false, true);
    engine::Ref<engine::SceneObject> instance = co_await handle.Task();
    // Same steps as the by-name InstanceGameObject, but the object goes where ReleaseUIGameObject
    // can release it by instance id.
    if (engine::SceneObject* object = instance.Get()) AddressableJobs::GetInstance().AddUIElement(object);
    co_return instance;
}

engine::SceneObject* AssetsLoader::InstanceGameObject(const catalog::TemplateAsset* _template) {
    if (!_template) throw engine::PreconditionError("AssetsLoader::InstanceGameObject needs a template, got null");
    engine::SceneObject* instance = _template->GetTemplate().Instantiate();
    AddressableJobs::GetInstance().AppendLoadByEngine(instance);
    return instance;
}

engine::SceneObject* AssetsLoader::InstanceGameObject(const engine::SceneObject* _original) {
    if (!_original) throw engine::PreconditionError("AssetsLoader::InstanceGameObject needs an object to clone, got null");
    engine::SceneObject* clone = engine::Clone(*_original);
    // The clone is filed as engine-made whichever table holds the original.
    AddressableJobs::GetInstance().AppendLoadByEngine(clone);
    return clone;
}

engine::SceneObject* AssetsLoader::CreateEmptyGameObject(std::string _name) {
    engine::SceneObject* object = engine::SceneObject::Create(std::move(_name));
    AddressableJobs::GetInstance().AppendLoadByEngine(object);
    return object;
}

void AssetsLoader::CollectionGameObject(engine::Object* _object) {
    AddressableJobs::GetInstance().AppendLoadByAddressable(_object);
}

void AssetsLoader::ReleaseGameObjectByAddressable(std::int32_t _instanceId) {
    AddressableJobs::GetInstance().ReleaseGameObject(_instanceId);
}

void AssetsLoader::ReleaseUIGameObject(std::int32_t _instanceId) { AddressableJobs::GetInstance().ReleaseUIElement(_instanceId); }

bool AssetsLoader::AssetExists(std::string_view _key) {
    // Without a running engine (tools) nothing is registered to ask.
    if (!engine::Engine::TryCurrent()) return false;
    for (const auto& locator : Catalog().GetResourceLocators())
        if (locator->Locate(_key)) return true;
    return false;
}

bool AssetsLoader::RemoveAsset(std::string_view _key) {
    catalog::CatalogSystem& system = Catalog();
    for (const auto& locator : system.GetResourceLocators())
        if (locator->Locate(_key)) {
            auto found = locator;  // the list changes under the removal
            // Returning at once matters as much as the copy above: the range loop must not advance
            // after the list has changed.
            return system.RemoveResourceLocator(found);
        }
    return false;
}

void AssetsLoader::ContinueWithPackage(const PackageRequest& _request, bool _logFailure, bool _autoUnload, AssetStep _step) {
    _request.Completed([_logFailure, _autoUnload, step = std::move(_step)](const PackageRequest& _done) {
        // A failed package ends the chain here: the step never runs, so there is neither a
        // callback nor a release. LoadAsyncFromFile passes false for _logFailure,
        // LoadPackageFromUrl passes true.
        if (_done.Status() != catalog::OperationStatus::Succeeded) {
            if (_logFailure) engine::Log::Error(_done.OperationException());
            return;
        }
        // The asset load holds what it loaded, so releasing the package keeps the asset usable.
        // The release waits for the next frame: this runs inside the catalog's completion of
        // the package, and a release there would close a package shared with other loads of
        // the same file before they receive it.
        step(*_done.Result(), [_done, _autoUnload] {
            // FinishAsset calls this after a failed asset load as well, so the package is let go
            // in both cases.
            if (!_autoUnload) return;
            // Without a current queue nothing is posted, and the package stays loaded.
            if (engine::MainThreadQueue* queue = engine::MainThreadQueue::Current())
                queue->Post([_done] {
                    // Checked when the posted call runs, not when it is queued, because the handle
                    // may be released in between.
                    if (!_done.IsReleased()) _done.Release();
                });
        });
    });
}

void AssetsLoader::FinishAsset(const catalog::AnyOperationHandle& _load, const std::function<void()>& _deliver,
                               const std::function<void()>& _then) {
    struct Then {
        const std::function<void()>& Call;
        // Destructors are noexcept by default, so an exception leaving _then would end the
        // process; _then must not throw.
        ~Then() { Call(); }  // also when the callback throws
    } then{_then};
    // The guard already exists at this point, so the early return below runs _then too, after the
    // error has been logged.
    if (_load.Status() != catalog::OperationStatus::Succeeded) {
        engine::Log::Error(_load.OperationException());
        return;
    }
    _deliver();
}

} // namespace TesselModule::Runtime::Cores::Commom

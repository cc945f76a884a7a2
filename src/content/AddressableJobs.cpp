#include "content/AddressableJobs.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Errors.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Scene.h"

namespace TesselModule::Runtime::Cores::Commom {

namespace {

constexpr std::string_view AR_SESSION_ORIGIN = "AR Session Origin";

using Table = std::unordered_map<std::int32_t, engine::Ref<engine::Object>>;

void Append(Table& _table, engine::Object* _object, const char* _api) {
    engine::RequireMainThread(_api);
    if (!_object) throw engine::PreconditionError(std::string(_api) + " needs an object, got null");
    _table.try_emplace(_object->GetInstanceID(), engine::Ref<engine::Object>(_object));
}

// The catalog system of the running engine; null when no engine runs (the objects of an engine
// that ended went with it) or the engine never started one (then it made nothing to hand back).
catalog::CatalogSystem* RunningCatalog() {
    engine::Engine* running = engine::Engine::TryCurrent();
    return running ? running->FindSubsystem<catalog::CatalogSystem>() : nullptr;
}

// By id rather than by object: an object destroyed meanwhile is still handed back, so the
// catalog system drops the hold behind it. Ids never repeat, so an entry of an engine that
// ended is unknown to the running catalog system and changes nothing there.
void HandBack(std::int32_t _id) {
    if (catalog::CatalogSystem* system = RunningCatalog()) system->Release(_id);
}

void ReleaseFrom(Table& _table, std::int32_t _id) {
    auto found = _table.find(_id);
    if (found == _table.end()) return;
    _table.erase(found);
    HandBack(_id);
}

void Release(const catalog::AnyOperationHandle& _handle) {
    // Released elsewhere already: a second release would only log a catalog error.
    if (!_handle.IsReleased()) _handle.Release();
}

} // namespace

AddressableJobs& AddressableJobs::GetInstance() {
    if (!INSTANCE) INSTANCE = new AddressableJobs();  // never torn down
    return *INSTANCE;
}

AddressableJobs::AddressableJobs() = default;

void AddressableJobs::AppendLoadByAddressable(engine::Object* _object) {
    Append(instanceByAddressable, _object, "AddressableJobs::AppendLoadByAddressable");
}

void AddressableJobs::AppendLoadByEngine(engine::Object* _object) {
    Append(instanceByEngine, _object, "AddressableJobs::AppendLoadByEngine");
}

void AddressableJobs::AddUIElement(engine::Object* _object) { Append(uielements, _object, "AddressableJobs::AddUIElement"); }

void AddressableJobs::AddAsyncOpHandle(const catalog::AnyOperationHandle& _handle) {
    engine::RequireMainThread("AddressableJobs::AddAsyncOpHandle");
    if (!_handle.IsValid()) throw engine::PreconditionError("AddressableJobs::AddAsyncOpHandle needs a handle, got an empty one");
    asyncOperationHandles.try_emplace(_handle.GetHashCode(), _handle);
}

void AddressableJobs::GetGameObject(std::int32_t _id, engine::Ref<engine::Object>& _object) const {
    auto found = instanceByAddressable.find(_id);
    _object = found == instanceByAddressable.end() ? engine::Ref<engine::Object>() : found->second;
}

int AddressableJobs::GetGameObjectsCount() const { return static_cast<int>(instanceByAddressable.size()); }

void AddressableJobs::ReleaseGameObject(std::int32_t _id) {
    engine::RequireMainThread("AddressableJobs::ReleaseGameObject");
    ReleaseFrom(instanceByAddressable, _id);
}

void AddressableJobs::ReleaseUIElement(std::int32_t _id) {
    engine::RequireMainThread("AddressableJobs::ReleaseUIElement");
    ReleaseFrom(uielements, _id);
}

void AddressableJobs::GetAsyncOpHandle(std::int32_t _key, catalog::AnyOperationHandle& _handle) const {
    auto found = asyncOperationHandles.find(_key);
    _handle = found == asyncOperationHandles.end() ? catalog::AnyOperationHandle() : found->second;
}

void AddressableJobs::ReleaseAsyncOpHandle(std::int32_t _key) {
    engine::RequireMainThread("AddressableJobs::ReleaseAsyncOpHandle");
    auto found = asyncOperationHandles.find(_key);
    if (found == asyncOperationHandles.end()) return;
    catalog::AnyOperationHandle handle = std::move(found->second);
    asyncOperationHandles.erase(found);
    Release(handle);
}

void AddressableJobs::CleanAsyncOpHandles() {
    engine::RequireMainThread("AddressableJobs::CleanAsyncOpHandles");
    // Taken out first: a release may run code that registers again.
    auto handles = std::move(asyncOperationHandles);
    asyncOperationHandles.clear();
    for (auto& [key, handle] : handles) Release(handle);
}

void AddressableJobs::CleanGameObjects(bool _ignoreARSession) {
    engine::RequireMainThread("AddressableJobs::CleanGameObjects");
    auto byAddressable = std::move(instanceByAddressable);
    auto byEngine = std::move(instanceByEngine);
    instanceByAddressable.clear();
    instanceByEngine.clear();

    if (!_ignoreARSession) {
        auto kept = std::move(keptSessionOrigins);
        keptSessionOrigins.clear();
        byAddressable.merge(kept);
    }
    for (auto& [id, object] : byAddressable) {
        // A destroyed object has no name to test and is handed back like the others.
        engine::Object* live = object.Get();
        if (_ignoreARSession && live && live->GetName().find(AR_SESSION_ORIGIN) != std::string::npos) {
            keptSessionOrigins.try_emplace(id, object);
            continue;
        }
        HandBack(id);
    }
    if (engine::Engine::TryCurrent())
        for (auto& [id, object] : byEngine)
            if (engine::Object* live = object.Get()) engine::Destroy(live);
}

int AddressableJobs::GetEngineObjectsCount() const { return static_cast<int>(instanceByEngine.size()); }
int AddressableJobs::GetUIElementsCount() const { return static_cast<int>(uielements.size()); }
int AddressableJobs::GetAsyncOpHandlesCount() const { return static_cast<int>(asyncOperationHandles.size()); }

} // namespace TesselModule::Runtime::Cores::Commom

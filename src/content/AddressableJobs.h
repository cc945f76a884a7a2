#pragma once
// AddressableJobs: the registry of what an experience loaded, so that its memory is given back
// in one sweep when it ends (docs/content.md). Four tables keyed by 32-bit ids:
//   instanceByAddressable  objects the asset catalog made (loaded templates, catalog instances,
//                          objects handed over with CollectionGameObject): handed back to the
//                          catalog system by id
//   instanceByEngine       objects the engine made (template clones, empty objects): destroyed
//   uielements             catalog instances owned by the app's pages: released one by one only
//   asyncOperationHandles  catalog operations whose results stay loaded until released
// and, aside, keptSessionOrigins: the camera rig that an experience sweep left in the scene,
// which the closing sweep still hands back.
// Adding a key that is present already is a no-op (the first registration wins).
//
// Threading: main thread only (the operations that change the tables refuse other threads with
// a PreconditionError); no locking.
// Lifetime: a process-wide singleton (GetInstance), created on first use, never torn down.
// The engine may end and a new one start while entries are still registered: the tables hold
// engine::Ref (null once the object or its engine is gone) and shared operation handles
// (releasing one whose catalog system is gone drops nothing and cannot crash), and instance ids
// never repeat within a process, so a stale entry can never reach an object of a later engine.
// Sweeps with no engine running only forget their entries.
// Ownership: the registry never deletes objects on its own; it releases or destroys them only
// when a release or clean operation is called.
#include <cstdint>
#include <unordered_map>

#include "platform/catalog/OperationHandle.h"
#include "platform/engine/Object.h"
#include "platform/engine/Ref.h"

namespace TesselModule::Runtime::Cores::Commom {

class AddressableJobs {
public:
    static AddressableJobs& GetInstance();

    AddressableJobs(const AddressableJobs&) = delete;
    AddressableJobs& operator=(const AddressableJobs&) = delete;

    // Registration. A null object is a PreconditionError; an empty handle too.
    void AppendLoadByAddressable(engine::Object* _object);
    void AppendLoadByEngine(engine::Object* _object);
    void AddUIElement(engine::Object* _object);
    // Keyed by the handle's GetHashCode (distinct per operation, shared by its copies).
    void AddAsyncOpHandle(const catalog::AnyOperationHandle& _handle);

    // The object registered under _id in instanceByAddressable, or a null Ref (also when it
    // was destroyed meanwhile).
    void GetGameObject(std::int32_t _id, engine::Ref<engine::Object>& _object) const;
    int GetGameObjectsCount() const;
    // Hands the object back to the catalog system (a tracked instance is destroyed, a loaded
    // asset loses its hold), then forgets the id. An id registered for an object that was
    // destroyed meanwhile is handed back too, so the catalog system drops its hold.
    void ReleaseGameObject(std::int32_t _id);
    void ReleaseUIElement(std::int32_t _id);

    // The handle registered under _key, or an empty handle (IsValid() false).
    void GetAsyncOpHandle(std::int32_t _key, catalog::AnyOperationHandle& _handle) const;
    // Releases and forgets the handle under _key; an unknown key is ignored.
    void ReleaseAsyncOpHandle(std::int32_t _key);
    // Releases every registered handle and empties the table. What nothing holds any more is
    // unloaded by the catalog system as its last hold goes (there is no separate unload step).
    void CleanAsyncOpHandles();
    // The experience sweep: every catalogue object is handed back to the catalog system,
    // except, when _ignoreARSession is true, live objects whose name contains
    // "AR Session Origin" (left in the scene); every live engine-made object is destroyed (at
    // the end of the frame); both tables are emptied. uielements is not touched.
    // What a sweep with _ignoreARSession left alone is not forgotten: it is no longer counted
    // by GetGameObjectsCount, but the next sweep with _ignoreARSession false hands it back
    // too, so closing the app releases the rig that lived through every experience.
    void CleanGameObjects(bool _ignoreARSession);

    // Sizes of the other tables (diagnostics and tests).
    int GetEngineObjectsCount() const;
    int GetUIElementsCount() const;
    int GetAsyncOpHandlesCount() const;

private:
    AddressableJobs();

    static inline AddressableJobs* INSTANCE = nullptr;

    std::unordered_map<std::int32_t, engine::Ref<engine::Object>> instanceByAddressable;
    std::unordered_map<std::int32_t, engine::Ref<engine::Object>> instanceByEngine;
    std::unordered_map<std::int32_t, engine::Ref<engine::Object>> uielements;
    std::unordered_map<std::int32_t, catalog::AnyOperationHandle> asyncOperationHandles;
    std::unordered_map<std::int32_t, engine::Ref<engine::Object>> keptSessionOrigins;
};

} // namespace TesselModule::Runtime::Cores::Commom

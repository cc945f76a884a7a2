#pragma once
// Internal helpers of the simulated AR platform's components (not part of the public API).
#include <atomic>
#include <cmath>
#include <string_view>

#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Template.h"
#include "platform/xr/XRSimulation.h"

namespace xr::detail {

// Without a device (bare engine tests) every capability is offered, as on the default phone.
inline bool ProfileSupports(std::string_view _capability) {
    const device::Device* phone = device::Device::Current();
    return !phone || phone->GetProfile().Supports(_capability);
}

// The simulation of the current engine if it exists; never creates one (used while tearing
// down, when the engine may be going).
inline XRSimulation* FindSimulation() {
    engine::Engine* current = engine::Engine::TryCurrent();
    return current ? current->FindSubsystem<XRSimulation>() : nullptr;
}

inline void RemoveStep(uint64_t& _stepId) {
    if (_stepId == 0) return;
    if (XRSimulation* simulation = FindSimulation()) simulation->RemoveStep(_stepId);
    _stepId = 0;
}

} // namespace xr::detail

namespace xr::detail {

// Trackable identities: unique in the process, never reused. SubId2 names the kind.
enum class TrackableKind : uint64_t { Plane = 1, PointCloud = 2, Image = 3 };
inline TrackableId NextTrackableId(TrackableKind _kind) {
    static std::atomic<uint64_t> next{1};
    return TrackableId{next.fetch_add(1), uint64_t(_kind)};
}

} // namespace xr::detail

namespace xr::detail {

// The object of a new trackable: the prefab's instance under _parent (its name kept), or an
// empty object _fallbackName; T is added when the instance has none.
template <class T>
T* CreateTrackableObject(const std::shared_ptr<const engine::Template>& _prefab, engine::Transform* _parent,
                         const std::string& _fallbackName) {
    engine::SceneObject* object = _prefab ? _prefab->Instantiate(_parent) : nullptr;
    if (!object) object = engine::SceneObject::Create(_fallbackName, _parent);
    T* trackable = object->GetComponent<T>();
    return trackable ? trackable : object->AddComponent<T>();
}

} // namespace xr::detail

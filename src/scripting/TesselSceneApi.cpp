// The script API's scene queries: pointer over the interface, find by tag, a renderer's
// materials, ray casts and delayed destruction. Objects travel as instance ids
// (script::ObjectHandles).
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/MeshRenderer.h"
#include "platform/script/ObjectHandles.h"
#include "platform/script/ValueTypes.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/PointerInput.h"
#include "scripting/ApiMarshal.h"

namespace TesselModule::Runtime::Cores::API {
namespace {

using detail::Guarded;
using detail::ToString;

// Only the scene's first raycaster (one canvas) is asked, at the pointer's last position.
MonoBoolean IsPointerOverUI() {
    return Guarded([] {
        ui::GraphicRaycaster* raycaster = ui::GraphicRaycaster::FindFirst();
        if (!raycaster) return MonoBoolean{0};
        const glm::vec2 position = ui::PointerInput::Current().GetPosition();
        return static_cast<MonoBoolean>(!raycaster->Raycast(position).empty());
    });
}

int32_t FindGameObjectByTag(MonoString* _tag) {
    return Guarded([&] { return script::ObjectHandles::Register(engine::SceneObject::FindWithTag(ToString(_tag))); });
}

// The renderer's own instances (made at the first call); the managed side has checked that
// the renderer is alive.
MonoArray* GetMaterials(int32_t _rendererId) {
    return Guarded([&] {
        std::vector<int32_t> ids;
        if (auto* renderer = script::ObjectHandles::ResolveAs<render::MeshRenderer>(_rendererId))
            for (const auto& material : renderer->GetMaterials()) ids.push_back(script::ObjectHandles::Register(material.get()));
        return detail::NewIds(ids);
    });
}

int32_t CreateRaycast(const script::Vector3* _start, const script::Vector3* _direction, float _maxDistance) {
    return Guarded([&] {
        auto hit = physics::PhysicsWorld::Current().Raycast(script::ToGlm(*_start), script::ToGlm(*_direction), _maxDistance);
        return hit ? script::ObjectHandles::Register(hit->SceneObject) : 0;
    });
}

// The loaded-content registry is not told: its sweep later meets the destroyed object.
void DestroyGameObject(int32_t _id, float _delay) {
    Guarded([&] {
        if (auto* target = script::ObjectHandles::ResolveAs<engine::SceneObject>(_id)) engine::Destroy(target, _delay);
    });
}

} // namespace

TESSEL_API_CALL(IsPointerOverUI);
TESSEL_API_CALL(FindGameObjectByTag);
TESSEL_API_CALL(GetMaterials);
TESSEL_API_CALL(CreateRaycast);
TESSEL_API_CALL(DestroyGameObject);

} // namespace TesselModule::Runtime::Cores::API

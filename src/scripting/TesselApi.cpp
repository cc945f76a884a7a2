// Native side of the script API class TesselModule.Runtime.Cores.API.Tessel (managed/src/Tessel.cs),
// bound through Engine.Native internal calls. Main thread only, like every script call.
#include <exception>

#include "platform/script/InternalCalls.h"
#include "platform/script/ValueTypes.h"
#include "platform/script/detail/Mono.h"
#include "tracking/ARAlgorithmFactory.h"

namespace TesselModule::Runtime::Cores::API {
namespace {

// A C++ failure becomes a managed InvalidOperationException; nothing with a destructor is
// alive in this frame when the raise unwinds it.
template <class Body>
void Guarded(Body&& _body) {
    MonoException* pending = nullptr;
    try {
        _body();
        return;
    } catch (const std::exception& _error) {
        pending = mono_get_exception_invalid_operation(_error.what());
    }
    mono_raise_exception(pending);
}

// Places the experience's content through the current placement; without one nothing happens.
void DropARExperience(const script::Vector3* _position, const script::Quaternion* _rotation) {
    Guarded([&] {
        if (auto* placement = ARAlgorithm::ARAlgorithmFactory::GetAlgorithmFactory().GetPlacement())
            placement->InstanceToPlace(script::ToGlm(*_position), script::ToGlm(*_rotation));
    });
}

} // namespace

TESSEL_INTERNAL_CALL("Engine.Native::Tessel_DropARExperience", &DropARExperience);

} // namespace TesselModule::Runtime::Cores::API

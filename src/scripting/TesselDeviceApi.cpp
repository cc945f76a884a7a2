// The script API's tracking capabilities and placement, answered by the algorithm factory.
#include "platform/script/ValueTypes.h"
#include "scripting/ApiMarshal.h"
#include "tracking/ARAlgorithmFactory.h"

namespace TesselModule::Runtime::Cores::API {
namespace {

using detail::Guarded;
using Factory = ARAlgorithm::ARAlgorithmFactory;

// The answer is converted to MonoBoolean inside the lambda, so that Guarded returns the type the
// managed side expects. This query and the three below ask the factory on each call and keep
// nothing here.
MonoBoolean IsSupportedAR() { return Guarded([] { return MonoBoolean(Factory::GetAlgorithmFactory().IsSupportedAR()); }); }
MonoBoolean IsSupportedPlaneDetect() {
    return Guarded([] { return MonoBoolean(Factory::GetAlgorithmFactory().IsSupportedPlaneDetect()); });
}
MonoBoolean IsSupportedPointCloud() {
    return Guarded([] { return MonoBoolean(Factory::GetAlgorithmFactory().IsSupportedPointCloud()); });
}
MonoBoolean IsSupportedImageTrack() {
    return Guarded([] { return MonoBoolean(Factory::GetAlgorithmFactory().IsSupportedImageTrack()); });
}

// Places the experience's content through the current placement; without one nothing happens.
void DropARExperience(const script::Vector3* _position, const script::Quaternion* _rotation) {
    Guarded([&] {
        // The placement is looked up on each call, so a drop goes to the one current at that
        // moment.
        if (auto* placement = Factory::GetAlgorithmFactory().GetPlacement())
            placement->InstanceToPlace(script::ToGlm(*_position), script::ToGlm(*_rotation));
    });
}

} // namespace

TESSEL_API_CALL(IsSupportedAR);
TESSEL_API_CALL(IsSupportedPlaneDetect);
TESSEL_API_CALL(IsSupportedPointCloud);
TESSEL_API_CALL(IsSupportedImageTrack);
// The same action is also bound as Engine.Native::Tessel_DropARExperience in TesselApi.cpp; a
// change in behaviour has to be made in both.
TESSEL_API_CALL(DropARExperience);

} // namespace TesselModule::Runtime::Cores::API

#pragma once
// IPlacement: a placement interaction (the focus placement of world tracking).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace TesselModule::Runtime::Cores::Interactions {

class IPlacement {
public:
    virtual ~IPlacement() = default;
    virtual void Initialize() = 0;
    virtual void InstanceToPlace(glm::vec3 _position, glm::quat _rotation) = 0;
    virtual void RemoveFromPlace() = 0;
    virtual void Dispose() = 0;
};

} // namespace TesselModule::Runtime::Cores::Interactions

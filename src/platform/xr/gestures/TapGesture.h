#pragma once
// xr::gestures::TapGesture: one tap as the gesture interactor recognised it: a touch that
// began outside the interface and ended within MaxTapSeconds and SlopPixels of its start.
// A touch that moves too far or stays too long ends the gesture cancelled.
// TargetObject is the scene object whose collider the ray from the AR camera through the
// start position hits first, or null. Valid during the calls it is passed to.
#include <glm/glm.hpp>

#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"

namespace xr::gestures {

struct TapGesture {
    glm::vec2 startPosition{0.f};  // screen pixels, origin bottom-left
    glm::vec2 position{0.f};       // where it is (or ended)
    bool isCanceled = false;
    engine::Ref<engine::SceneObject> targetObject;
    int fingerId = 0;
};

} // namespace xr::gestures

#pragma once
// An orthographic camera at z = -10 that maps one world unit to one screen pixel on a screen
// _screenHeight pixels high, the screen's centre at the origin, clearing to black.
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"

namespace tessel_test {

inline render::Camera* AddPixelCamera(int _screenHeight) {
    engine::SceneObject* object = engine::SceneObject::Create("Camera");
    object->GetTransform()->SetPosition({0.f, 0.f, -10.f});
    auto* camera = object->AddComponent<render::Camera>();
    camera->Orthographic = true;
    camera->OrthographicSize = float(_screenHeight) / 2.f;
    camera->BackgroundColor = {0.f, 0.f, 0.f, 1.f};
    return camera;
}

} // namespace tessel_test

#pragma once
// A stepped engine with a root canvas on the default phone's screen (1080 x 2400) and
// helpers that build interface elements under it.
#include <string>

#include "support/EngineFixture.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/GraphicRaycaster.h"

namespace tessel_test {

class UiTest : public EngineTest {
protected:
    void SetUp() override {
        canvasObject = engine::SceneObject::Create("Canvas", nullptr, engine::TransformKind::Rect);
        canvas = canvasObject->AddComponent<ui::Canvas>();
        raycaster = canvasObject->AddComponent<ui::GraphicRaycaster>();
    }

    // A rectangle of _size centred on its anchor point (the parent's centre by default).
    engine::RectTransform* Element(const std::string& _name, engine::Transform* _parent = nullptr,
                                   glm::vec2 _size = {100.f, 50.f}, glm::vec2 _position = {0.f, 0.f}) {
        engine::SceneObject* object =
            engine::SceneObject::Create(_name, _parent ? _parent : canvasObject->GetTransform(), engine::TransformKind::Rect);
        auto* rect = static_cast<engine::RectTransform*>(object->GetTransform());
        rect->SetSizeDelta(_size);
        rect->SetAnchoredPosition(_position);
        return rect;
    }

    static constexpr float ScreenW = 1080.f, ScreenH = 2400.f;
    static glm::vec2 Centre() { return {ScreenW / 2, ScreenH / 2}; }

    engine::SceneObject* canvasObject = nullptr;
    ui::Canvas* canvas = nullptr;
    ui::GraphicRaycaster* raycaster = nullptr;
};

} // namespace tessel_test

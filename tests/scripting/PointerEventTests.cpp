/*
 * Sends simulated clicks and drags through the pointer input and checks which script components
 * hear them. The fixture's helpers build canvases and elements and have the script module attach
 * one of its components to a native object. The scripts note what they receive, and TakeCalls
 * hands over the notes made since it was last called, so a test empties the record after building
 * its scene and before the gesture it checks. Where a native button competes with a script
 * component for a drag, a click count shows which of them got it.
 */
#include <gtest/gtest.h>

#include "ScriptHostFixture.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/Image.h"
#include "platform/ui/PointerInput.h"
#include "scripting/ScriptComponentAdaptor.h"

namespace {

using TesselModule::Runtime::Cores::Common::ScriptComponentAdaptor;

constexpr glm::vec2 kCentre{540.f, 1200.f};  // the default phone's 1080 x 2400 screen

// Script components of AdaptorTests.cs hearing touches on their collider and drags on their
// interface element.
class PointerEventTest : public tessel_test::AdaptorHostTest {
protected:
    // Wraps the native object in a managed Engine.SceneObject handle and passes it to the static
    // method _adder of AdaptorTests.Main, which attaches the script component.
    void Add(const char* _adder, engine::SceneObject* _target) {
        auto& domain = *host->GetAppDomain();
        domain.InvokeStatic("AdaptorTests.Main", _adder, {domain.NewObjectHandle("Engine.SceneObject", _target)});
    }
    // Creating the object with TransformKind::Rect is what makes the static_cast valid. The Image
    // gives the canvas's raycaster a graphic to hit; no position is set, so the tests press at the
    // screen's centre.
    engine::RectTransform* Element(const char* _name, engine::Transform* _parent, glm::vec2 _size) {
        auto* object = engine::SceneObject::Create(_name, _parent, engine::TransformKind::Rect);
        auto* rect = static_cast<engine::RectTransform*>(object->GetTransform());
        rect->SetSizeDelta(_size);
        object->AddComponent<ui::Image>();
        return rect;
    }
    engine::Transform* Canvas() {
        auto* object = engine::SceneObject::Create("Canvas", nullptr, engine::TransformKind::Rect);
        object->AddComponent<ui::Canvas>();
        object->AddComponent<ui::GraphicRaycaster>();
        return object->GetTransform();
    }

    ui::PointerInput& input = ui::PointerInput::Current();
};

TEST_F(PointerEventTest, OnMouseDownComesForTouchesWhoseRayHitsTheObjectsCollider) {
    engine::SceneObject* cameraObject = engine::SceneObject::Create("Main Camera");
    cameraObject->SetTag("MainCamera");
    cameraObject->AddComponent<render::Camera>();
    // From the origin towards z = 5, so the ray through the screen's centre meets Near first and
    // Behind, at z = 9, after it.
    cameraObject->GetTransform()->LookAt({0.f, 0.f, 5.f});
    engine::SceneObject* near = engine::SceneObject::Create("Near");
    near->GetTransform()->SetPosition({0.f, 0.f, 5.f});
    near->AddComponent<physics::BoxCollider>();
    engine::SceneObject* behind = engine::SceneObject::Create("Behind");  // hidden by Near
    behind->GetTransform()->SetPosition({0.f, 0.f, 9.f});
    behind->AddComponent<physics::BoxCollider>();
    Add("AddTappable", near);
    Add("AddTappable", behind);
    TakeCalls(*host);

    input.Click(kCentre);
    input.Click({20.f, 20.f});  // the corner's ray misses both
    engine.Step();
    // One note for two clicks: Behind heard nothing through Near, and the corner click added
    // nothing.
    EXPECT_EQ(TakeCalls(*host), "MouseDown:Near;");

    near->SetActive(false);  // an inactive object neither hears nor hides
    input.Click(kCentre);
    // No step comes between the click and this look, so the script must have been called by the
    // time Click returns.
    EXPECT_EQ(TakeCalls(*host), "MouseDown:Behind;");
}

TEST_F(PointerEventTest, DragsReachTheScriptWithTheirEventData) {
    engine::RectTransform* panel = Element("Panel", Canvas(), {600.f, 600.f});
    Add("AddDraggable", panel->GetSceneObject());
    TakeCalls(*host);
    input.Drag(kCentre, kCentre + glm::vec2(80.f, 0.f), 4);
    // 80 pixels in 4 moves are 20 each: the press at 540 has reached 560 when the drag begins,
    // that same move also counts as the first Drag:20, and the release is at 620.
    EXPECT_EQ(TakeCalls(*host), "Begin:540>560,Panel,False;Drag:20;Drag:20;Drag:20;Drag:20;End:620;");
}

TEST_F(PointerEventTest, AComponentWithoutDragMethodsLeavesDragsToTheInterface) {
    // A button inside a panel that carries a script component: a short drag over the button
    // still clicks it, because the panel does not become the drag target.
    engine::RectTransform* panel = Element("Panel", Canvas(), {600.f, 600.f});
    Add("AddPlain", panel->GetSceneObject());
    engine::RectTransform* buttonRect = Element("Button", panel, {300.f, 300.f});
    auto* button = buttonRect->GetSceneObject()->AddComponent<ui::Button>();
    int clicks = 0;
    button->OnClick.AddListener(engine::Delegate<void()>([&clicks] { ++clicks; }));
    // The pointer goes from x = 540 to 580, which stays over the 300 wide button, so press and
    // release meet the same element.
    input.Drag(kCentre, kCentre + glm::vec2(40.f, 0.f), 2);
    EXPECT_EQ(clicks, 1);
}

TEST_F(PointerEventTest, ADisabledOrDestroyedDragComponentLeavesDragsToTheInterface) {
    // As above, but the panel's script class has drag methods: while its component is
    // enabled the panel takes the drag (no click); disabled or destroyed, it must not.
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "disabled");
        engine::Transform* canvas = Canvas();
        engine::RectTransform* panel = Element("Panel", canvas, {600.f, 600.f});
        Add("AddDraggable", panel->GetSceneObject());
        auto* adaptor = panel->GetSceneObject()->GetComponent<ScriptComponentAdaptor>();
        ASSERT_TRUE(adaptor);
        engine::RectTransform* buttonRect = Element("Button", panel, {300.f, 300.f});
        auto* button = buttonRect->GetSceneObject()->AddComponent<ui::Button>();
        int clicks = 0;
        button->OnClick.AddListener(engine::Delegate<void()>([&clicks] { ++clicks; }));
        input.Drag(kCentre, kCentre + glm::vec2(40.f, 0.f), 2);
        // The baseline for the rest of the round: the same drag gives no click now, so a click
        // later can come only from the change to the adaptor.
        EXPECT_EQ(clicks, 0) << "the enabled script component takes the drag";
        TakeCalls(*host);

        if (destroy) {
            engine::Destroy(adaptor);
            // Destroy leaves the removal to the engine's step, so the next drag must wait for it;
            // SetEnabled below needs no step.
            engine.Step();
        } else {
            adaptor->SetEnabled(false);
        }
        input.Drag(kCentre, kCentre + glm::vec2(40.f, 0.f), 2);
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(TakeCalls(*host), "");
        if (!destroy) {
            adaptor->SetEnabled(true);
            input.Drag(kCentre, kCentre + glm::vec2(40.f, 0.f), 2);
            // The count is still the 1 from the drag before, so this drag added no click.
            EXPECT_EQ(clicks, 1) << "enabled again, it takes the drag again";
            EXPECT_NE(TakeCalls(*host), "");
        }
        // Removes this round's canvas at once, so that the next round's drag cannot land on it and
        // no listener is left holding a reference to this round's clicks.
        engine::DestroyImmediate(canvas->GetSceneObject());
    }
}

} // namespace

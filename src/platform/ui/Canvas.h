#pragma once
// ui::Canvas: the root of an interface, drawn over the 3D view (render::FrameRenderer's
// interface pass) in screen pixels, origin bottom-left.
//
// A root canvas (a Canvas with no Canvas above it) covers the screen: each time it is drawn
// or ray cast, its RectTransform is set to the screen's size divided by the scale factor,
// centred, scaled by the factor, so one canvas unit is ScaleFactor pixels. With a
// ReferenceResolution (both sides > 0) the factor is chosen instead from the screen's size:
// exp(lerp(log(screenW / refW), log(screenH / refH), MatchWidthOrHeight)). The canvas maps
// to the screen whatever its object's parents are; its elements are placed by their
// RectTransforms below it. A Canvas below another canvas is only a group of the outer one.
// Root canvases draw by ascending SortingOrder (ties: the order they were enabled), their
// elements in hierarchy order (parents before children, children in sibling order), so
// later elements lie on top. The canvas object must be created with a RectTransform.
// WorldCamera names the interface camera (the main scene's "UICamera"); drawing and ray
// casts use screen pixels either way, so a missing or inactive camera changes nothing.
// Main thread.
#include <glm/glm.hpp>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Ref.h"

namespace render {
class Camera;
}

namespace ui {

class Canvas : public engine::Behaviour {
    TESSEL_COMPONENT(Canvas)
public:
    int SortingOrder = 0;
    float ScaleFactor = 1.f;
    glm::vec2 ReferenceResolution{0.f};
    float MatchWidthOrHeight = 0.f;  // 0: width, 1: height
    engine::Ref<render::Camera> WorldCamera;

    bool IsRootCanvas() const;
    // The outermost canvas at or above this one.
    Canvas* GetRootCanvas();
    // The scale in use: ScaleFactor, or the one the reference resolution gives.
    float GetEffectiveScale() const;
    engine::RectTransform* GetRectTransform() const;
    // From this canvas's local space to screen pixels (root canvases).
    glm::mat4 GetCanvasToScreenMatrix() const;
    // Sets the root canvas's rectangle to the screen (done before each draw and ray cast).
    void UpdateRootRect();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
};

// From an element's local space to screen pixels, through its root canvas (its world matrix
// when it is under no canvas).
glm::mat4 LocalToScreenMatrix(const engine::Transform& _transform);
// The screen point's position in _rect's local space; false when the rectangle's plane is
// edge-on to the screen.
bool ScreenPointToLocalPointInRectangle(const engine::RectTransform& _rect, const glm::vec2& _screenPoint,
                                        glm::vec2& _localPoint);
// Whether the screen point lies inside _rect.
bool RectangleContainsScreenPoint(const engine::RectTransform& _rect, const glm::vec2& _screenPoint);

} // namespace ui

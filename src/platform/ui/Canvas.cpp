/*
 * Places canvases on the screen and converts between element space and screen pixels. Enabling a
 * canvas registers it with the current UiSystem, and disabling removes it. The scale from
 * GetEffectiveScale feeds both the root rectangle and the canvas-to-screen matrix, so the two
 * agree as long as UpdateRootRect runs after a change of screen size or scale. Point tests go
 * through LocalToScreenMatrix and then invert the mapping.
 */
#include "platform/ui/Canvas.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/render/Screen.h"
#include "platform/ui/UiSystem.h"
#include "platform/ui/detail/CanvasWalk.h"

namespace ui {

void Canvas::DescribeType(engine::TypeBuilder<Canvas>& _type) {
    _type.Field("SortingOrder", &Canvas::SortingOrder)
        .Field("ScaleFactor", &Canvas::ScaleFactor)
        .Field("ReferenceResolution", &Canvas::ReferenceResolution)
        .Field("MatchWidthOrHeight", &Canvas::MatchWidthOrHeight)
        .Field("WorldCamera", &Canvas::WorldCamera);
}

void Canvas::Awake() {
    if (!GetRectTransform())
        engine::Log::Error("ui::Canvas on '" + GetSceneObject()->GetPath() +
                           "' needs a RectTransform (create the object with TransformKind::Rect); it is not drawn");
}

void Canvas::OnEnable() {
    UiSystem::Current().AddCanvas(*this);
    if (IsRootCanvas()) UpdateRootRect();
}
void Canvas::OnDisable() { UiSystem::Current().RemoveCanvas(*this); }

engine::RectTransform* Canvas::GetRectTransform() const {
    return dynamic_cast<engine::RectTransform*>(GetTransform());
}

// Disabled canvases above are skipped, so disabling an outer canvas can turn an inner one into a
// root.
bool Canvas::IsRootCanvas() const {
    const engine::Transform* parent = GetTransform()->GetParent();
    for (const engine::Transform* t = parent; t; t = t->GetParent())
        for (Canvas* c : t->GetSceneObject()->GetComponents<Canvas>())
            if (c->IsEnabled()) return false;
    return true;
}

// The walk does not stop at the first match: each enabled canvas higher up replaces the last,
// leaving the outermost. With none above, the result is this canvas, even if it is disabled
// itself.
Canvas* Canvas::GetRootCanvas() {
    Canvas* root = this;
    for (const engine::Transform* t = GetTransform()->GetParent(); t; t = t->GetParent())
        for (Canvas* c : t->GetSceneObject()->GetComponents<Canvas>())
            if (c->IsEnabled()) root = c;
    return root;
}

float Canvas::GetEffectiveScale() const {
    if (ReferenceResolution.x > 0.f && ReferenceResolution.y > 0.f) {
        const float w = std::log(static_cast<float>(render::Screen::Width()) / ReferenceResolution.x);
        const float h = std::log(static_cast<float>(render::Screen::Height()) / ReferenceResolution.y);
        // Blending logarithms gives a geometric mean of the two ratios. With a 1920x1080 reference
        // on a 3840x1080 screen the ratios are 2 and 1: a match of 0 gives 2, 1 gives 1, and 0.5
        // gives about 1.41.
        return std::exp(w + (h - w) * MatchWidthOrHeight);
    }
    return ScaleFactor > 0.f ? ScaleFactor : 1.f;
}

glm::mat4 Canvas::GetCanvasToScreenMatrix() const {
    const float s = GetEffectiveScale();
    const glm::vec3 centre(render::Screen::Width() * 0.5f, render::Screen::Height() * 0.5f, 0.f);
    // The scale applies first, then the shift to the centre: at scale 2 on a 1920x1080 screen,
    // local (100, 50) lands on pixel (1160, 640).
    return glm::scale(glm::translate(glm::mat4(1.f), centre), glm::vec3(s, s, 1.f));
}

void Canvas::UpdateRootRect() {
    engine::RectTransform* rect = GetRectTransform();
    if (!rect) return;
    const float s = GetEffectiveScale();
    const glm::vec2 screen(static_cast<float>(render::Screen::Width()), static_cast<float>(render::Screen::Height()));
    // The values the screen mapping implies, so code reading the canvas rectangle sees the screen.
    if (rect->GetAnchorMin() != glm::vec2(0.f) || rect->GetAnchorMax() != glm::vec2(0.f) ||
        rect->GetPivot() != glm::vec2(0.5f) || rect->GetSizeDelta() != screen / s)
        rect->SetLayout(glm::vec2(0.f), glm::vec2(0.f), glm::vec2(0.5f), screen / s, rect->GetAnchoredPosition());
    // Only a canvas without a parent gets its transform set; under a parent, the screen mapping
    // ignores the canvas's own transform anyway.
    if (!rect->GetParent()) {
        rect->SetLocalPosition({screen * 0.5f, 0.f});
        rect->SetLocalRotation(glm::quat(1.f, 0.f, 0.f, 0.f));
        rect->SetLocalScale({s, s, 1.f});
    }
}

glm::mat4 LocalToScreenMatrix(const engine::Transform& _transform) {
    // The root canvas is the outermost enabled one above.
    const engine::Transform* canvasTransform = nullptr;
    const Canvas* canvas = nullptr;
    for (const engine::Transform* t = &_transform; t; t = t->GetParent())
        for (Canvas* c : t->GetSceneObject()->GetComponents<Canvas>())
            if (c->IsEnabled()) {
                canvas = c;
                canvasTransform = t;
            }
    if (!canvas) return _transform.GetLocalToWorldMatrix();
    glm::mat4 m(1.f);
    // Multiplies local matrices from the element up to, but not including, the canvas. The
    // canvas's own matrix already holds the scale and centring that GetCanvasToScreenMatrix
    // supplies, so including it would apply them twice.
    for (const engine::Transform* t = &_transform; t != canvasTransform; t = t->GetParent()) m = t->GetLocalMatrix() * m;
    return canvas->GetCanvasToScreenMatrix() * m;
}

bool ScreenPointToLocalPointInRectangle(const engine::RectTransform& _rect, const glm::vec2& _screenPoint,
                                        glm::vec2& _localPoint) {
    return detail::ScreenToLocal(LocalToScreenMatrix(_rect), _screenPoint, _localPoint);
}

bool RectangleContainsScreenPoint(const engine::RectTransform& _rect, const glm::vec2& _screenPoint) {
    glm::vec2 local;
    // The conversion must stay first: local holds a usable position only when it succeeds.
    return ScreenPointToLocalPointInRectangle(_rect, _screenPoint, local) && _rect.GetRect().Contains(local);
}

} // namespace ui

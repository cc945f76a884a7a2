#pragma once
// ui::ScrollRect: a scroll view. Dragging anywhere over it (the drag events of
// ui::PointerInput reach it from the elements below) moves Content inside Viewport (its own
// rectangle when unset) along the enabled axes. Content is a direct child of the viewport;
// positions are the content's anchored position, in the viewport's units.
//
// Movement at the ends: Unrestricted lets the content go anywhere; Clamped stops it at the
// viewport's edges; Elastic lets a drag pull it past an edge with growing resistance and
// springs it back on release (a critically damped spring: most of the way in Elasticity
// seconds, within a unit in about five times that).
// With Inertia the content goes on after a release at the speed it was dragged (Velocity,
// units per second, measured over the frames of the drag) and slows by DecelerationRate per
// second (the velocity after one second is DecelerationRate times as large; below 1 unit/s
// it stops). Time is the engine clock's unscaled frame delta, so stepped time steps it.
// A content smaller than the viewport counts as the viewport's size, placed by its pivot.
//
// NormalizedPosition: (0, 0) content's lower-left at the viewport's lower-left, (1, 1) its
// upper-right at the viewport's upper-right. OnValueChanged(NormalizedPosition) is raised in
// the frame the content, its size or the viewport's size changed. Main thread.
#include <glm/glm.hpp>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "platform/engine/RectTransform.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/UiEvent.h"

namespace ui {

enum class MovementType : int { Unrestricted = 0, Elastic = 1, Clamped = 2 };

class ScrollRect : public engine::Behaviour, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
    TESSEL_COMPONENT(ScrollRect)
public:
    engine::Ref<engine::RectTransform> Content;
    engine::Ref<engine::RectTransform> Viewport;
    bool Horizontal = true;
    bool Vertical = true;
    ui::MovementType MovementType = ui::MovementType::Elastic;
    float Elasticity = 0.1f;
    bool Inertia = true;
    float DecelerationRate = 0.135f;
    UiEvent<glm::vec2> OnValueChanged;

    glm::vec2 GetVelocity() const { return velocity; }
    void SetVelocity(const glm::vec2& _velocity) { velocity = _velocity; }
    void StopMovement() { velocity = glm::vec2(0.f); }
    bool IsDragging() const { return dragging; }

    glm::vec2 GetNormalizedPosition();
    void SetNormalizedPosition(const glm::vec2& _position);
    float GetHorizontalNormalizedPosition() { return GetNormalizedPosition().x; }
    float GetVerticalNormalizedPosition() { return GetNormalizedPosition().y; }
    void SetHorizontalNormalizedPosition(float _value) { SetAxisNormalizedPosition(_value, 0); }
    void SetVerticalNormalizedPosition(float _value) { SetAxisNormalizedPosition(_value, 1); }

    void OnBeginDrag(PointerEventData& _event) override;
    void OnDrag(PointerEventData& _event) override;
    void OnEndDrag(PointerEventData& _event) override;
    void LateUpdate() override;
    void OnDisable() override;

private:
    struct Bounds {
        glm::vec2 Min{0.f}, Max{0.f};
        glm::vec2 Size() const { return Max - Min; }
        bool operator==(const Bounds&) const = default;
    };
    engine::RectTransform* ViewRect() const;
    bool CanScroll() const;
    void UpdateBounds();
    glm::vec2 CalculateOffset(const glm::vec2& _delta) const;
    void SetContentPosition(glm::vec2 _position);
    void SetAxisNormalizedPosition(float _value, int _axis);
    bool PointerInView(const PointerEventData& _event, glm::vec2& _local) const;

    Bounds viewBounds, contentBounds;
    Bounds previousViewBounds, previousContentBounds;
    glm::vec2 velocity{0.f};
    glm::vec2 pointerStart{0.f};
    glm::vec2 contentStart{0.f};
    glm::vec2 previousPosition{0.f};
    bool dragging = false;
    bool hasPrevious = false;
};

} // namespace ui

/*
 * Moves a content rectangle inside a view by changing its anchored position, driven by drags,
 * leftover velocity, a spring or a normalized position. UpdateBounds measures both rectangles in
 * the view's local space, and CalculateOffset derives from them how far the content must move back
 * to cover the view. Drag events place the content from the pointer; LateUpdate then samples its
 * speed during a drag or carries it on afterwards, and reports changes last.
 */
#include "platform/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"

namespace ui {
namespace {

// How far a drag of _over units past an edge moves the content: less and less the further.
float RubberDelta(float _over, float _viewSize) {
    if (_viewSize <= 0.f) return 0.f;
    // In a view of 100, 50 units past the edge give (1 - 1 / 1.275) * 100, about 21.6, and 200
    // units give about 52.4. The result keeps the sign of _over and approaches the view size
    // without passing it.
    return (1.f - 1.f / (std::abs(_over) * 0.55f / _viewSize + 1.f)) * _viewSize * (_over < 0.f ? -1.f : 1.f);
}

// A critically damped spring towards _target that takes about _smoothTime seconds.
float SmoothDamp(float _current, float _target, float& _velocity, float _smoothTime, float _dt) {
    // The floor keeps omega finite when Elasticity is 0.
    const float smoothTime = std::max(0.0001f, _smoothTime);
    const float omega = 2.f / smoothTime;
    const float x = omega * _dt;
    // Approximates exp(-x) and stays between 0 and 1 however long the frame is, so the spring
    // cannot blow up.
    const float decay = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = _current - _target;
    const float temp = (_velocity + omega * change) * _dt;
    _velocity = (_velocity - omega * temp) * decay;
    float output = _target + (change + temp) * decay;
    // Reaching or crossing the target from either side lands on it and drops the speed, so a long
    // frame cannot throw the content out the other way.
    if ((_target - _current > 0.f) == (output > _target)) {  // no overshoot
        output = _target;
        _velocity = 0.f;
    }
    return output;
}

} // namespace

void ScrollRect::DescribeType(engine::TypeBuilder<ScrollRect>& _type) {
    _type.Field("Content", &ScrollRect::Content)
        .Field("Viewport", &ScrollRect::Viewport)
        .Field("Horizontal", &ScrollRect::Horizontal)
        .Field("Vertical", &ScrollRect::Vertical)
        .Field("MovementType", &ScrollRect::MovementType)
        .Field("Elasticity", &ScrollRect::Elasticity)
        .Field("Inertia", &ScrollRect::Inertia)
        .Field("DecelerationRate", &ScrollRect::DecelerationRate)
        .Field("OnValueChanged", &ScrollRect::OnValueChanged);
}

engine::RectTransform* ScrollRect::ViewRect() const {
    if (engine::RectTransform* view = Viewport.Get()) return view;
    return dynamic_cast<engine::RectTransform*>(GetTransform());
}

bool ScrollRect::CanScroll() const { return IsActiveAndEnabled() && Content.Get() && ViewRect(); }

void ScrollRect::UpdateBounds() {
    engine::RectTransform* view = ViewRect();
    engine::RectTransform* content = Content.Get();
    if (!view || !content) return;
    const engine::Rect v = view->GetRect();
    viewBounds = {v.Min(), v.Max()};
    // Going through world space takes in the scale and rotation of both rectangles. All four
    // corners are needed because rotation can make any of them the extreme one.
    const glm::mat4 toView = view->GetWorldToLocalMatrix() * content->GetLocalToWorldMatrix();
    const engine::Rect c = content->GetRect();
    Bounds b{glm::vec2(INFINITY), glm::vec2(-INFINITY)};
    for (const glm::vec2& corner : {c.Min(), glm::vec2(c.X + c.Width, c.Y), c.Max(), glm::vec2(c.X, c.Y + c.Height)}) {
        const glm::vec2 p(toView * glm::vec4(corner, 0.f, 1.f));
        b.Min = glm::min(b.Min, p);
        b.Max = glm::max(b.Max, p);
    }
    // A content smaller than the view scrolls as if it were the view's size.
    const glm::vec2 excess = glm::max(viewBounds.Size() - b.Size(), glm::vec2(0.f));
    const glm::vec2 pivot = content->GetPivot();
    // The pivot decides which side gets the padding: content 60 high in a view of 100 has an
    // excess of 40, and a pivot y of 1 puts all of it below, keeping the top edge in place.
    b.Min -= excess * pivot;
    b.Max += excess * (glm::vec2(1.f) - pivot);
    contentBounds = b;
}

// Returns the correction needed after the content moves by _delta, without moving it. With a view
// of 0 to 100 and content of 0 to 300, a delta of 20 leaves a gap at the low end and gives -20; a
// delta of -250 ends the content at 50 and gives 50. UpdateBounds pads the content to at least the
// view's size, so both ends cannot show a gap at once.
glm::vec2 ScrollRect::CalculateOffset(const glm::vec2& _delta) const {
    glm::vec2 offset(0.f);
    if (MovementType == ui::MovementType::Unrestricted) return offset;
    const bool axes[2] = {Horizontal, Vertical};
    for (int a = 0; a < 2; ++a) {
        if (!axes[a]) continue;
        const float min = contentBounds.Min[a] + _delta[a], max = contentBounds.Max[a] + _delta[a];
        const float minOffset = viewBounds.Min[a] - min, maxOffset = viewBounds.Max[a] - max;
        if (minOffset < -0.001f) offset[a] = minOffset;
        else if (maxOffset > 0.001f) offset[a] = maxOffset;
    }
    return offset;
}

// Callers must have checked Content. A disabled axis keeps its current position, and the bounds
// are measured again so that later comparisons see the move.
void ScrollRect::SetContentPosition(glm::vec2 _position) {
    engine::RectTransform* content = Content.Get();
    const glm::vec2 current = content->GetAnchoredPosition();
    if (!Horizontal) _position.x = current.x;
    if (!Vertical) _position.y = current.y;
    if (_position == current) return;
    content->SetAnchoredPosition(_position);
    UpdateBounds();
}

bool ScrollRect::PointerInView(const PointerEventData& _event, glm::vec2& _local) const {
    return ScreenPointToLocalPointInRectangle(*ViewRect(), _event.Position, _local);
}

// Records where pointer and content were, in the view's units. If this returns early, dragging
// stays unset and the OnDrag calls that follow do nothing.
void ScrollRect::OnBeginDrag(PointerEventData& _event) {
    if (!CanScroll()) return;
    UpdateBounds();
    if (!PointerInView(_event, pointerStart)) return;
    contentStart = Content->GetAnchoredPosition();
    velocity = glm::vec2(0.f);
    dragging = true;
}

void ScrollRect::OnDrag(PointerEventData& _event) {
    if (!dragging || !CanScroll()) return;
    glm::vec2 local;
    if (!PointerInView(_event, local)) return;
    UpdateBounds();
    // Computed from the start of the drag rather than the last event, so edge corrections do not
    // add up and the content meets the pointer again when it comes back.
    glm::vec2 position = contentStart + (local - pointerStart);
    const glm::vec2 offset = CalculateOffset(position - Content->GetAnchoredPosition());
    position += offset;
    if (MovementType == ui::MovementType::Elastic) {
        const glm::vec2 viewSize = viewBounds.Size();
        for (int a = 0; a < 2; ++a)
            if (offset[a] != 0.f) position[a] -= RubberDelta(offset[a], viewSize[a]);
    }
    SetContentPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData&) { dragging = false; }

void ScrollRect::OnDisable() {
    dragging = false;
    velocity = glm::vec2(0.f);
}

void ScrollRect::LateUpdate() {
    if (!Content.Get() || !ViewRect()) return;
    UpdateBounds();
    const float dt = static_cast<float>(engine::Engine::Current().GetClock().UnscaledDeltaTime());
    const glm::vec2 offset = CalculateOffset(glm::vec2(0.f));
    if (!dragging && dt > 0.f && (offset != glm::vec2(0.f) || velocity != glm::vec2(0.f))) {
        glm::vec2 position = Content->GetAnchoredPosition();
        for (int a = 0; a < 2; ++a) {
            if (MovementType == ui::MovementType::Elastic && offset[a] != 0.f) {
                float speed = velocity[a];
                position[a] = SmoothDamp(position[a], position[a] + offset[a], speed, Elasticity, dt);
                velocity[a] = std::abs(speed) < 1.f ? 0.f : speed;
            } else if (Inertia) {
                // Raising the rate to dt makes the slowdown independent of the frame rate: at
                // 0.135, 1000 units/s falls to about 367 after half a second, in one step or in
                // many.
                velocity[a] *= std::pow(DecelerationRate, dt);
                if (std::abs(velocity[a]) < 1.f) velocity[a] = 0.f;
                position[a] += velocity[a] * dt;
            } else {
                velocity[a] = 0.f;
            }
        }
        // The bounds still describe the content before this frame's move, so the move is passed as
        // the delta.
        if (MovementType == ui::MovementType::Clamped) position += CalculateOffset(position - Content->GetAnchoredPosition());
        SetContentPosition(position);
    }
    const glm::vec2 now = Content->GetAnchoredPosition();
    if (dragging && Inertia && dt > 0.f) {
        // The new speed is blended in by 10 * dt, a sixth at 60 frames per second, which smooths
        // jitter. Holding the pointer still fades the velocity, so a release after a pause does
        // not fling the content.
        const glm::vec2 measured = (now - previousPosition) / dt;
        velocity = glm::mix(velocity, measured, std::min(dt * 10.f, 1.f));
    }
    if (!hasPrevious || now != previousPosition || !(viewBounds == previousViewBounds) ||
        !(contentBounds == previousContentBounds)) {
        // The first pass only records a baseline. A handler that moves the content is reported
        // again next frame, because the position stored below was read before the call.
        if (hasPrevious) OnValueChanged.Invoke("ui::ScrollRect '" + GetSceneObject()->GetPath() + "' OnValueChanged", GetNormalizedPosition());
        previousPosition = now;
        previousViewBounds = viewBounds;
        previousContentBounds = contentBounds;
        hasPrevious = true;
    }
}

glm::vec2 ScrollRect::GetNormalizedPosition() {
    UpdateBounds();
    glm::vec2 result(0.f);
    for (int a = 0; a < 2; ++a) {
        const float hidden = contentBounds.Size()[a] - viewBounds.Size()[a];
        // With nothing hidden there is no range to divide by, so the answer is one end or the
        // other.
        if (hidden <= 0.f) result[a] = viewBounds.Min[a] > contentBounds.Min[a] + 0.001f ? 1.f : 0.f;
        else result[a] = (viewBounds.Min[a] - contentBounds.Min[a]) / hidden;
    }
    return result;
}

void ScrollRect::SetNormalizedPosition(const glm::vec2& _position) {
    SetAxisNormalizedPosition(_position.x, 0);
    SetAxisNormalizedPosition(_position.y, 1);
}

// Ignores the Horizontal and Vertical switches and does not limit _value to 0..1.
void ScrollRect::SetAxisNormalizedPosition(float _value, int _axis) {
    engine::RectTransform* content = Content.Get();
    if (!content || !ViewRect()) return;
    UpdateBounds();
    const float hidden = contentBounds.Size()[_axis] - viewBounds.Size()[_axis];
    // With a view of 0 to 100 and content 300 long, 200 is hidden: a value of 0.5 puts the
    // content's low edge at -100, and 1 puts it at -200, where the high edges meet.
    const float wantedMin = viewBounds.Min[_axis] - _value * hidden;
    glm::vec2 position = content->GetAnchoredPosition();
    position[_axis] += wantedMin - contentBounds.Min[_axis];
    // A difference this small counts as already there and leaves the velocity running; a real move
    // stops that axis.
    if (std::abs(position[_axis] - content->GetAnchoredPosition()[_axis]) <= 0.01f) return;
    content->SetAnchoredPosition(position);
    UpdateBounds();
    velocity[_axis] = 0.f;
}

} // namespace ui

/*
 * Turns anchors, pivot and size delta into a rectangle and a local position, and back. The stored
 * x and y are the Transform's local position; the anchored position is computed from it on each
 * read. Sizes are not cached either: GetRect asks the parent for its rectangle, and so on up until
 * a parent is no RectTransform. Layout setters go through KeepingAnchoredPositions, which reads
 * the old anchored positions, applies the change and writes them back against the new rectangles.
 */
#include "platform/engine/RectTransform.h"

#include <utility>
#include <vector>

namespace engine {

template <class F>
void RectTransform::KeepingAnchoredPositions(F&& _change) {
    // Pre-order, so each parent is placed before the children that are read against it.
    std::vector<std::pair<RectTransform*, glm::vec2>> kept;
    // Descent stops at a child that is a plain Transform: rectangles below it see a zero parent
    // rectangle, so this change can't move them.
    auto collect = [&kept](auto& _self, RectTransform& _rect) -> void {
        kept.emplace_back(&_rect, _rect.GetAnchoredPosition());
        for (Transform* child : _rect.Children())
            if (auto* rect = dynamic_cast<RectTransform*>(child)) _self(_self, *rect);
    };
    collect(collect, *this);
    _change();
    for (auto& [rect, position] : kept) rect->SetAnchoredPosition(position);
}

Rect RectTransform::GetParentRect() const {
    const auto* parent = dynamic_cast<const RectTransform*>(GetParent());
    return parent ? parent->GetRect() : Rect{};
}

// The pivot picks, on each axis, a point between the two anchors. With a parent from -100 to 100,
// anchors 0 and 1 and pivot 0.25, x is -100 + 0.25 * 200 = -50.
glm::vec2 RectTransform::AnchorReference(const Rect& _parentRect) const {
    return _parentRect.Min() + glm::mix(anchorMin, anchorMax, pivot) * _parentRect.Size();
}

Rect RectTransform::RectFor(const glm::vec2& _parentSize) const {
    const glm::vec2 size = (anchorMax - anchorMin) * _parentSize + sizeDelta;
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Rect RectTransform::GetRect() const { return RectFor(GetParentRect().Size()); }

glm::vec2 RectTransform::GetAnchoredPosition() const {
    return glm::vec2(GetLocalPosition()) - AnchorReference(GetParentRect());
}

void RectTransform::SetAnchoredPosition(const glm::vec2& _position) {
    const glm::vec2 point = AnchorReference(GetParentRect()) + _position;
    SetLocalPosition({point.x, point.y, GetLocalPosition().z});
}

glm::vec3 RectTransform::GetAnchoredPosition3D() const {
    return {GetAnchoredPosition(), GetLocalPosition().z};
}

void RectTransform::SetAnchoredPosition3D(const glm::vec3& _position) {
    const glm::vec2 point = AnchorReference(GetParentRect()) + glm::vec2(_position);
    SetLocalPosition({point.x, point.y, _position.z});
}

void RectTransform::SetAnchorMin(const glm::vec2& _anchor) {
    if (_anchor != anchorMin) KeepingAnchoredPositions([&] { anchorMin = _anchor; });
}

void RectTransform::SetAnchorMax(const glm::vec2& _anchor) {
    if (_anchor != anchorMax) KeepingAnchoredPositions([&] { anchorMax = _anchor; });
}

void RectTransform::SetPivot(const glm::vec2& _pivot) {
    if (_pivot != pivot) KeepingAnchoredPositions([&] { pivot = _pivot; });
}

void RectTransform::SetSizeDelta(const glm::vec2& _sizeDelta) {
    if (_sizeDelta != sizeDelta) KeepingAnchoredPositions([&] { sizeDelta = _sizeDelta; });
}

void RectTransform::SetLayout(const glm::vec2& _anchorMin, const glm::vec2& _anchorMax, const glm::vec2& _pivot,
                              const glm::vec2& _sizeDelta, const glm::vec2& _anchoredPosition) {
    KeepingAnchoredPositions([&] {
        anchorMin = _anchorMin;
        anchorMax = _anchorMax;
        pivot = _pivot;
        sizeDelta = _sizeDelta;
    });
    // Must come after the change, since it is read against the new anchors and pivot; it replaces
    // the old position the helper has just restored.
    SetAnchoredPosition(_anchoredPosition);
}

glm::vec2 RectTransform::GetOffsetMin() const { return GetAnchoredPosition() - sizeDelta * pivot; }

glm::vec2 RectTransform::GetOffsetMax() const { return GetAnchoredPosition() + sizeDelta * (glm::vec2(1.f) - pivot); }

// Moves the lower corner and leaves the upper one. From size delta 100, pivot 0.5 and position 0,
// an offset of -30 gives change 20, size delta 80 and position 10, so the upper offset stays 50.
void RectTransform::SetOffsetMin(const glm::vec2& _offset) {
    const glm::vec2 anchored = GetAnchoredPosition();
    const glm::vec2 change = _offset - (anchored - sizeDelta * pivot);
    SetSizeDelta(sizeDelta - change);
    SetAnchoredPosition(anchored + change * (glm::vec2(1.f) - pivot));
}

void RectTransform::SetOffsetMax(const glm::vec2& _offset) {
    const glm::vec2 anchored = GetAnchoredPosition();
    const glm::vec2 change = _offset - (anchored + sizeDelta * (glm::vec2(1.f) - pivot));
    SetSizeDelta(sizeDelta + change);
    SetAnchoredPosition(anchored + change * pivot);
}

void RectTransform::SetSizeWithCurrentAnchors(Axis _axis, float _size) {
    const int i = _axis == Axis::Horizontal ? 0 : 1;
    glm::vec2 delta = sizeDelta;
    // Subtracts the part the anchors already span: for size 150 with anchors 0.25 and 0.75 in a
    // parent of 200, the delta is 50.
    delta[i] = _size - (anchorMax[i] - anchorMin[i]) * GetParentRect().Size()[i];
    SetSizeDelta(delta);
}

std::array<glm::vec3, 4> RectTransform::GetLocalCorners() const {
    const Rect r = GetRect();
    return {glm::vec3(r.X, r.Y, 0.f), glm::vec3(r.X, r.Y + r.Height, 0.f),
            glm::vec3(r.X + r.Width, r.Y + r.Height, 0.f), glm::vec3(r.X + r.Width, r.Y, 0.f)};
}

std::array<glm::vec3, 4> RectTransform::GetWorldCorners() const {
    std::array<glm::vec3, 4> corners = GetLocalCorners();
    const glm::mat4 toWorld = GetLocalToWorldMatrix();
    for (glm::vec3& c : corners) c = glm::vec3(toWorld * glm::vec4(c, 1.f));
    return corners;
}

} // namespace engine

#pragma once
// engine::RectTransform: the transform of an interface element, a rectangle placed relative to
// its parent's rectangle by anchors. An object gets one instead of a Transform when it is
// created with TransformKind::Rect (SceneObject::Create, templates' "rectTransform" key).
//
// Layout (all in the parent's local space; a parent that is not a RectTransform counts as a
// rectangle of size 0 at its origin):
//   parentSize    = the parent's rectangle size, parentRectMin = -parentPivot * parentSize
//   size          = (anchorMax - anchorMin) * parentSize + sizeDelta
//   pivot point   = parentRectMin + lerp(anchorMin, anchorMax, pivot) * parentSize + anchoredPosition
//   local x, y    = the pivot point (local z, rotation and scale are the Transform's own)
//   rect          = (-pivot * size, size), in the element's own local space
// The local position is the stored value, so Transform code (tweens of the local position)
// moves the element and the anchored position follows from it. Every setter below keeps the
// anchored positions of the element and of its descendants: changing a rectangle's size,
// anchors or pivot moves the children that are anchored to it. Changing the parent (SetParent)
// keeps what the Transform keeps (by default the world pose); the anchored position is then
// read against the new parent. Main thread only.
#include <array>

#include <glm/glm.hpp>

#include "platform/engine/Transform.h"

namespace engine {

// A rectangle with its origin at the bottom-left corner, y up.
struct Rect {
    float X = 0.f, Y = 0.f, Width = 0.f, Height = 0.f;

    glm::vec2 Min() const { return {X, Y}; }
    glm::vec2 Max() const { return {X + Width, Y + Height}; }
    glm::vec2 Size() const { return {Width, Height}; }
    glm::vec2 Center() const { return {X + Width * 0.5f, Y + Height * 0.5f}; }
    bool Contains(const glm::vec2& _point) const {
        return _point.x >= X && _point.y >= Y && _point.x <= X + Width && _point.y <= Y + Height;
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

class RectTransform : public Transform {
public:
    enum class Axis { Horizontal, Vertical };

    glm::vec2 GetAnchorMin() const { return anchorMin; }
    void SetAnchorMin(const glm::vec2& _anchor);
    glm::vec2 GetAnchorMax() const { return anchorMax; }
    void SetAnchorMax(const glm::vec2& _anchor);
    glm::vec2 GetPivot() const { return pivot; }
    void SetPivot(const glm::vec2& _pivot);
    glm::vec2 GetSizeDelta() const { return sizeDelta; }
    void SetSizeDelta(const glm::vec2& _sizeDelta);

    glm::vec2 GetAnchoredPosition() const;
    void SetAnchoredPosition(const glm::vec2& _position);
    glm::vec3 GetAnchoredPosition3D() const;
    void SetAnchoredPosition3D(const glm::vec3& _position);

    // Corners relative to the anchors: offsetMin = anchoredPosition - sizeDelta * pivot,
    // offsetMax = anchoredPosition + sizeDelta * (1 - pivot).
    glm::vec2 GetOffsetMin() const;
    void SetOffsetMin(const glm::vec2& _offset);
    glm::vec2 GetOffsetMax() const;
    void SetOffsetMax(const glm::vec2& _offset);

    // The rectangle in its own local space (the pivot at the origin).
    Rect GetRect() const;
    glm::vec2 GetSize() const { return GetRect().Size(); }
    // Makes the size along _axis _size by changing sizeDelta (anchors stay).
    void SetSizeWithCurrentAnchors(Axis _axis, float _size);

    // Corners bottom-left, top-left, top-right, bottom-right: in local space, and in world
    // space through the local-to-world matrix.
    std::array<glm::vec3, 4> GetLocalCorners() const;
    std::array<glm::vec3, 4> GetWorldCorners() const;

    // The rectangle the anchors refer to: the parent's, or zero at the origin.
    Rect GetParentRect() const;

    // Sets all layout values at once, keeping the descendants' anchored positions.
    void SetLayout(const glm::vec2& _anchorMin, const glm::vec2& _anchorMax, const glm::vec2& _pivot,
                   const glm::vec2& _sizeDelta, const glm::vec2& _anchoredPosition);

private:
    glm::vec2 AnchorReference(const Rect& _parentRect) const;
    Rect RectFor(const glm::vec2& _parentSize) const;
    template <class F>
    void KeepingAnchoredPositions(F&& _change);

    glm::vec2 anchorMin{0.5f};
    glm::vec2 anchorMax{0.5f};
    glm::vec2 pivot{0.5f};
    glm::vec2 sizeDelta{100.f};
};

} // namespace engine

/*
 * Turns a group's settings and its children's sizes into a list of placements, then writes that
 * list to the children. Arrange gathers the inputs and picks one of the arrangers, which only
 * compute; Rebuild alone moves anything. GetPreferredSize runs the same Arrange and keeps just the
 * extent, so the size it reports is the one Rebuild would fill at the current size. Update
 * rebuilds each time it runs, so changed settings need no notification.
 */
#include "platform/ui/LayoutGroup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/engine/RectTransform.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/ContentSizeFitter.h"

namespace ui {

namespace {

// One child's result. The pointer is borrowed from the transform tree, so a placement is for use
// within the call that arranged it.
struct Placement {
    engine::RectTransform* Child;
    glm::vec2 Position;  // top-left corner, from the group's top-left, y downwards
    glm::vec2 Size;
};

struct Arrangement {
    std::vector<Placement> Placements;
    glm::vec2 Extent{0.f};  // the children's bounding size, padding excluded
};

struct Inputs {
    std::vector<engine::RectTransform*> Children;
    glm::vec2 Inner;  // the inside of the padding
    glm::vec2 Spacing;
    glm::vec2 ChildSize;
};

// Zero and negative sizes both count as not set.
float Pick(float _wanted, float _fallback) { return _wanted > 0.f ? _wanted : _fallback; }

// A column (_axis 1) or a row (_axis 0): along the axis each child keeps its own size unless
// ChildSize sets it; across it takes ChildSize or the inner size.
Arrangement Line(const Inputs& _in, int _axis) {
    const int across = 1 - _axis;
    Arrangement out;
    float at = 0.f;
    for (engine::RectTransform* child : _in.Children) {
        glm::vec2 size, position(0.f);
        size[_axis] = Pick(_in.ChildSize[_axis], child->GetSize()[_axis]);
        size[across] = Pick(_in.ChildSize[across], _in.Inner[across]);
        // Spacing goes before every child but the first, so none trails the last: heights 30 and
        // 50 with spacing 10 lie at 0 and 40, and the extent is 90.
        if (!out.Placements.empty()) at += _in.Spacing[_axis];
        position[_axis] = at;
        out.Placements.push_back({child, position, size});
        at += size[_axis];
        out.Extent[across] = std::max(out.Extent[across], size[across]);
    }
    out.Extent[_axis] = at;
    return out;
}

Arrangement Vertical(const Inputs& _in) { return Line(_in, 1); }
Arrangement Horizontal(const Inputs& _in) { return Line(_in, 0); }

Arrangement Grid(const Inputs& _in) {
    Arrangement out;
    if (_in.Children.empty()) return out;
    // The first child's size fills in for a side that ChildSize leaves open, so one cell size
    // holds for the whole grid.
    const glm::vec2 first = _in.Children.front()->GetSize();
    const glm::vec2 cell{Pick(_in.ChildSize.x, first.x), Pick(_in.ChildSize.y, first.y)};
    const float stride = cell.x + _in.Spacing.x;
    // A row of n cells has n - 1 gaps, hence the one spacing added to the inner width: 320 wide
    // with cells of 100 and spacing 10 gives 330 / 110 = 3 columns. A stride of zero or less
    // cannot divide the width and means one column.
    const int columns = stride > 0.f ? std::max(1, static_cast<int>(std::floor((_in.Inner.x + _in.Spacing.x) / stride))) : 1;
    for (size_t i = 0; i < _in.Children.size(); ++i) {
        const int column = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
        const glm::vec2 at{column * (cell.x + _in.Spacing.x), row * (cell.y + _in.Spacing.y)};
        out.Placements.push_back({_in.Children[i], at, cell});
        out.Extent = glm::max(out.Extent, at + cell);
    }
    return out;
}

using Arranger = Arrangement (*)(const Inputs&);
constexpr std::array<Arranger, 3> kArrangers = {Vertical, Horizontal, Grid};  // by LayoutDirection

Arrangement Arrange(const LayoutGroup& _group, engine::RectTransform& _rect) {
    Inputs in;
    for (size_t i = 0; i < _rect.GetChildCount(); ++i) {
        auto* child = dynamic_cast<engine::RectTransform*>(_rect.GetChild(i));
        if (child && child->GetSceneObject()->IsActiveSelf()) in.Children.push_back(child);
    }
    const glm::vec4 pad = _group.Padding;
    // Padding larger than the rectangle leaves an inner size of 0, not a negative one.
    in.Inner = glm::max(_rect.GetSize() - glm::vec2(pad.x + pad.z, pad.y + pad.w), glm::vec2(0.f));
    in.Spacing = _group.Spacing;
    in.ChildSize = _group.ChildSize;
    const auto index = static_cast<size_t>(_group.Direction);
    // A Direction outside the table places nothing instead of reading past its end.
    return index < kArrangers.size() ? kArrangers[index](in) : Arrangement{};
}

} // namespace

void LayoutGroup::DescribeType(engine::TypeBuilder<LayoutGroup>& _type) {
    _type.Field("Direction", &LayoutGroup::Direction)
        .Field("Padding", &LayoutGroup::Padding)
        .Field("Spacing", &LayoutGroup::Spacing)
        .Field("ChildSize", &LayoutGroup::ChildSize)
        .Method("Rebuild", &LayoutGroup::Rebuild);
}

engine::RectTransform* LayoutGroup::Rect() const { return dynamic_cast<engine::RectTransform*>(GetTransform()); }

glm::vec2 LayoutGroup::GetPreferredSize() const {
    engine::RectTransform* rect = Rect();
    if (!rect) return glm::vec2(0.f);
    return Arrange(*this, *rect).Extent + glm::vec2(Padding.x + Padding.z, Padding.y + Padding.w);
}

void LayoutGroup::Update() { Rebuild(); }

void LayoutGroup::Rebuild() {
    // Fitting comes first because Arrange reads the rectangle's size.
    if (auto* fitter = GetComponent<ContentSizeFitter>(); fitter && fitter->IsEnabled()) fitter->Fit();
    engine::RectTransform* rect = Rect();
    if (!rect) return;
    // Placements count y downwards, anchored positions upwards, so y is negated: with left padding
    // 8 and top padding 12, a placement at (0, 40) becomes (8, -52).
    const glm::vec2 topLeft{Padding.x, -Padding.w};
    for (const Placement& p : Arrange(*this, *rect).Placements) {
        engine::RectTransform& child = *p.Child;
        // Only changed values are set: the setters re-lay out the child's own descendants.
        const glm::vec2 corner{0.f, 1.f};
        if (child.GetAnchorMin() != corner) child.SetAnchorMin(corner);
        if (child.GetAnchorMax() != corner) child.SetAnchorMax(corner);
        if (child.GetPivot() != corner) child.SetPivot(corner);
        if (child.GetSizeDelta() != p.Size) child.SetSizeDelta(p.Size);
        const glm::vec2 position = topLeft + glm::vec2(p.Position.x, -p.Position.y);
        if (child.GetAnchoredPosition() != position) child.SetAnchoredPosition(position);
    }
}

} // namespace ui

#pragma once
// ui::LayoutGroup: places the active direct children of its rectangle one after another,
// from the top-left corner inside Padding (x left, y bottom, z right, w top):
//   Vertical   top to bottom; width ChildSize.x, or the inner width when it is 0;
//              height ChildSize.y, or the child's own when it is 0.
//   Horizontal left to right; height ChildSize.y, or the inner height when it is 0;
//              width ChildSize.x, or the child's own when it is 0.
//   Grid       rows of as many cells as fit the inner width (at least one), left to right
//              then top to bottom; a cell is ChildSize (a 0 side: the child's own).
// Spacing.x lies between columns, Spacing.y between rows. A placed child gets anchors and
// pivot at its top-left corner, so its anchored position is (x, -y) from the group's inside
// corner. The group lays out in Update (after a ContentSizeFitter on the same object), and
// on Rebuild(). Main thread.
#include <glm/glm.hpp>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"

namespace engine {
class RectTransform;
}

namespace ui {

enum class LayoutDirection { Vertical = 0, Horizontal = 1, Grid = 2 };

class LayoutGroup : public engine::Behaviour {
    TESSEL_COMPONENT(LayoutGroup)
public:
    LayoutDirection Direction = LayoutDirection::Vertical;
    glm::vec4 Padding{0.f};  // left, bottom, right, top
    glm::vec2 Spacing{0.f};
    glm::vec2 ChildSize{0.f};

    // Places the children now (and fits the object first when it has a ContentSizeFitter).
    void Rebuild();
    // Padding plus the children's extent as the group places them at its current size.
    glm::vec2 GetPreferredSize() const;

    void Update() override;

private:
    engine::RectTransform* Rect() const;
};

} // namespace ui

/*
 * Copies the preferred size of the layout group on the same object to its rectangle, on each
 * Update or direct Fit call.
 */
#include "platform/ui/ContentSizeFitter.h"

#include "platform/engine/RectTransform.h"
#include "platform/ui/LayoutGroup.h"

namespace ui {

void ContentSizeFitter::DescribeType(engine::TypeBuilder<ContentSizeFitter>& _type) {
    _type.Field("HorizontalFit", &ContentSizeFitter::HorizontalFit).Field("VerticalFit", &ContentSizeFitter::VerticalFit);
}

void ContentSizeFitter::Fit() {
    auto* rect = dynamic_cast<engine::RectTransform*>(GetTransform());
    auto* group = GetComponent<LayoutGroup>();
    if (!rect || !group) return;
    // Read once, before either axis is written: a preferred height that depended on the new width
    // would be picked up only by the next Fit.
    const glm::vec2 wanted = group->GetPreferredSize();
    using Axis = engine::RectTransform::Axis;
    if (HorizontalFit == FitMode::PreferredSize && rect->GetSize().x != wanted.x) rect->SetSizeWithCurrentAnchors(Axis::Horizontal, wanted.x);
    if (VerticalFit == FitMode::PreferredSize && rect->GetSize().y != wanted.y) rect->SetSizeWithCurrentAnchors(Axis::Vertical, wanted.y);
}

} // namespace ui

/*
 * Registers the group and mask types and decides whether an element may take input, by walking
 * from its transform up to the root.
 */
#include "platform/ui/CanvasGroup.h"

#include "platform/engine/SceneObject.h"

namespace ui {

void CanvasGroup::DescribeType(engine::TypeBuilder<CanvasGroup>& _type) {
    _type.Field("Alpha", &CanvasGroup::Alpha)
        .Field("Interactable", &CanvasGroup::Interactable)
        .Field("BlocksRaycasts", &CanvasGroup::BlocksRaycasts)
        .Field("IgnoreParentGroups", &CanvasGroup::IgnoreParentGroups);
}

bool CanvasGroup::AllowsInteraction(const engine::Transform& _transform) {
    for (const engine::Transform* t = &_transform; t; t = t->GetParent())
        for (CanvasGroup* group : t->GetSceneObject()->GetComponents<CanvasGroup>()) {
            if (!group->IsEnabled()) continue;
            // Tested before IgnoreParentGroups, so a group that shuts out its parents still
            // applies its own refusal. With both flags true, the walk ends here and groups further
            // up are not consulted.
            if (!group->Interactable) return false;
            if (group->IgnoreParentGroups) return true;
        }
    return true;
}

void RectMask::DescribeType(engine::TypeBuilder<RectMask>&) {}

void RectMask2D::DescribeType(engine::TypeBuilder<RectMask2D>& _type) { _type.Base<RectMask>(); }

} // namespace ui

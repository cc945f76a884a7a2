/*
 * Gives pages their shared show, hide and destroy steps around the virtual SwitchRoute. OnEnable
 * captures the page object in self, which Show and DestroySelf then work on.
 */
#include "ui_framework/Common/UIBaseController.h"

#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Scene.h"

namespace Kiln_UIFramework::Runtime::Common {

void UIBaseController::DescribeType(engine::TypeBuilder<UIBaseController>& _type) {
    _type.Field("CanvasGroup", &UIBaseController::CanvasGroup)
        .Field("FadeDuration", &UIBaseController::FadeDuration)
        .Field("AnimateDuration", &UIBaseController::AnimateDuration);
}

// An override that skips this leaves self unset, so Show would not activate the object and
// DestroySelf would do nothing.
void UIBaseController::OnEnable() {
    if (CanvasGroup.IsNull()) CanvasGroup = GetComponent<ui::CanvasGroup>();
    self = GetSceneObject();
}

void UIBaseController::Refresh(const std::vector<std::any>& _args) { (void)_args; }

void UIBaseController::SwitchRoute(bool _isOut) { (void)_isOut; }

void UIBaseController::Show() {
    // Activation comes before the enter transition, so SwitchRoute(false) runs on an active
    // object.
    if (engine::SceneObject* object = self.Get()) object->SetActive(true);
    SwitchRoute(false);
}

void UIBaseController::Hide() { SwitchRoute(true); }

void UIBaseController::DestroySelf() {
    engine::SceneObject* object = self.Get();
    if (!object) return;
    // A page the catalog instantiated goes back through it, so its hold on the template goes too.
    if (!catalog::CatalogSystem::Current().ReleaseInstance(object)) engine::Destroy(object);
}

} // namespace Kiln_UIFramework::Runtime::Common

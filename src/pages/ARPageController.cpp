#include "pages/ARPageController.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "runtime/ARAlgorithmEntry.h"
#include "ui_framework/Common/UILayerId.h"
#include "pages/Helper.h"
#include "ui_framework/Managements/UILayerManager.h"

namespace Kiln_UIFramework::Runtime::Common {

void ARPageController::DescribeType(engine::TypeBuilder<ARPageController>& _type) { _type.Base<UIBaseController>(); }

Managements::UILayerManager& ARPageController::Pages() {
    return UI::RuntimeUI::Helper::Pages(pages);
}

void ARPageController::Awake() {
    SetPresenter(GetComponent<ARPagePresenter>());
    // The sibling drawn before the page is drawn above it from now on.
    engine::Transform* transform = GetTransform();
    if (transform->GetSiblingIndex() > 0) transform->SetSiblingIndex(transform->GetSiblingIndex() - 1);
}

void ARPageController::SetPresenter(ARPagePresenter* _presenter) {
    presenter = _presenter;
    if (_presenter) _presenter->RegisterIController(this);
}

void ARPageController::OnUserInput(const std::string& _command, const std::vector<std::any>&) {
    if (_command != "Back") return;
    Pages().SwitchRoute(UILayerId::HomePage);
    if (auto* entry = engine::SceneObject::FindObjectOfType<TesselModule::Runtime::Cores::ARAlgorithmEntry>())
        entry->ReleaseARExperienceMemory();
}

void ARPageController::SwitchRoute(bool _isOut) {
    if (_isOut && self) self->SetActive(false);
}

void ARPageController::OnOnFocusPlacementEventHandle(const void*, const FocusMessage& _msg) {
    const auto focus = _msg.find("Focus");
    if (focus == _msg.end()) return;
    const auto state = focus->second.find("FocusState");
    if (state == focus->second.end() || !presenter || !presenter->PlaceBtn) return;
    presenter->PlaceBtn->SetActive(state->second != "Finding");
}

} // namespace Kiln_UIFramework::Runtime::Common

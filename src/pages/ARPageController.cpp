#include "pages/ARPageController.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "runtime/ARAlgorithmEntry.h"
#include "tracking/ARAlgorithmFactory.h"
#include "ui_framework/Common/UILayerId.h"
#include "pages/Helper.h"
#include "ui_framework/Managements/UILayerManager.h"

namespace Kiln_UIFramework::Runtime::Common {

namespace {
using Factory = TesselModule::Runtime::Cores::ARAlgorithm::ARAlgorithmFactory;
namespace Interactions = TesselModule::Runtime::Cores::Interactions;
} // namespace

void ARPageController::DescribeType(engine::TypeBuilder<ARPageController>& _type) { _type.Base<UIBaseController>(); }

Managements::UILayerManager& ARPageController::Pages() {
    return UI::RuntimeUI::Helper::Pages(pages);
}

void ARPageController::Awake() {
    SetPresenter(GetComponent<ARPagePresenter>());
    // The sibling drawn before the page is drawn above it from now on.
    engine::Transform* transform = GetTransform();
    if (transform->GetSiblingIndex() > 0) transform->SetSiblingIndex(transform->GetSiblingIndex() - 1);
    // For the page's lifetime: every experience's placement reports through the factory.
    Factory::GetAlgorithmFactory().OnFocusPlacementEvent.Add(this, &ARPageController::OnOnFocusPlacementEventHandle);
}

void ARPageController::Update() {
    if (!presenter || !presenter->PlaceBtn || !presenter->PlaceBtn->IsActiveSelf()) return;
    auto* focus = dynamic_cast<Interactions::FocusPlacement*>(Factory::GetAlgorithmFactory().GetPlacement());
    if (!focus || !focus->IsSearching()) ShowPlaceButton(false);
}

void ARPageController::OnDestroy() {
    Factory::GetAlgorithmFactory().OnFocusPlacementEvent.Remove(this, &ARPageController::OnOnFocusPlacementEventHandle);
}

void ARPageController::SetPresenter(ARPagePresenter* _presenter) {
    presenter = _presenter;
    if (_presenter) _presenter->RegisterIController(this);
}

void ARPageController::OnUserInput(const std::string& _command, const std::vector<std::any>&) {
    if (_command == "Place") {
        Place();
        return;
    }
    if (_command != "Back") return;
    Pages().SwitchRoute(UILayerId::HomePage);
    if (auto* entry = engine::SceneObject::FindObjectOfType<TesselModule::Runtime::Cores::ARAlgorithmEntry>())
        entry->ReleaseARExperienceMemory();
}

void ARPageController::SwitchRoute(bool _isOut) {
    if (!_isOut) return;
    // The next experience may have no placement at all: its page must not offer the last one's.
    ShowPlaceButton(false);
    if (self) self->SetActive(false);
}

// At the reticle's last hit, through the current placement; a placement that then stops
// searching has placed the content, and the button has nothing more to do.
void ARPageController::Place() {
    auto* focus = dynamic_cast<Interactions::FocusPlacement*>(Factory::GetAlgorithmFactory().GetPlacement());
    if (!focus) return;
    focus->InstanceToPlace(focus->GetHitPosition(), focus->GetHitRotation());
    if (!focus->IsSearching()) ShowPlaceButton(false);
}

void ARPageController::ShowPlaceButton(bool _shown) {
    if (presenter && presenter->PlaceBtn) presenter->PlaceBtn->SetActive(_shown);
}

void ARPageController::OnOnFocusPlacementEventHandle(const void*, const FocusMessage& _msg) {
    const auto focus = _msg.find("Focus");
    if (focus == _msg.end()) return;
    const auto state = focus->second.find("FocusState");
    if (state == focus->second.end()) return;
    ShowPlaceButton(state->second != "Finding");
}

} // namespace Kiln_UIFramework::Runtime::Common

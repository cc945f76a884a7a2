/*
 * Ties the loading bar and the failure listener to the time the page is active, and turns the
 * page's two commands into calls on the experience entry. Enabling looks for the entry, listens
 * for its failures and starts the bar; disabling undoes this. A failure leaves its address and
 * name in the presenter, where a later "Retry" reads them. SwitchRoute(false) only adds the tips
 * notice, while SwitchRoute(true) destroys the page.
 */
#include "pages/LoadingPageController.h"

#include "platform/engine/Scene.h"
#include "platform/engine/Template.h"
#include "platform/tween/UiTweens.h"
#include "platform/ui/Canvas.h"
#include "ui_framework/Common/UILayerId.h"
#include "pages/Helper.h"
#include "ui_framework/Managements/UILayerManager.h"

namespace UI::RuntimeUI {

using Kiln_UIFramework::Runtime::Common::UILayerId;

void LoadingPageController::DescribeType(engine::TypeBuilder<LoadingPageController>& _type) { _type.Base<UIBaseController>(); }

Kiln_UIFramework::Runtime::Managements::UILayerManager& LoadingPageController::Pages() {
    return UI::RuntimeUI::Helper::Pages(pages);
}

void LoadingPageController::Awake() { SetPresenter(GetComponent<LoadingPagePresenter>()); }

void LoadingPageController::SetPresenter(LoadingPagePresenter* _presenter) {
    presenter = _presenter;
    if (_presenter) _presenter->RegisterIController(this);
}

void LoadingPageController::OnEnable() {
    UIBaseController::OnEnable();
    if (!presenter) return;
    presenter->FindEntry();
    if (presenter->ArAlgorithmEntry) {
        // The entry is kept apart from the presenter's reference, so that OnDisable removes the
        // listener from the very object it was added to, even when the presenter is gone.
        subscribed = presenter->ArAlgorithmEntry;
        subscribed->OnLoadARExperienceFailed.Add(this, &LoadingPageController::OnOnLoadArExperienceFailed);
    }
    OnLoadingArExperience();
}

void LoadingPageController::OnDisable() {
    if (subscribed) subscribed->OnLoadARExperienceFailed.Remove(this, &LoadingPageController::OnOnLoadArExperienceFailed);
    subscribed = nullptr;
    if (!presenter) return;
    // The tween stops before the fill is reset; otherwise it could write its own value over the 0,
    // and the next showing would not start from an empty bar.
    presenter->LoadingTween.Kill(true);
    if (presenter->LoadingBar) presenter->LoadingBar->SetFillAmount(0.f);
}

void LoadingPageController::OnLoadingArExperience() {
    if (!presenter || !presenter->LoadingBar) return;
    // A loop that is still running is stopped first, so that two tweens do not drive the same bar.
    presenter->LoadingTween.Kill();
    presenter->LoadingTween = tween::Fill(*presenter->LoadingBar, 1.f, 1.0).SetEase(tween::Ease::Linear).SetLoops(-1);
}

void LoadingPageController::SwitchRoute(bool _isOut) {
    if (_isOut) {
        DestroySelf();
        return;
    }
    if (!presenter || !presenter->tipsToast) return;
    auto* canvas = engine::SceneObject::FindObjectOfType<ui::Canvas>();
    if (!canvas) return;
    engine::SceneObject* notice = engine::Clone(*presenter->tipsToast, canvas->GetTransform());
    notice->SetActive(true);
    tipToastGo = notice;
    rectTrans = dynamic_cast<engine::RectTransform*>(notice->GetTransform());
    engine::Transform* transform = notice->GetTransform();
    // As the last sibling the notice is drawn over the canvas's other children. Scale and depth
    // are set again because moving under a new parent can alter them.
    transform->SetAsLastSibling();
    transform->SetLocalScale({1.f, 1.f, 1.f});
    glm::vec3 position = transform->GetLocalPosition();
    transform->SetLocalPosition({position.x, position.y, 0.f});
    // The page does not take the notice back; it goes by itself.
    engine::Destroy(notice, TipsSeconds);
}

void LoadingPageController::OnOnLoadArExperienceFailed(std::optional<std::string> _url, std::optional<std::string> _projectName) {
    if (!presenter) return;
    if (presenter->RetryButton) presenter->RetryButton->SetActive(true);
    presenter->experienceURL = _url.value_or("");
    presenter->projectName = _projectName.value_or("");
}

void LoadingPageController::OnUserInput(const std::string& _command, const std::vector<std::any>&) {
    if (!presenter) return;
    if (_command == "Retry") {
        // Hidden first: an entry that fails at once (no address) reports during the call.
        if (presenter->RetryButton) presenter->RetryButton->SetActive(false);
        if (presenter->ArAlgorithmEntry) presenter->ArAlgorithmEntry->DownloadARExperience(presenter->experienceURL, presenter->projectName);
    } else if (_command == "Back") {
        // Copied to a local first: removing the page leads to SwitchRoute(true), which destroys
        // it, and the entry must still be reachable afterwards to be aborted and released.
        engine::Ref<TesselModule::Runtime::Cores::ARAlgorithmEntry> entry = presenter->ArAlgorithmEntry;
        Pages().RemovePage();
        Pages().SwitchRoute(UILayerId::HomePage);
        if (entry) {
            entry->AbortRequest();
            entry->ReleaseARExperienceMemory();
        }
    }
}

} // namespace UI::RuntimeUI

#pragma once
// LoadingPageController: the page shown while an experience downloads and opens
// ("LoadingPage"). While active the bar fills in a loop of one second; each showing makes a
// tips notice above everything that removes itself after TipsSeconds. A failed load shows
// "Retry" (asks the entry again for the same content); "Back" gives up: the page goes, the
// home page comes back and the entry stops listening and releases what it loaded. The page
// destroys itself when it leaves, so both ways out go through UILayerManager::RemovePage.
// Main thread.
#include <any>
#include <optional>
#include <string>
#include <vector>

#include "pages/LoadingPagePresenter.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Ref.h"
#include "ui_framework/Common/IController.h"
#include "ui_framework/Common/UIBaseController.h"

namespace Kiln_UIFramework::Runtime::Managements {
class UILayerManager;
}

namespace UI::RuntimeUI {

class LoadingPageController : public Kiln_UIFramework::Runtime::Common::UIBaseController,
                              public Kiln_UIFramework::Runtime::Common::IController {
    TESSEL_COMPONENT(LoadingPageController)
public:
    static constexpr double TipsSeconds = 3.0;

    engine::Ref<LoadingPagePresenter> presenter;
    engine::Ref<engine::SceneObject> tipToastGo;
    engine::Ref<engine::RectTransform> rectTrans;
    // The manager the page navigates with; the app's single one unless a test sets another.
    Kiln_UIFramework::Runtime::Managements::UILayerManager* pages = nullptr;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void SetPresenter(LoadingPagePresenter* _presenter);
    void OnUserInput(const std::string& _command, const std::vector<std::any>& _args) override;
    void SwitchRoute(bool _isOut) override;
    void OnLoadingArExperience();
    void OnOnLoadArExperienceFailed(std::optional<std::string> _url, std::optional<std::string> _projectName);

private:
    Kiln_UIFramework::Runtime::Managements::UILayerManager& Pages();
    engine::Ref<TesselModule::Runtime::Cores::ARAlgorithmEntry> subscribed;
};

} // namespace UI::RuntimeUI

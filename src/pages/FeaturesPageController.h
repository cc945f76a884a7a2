#pragma once
// FeaturesPageController: the first-launch introduction ("FeaturesPage"). Coming to the front
// it shows the introduction pictures from the atlas of the stored language ("zh-cn": the CN
// set) and lays the pager out; the privacy agreement and the start button show from the
// second page on, and the button works only while the agreement is on. "StartAR" completes
// the first launch ("FirstLaunched" = "true") and replaces the page by the home page, which
// destroys it. Main thread.
#include <any>
#include <memory>
#include <string>
#include <vector>

#include "pages/FeaturesPagePresenter.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Task.h"
#include "ui_framework/Common/IController.h"
#include "ui_framework/Common/UIBaseController.h"

namespace Kiln_UIFramework::Runtime::Managements {
class UILayerManager;
}
namespace TesselModule::Runtime::Cores::Common {
class BuiltInBrowser;
}

namespace Kiln_UIFramework::Runtime::Common {

class FeaturesPageController : public UIBaseController, public IController {
    TESSEL_COMPONENT(FeaturesPageController)
public:
    FeaturesPageController();
    ~FeaturesPageController() override;

    engine::Ref<FeaturesPagePresenter> presenter;
    // The manager the page navigates with; the app's single one unless a test sets another.
    Managements::UILayerManager* pages = nullptr;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void SetPresenter(FeaturesPagePresenter* _presenter);
    void OnUserInput(const std::string& _command, const std::vector<std::any>& _args) override;
    void SwitchRoute(bool _isOut) override;
    void AgreedPrivacy(bool _state);
    void Slided(int _index);

    // The last coming to the front: done once the pictures are set and the pager laid out.
    const engine::Task<>& GetShowing() const { return showing; }

private:
    Managements::UILayerManager& Pages();
    engine::Task<> ShowPictures();
    engine::Task<> StartAR();

    engine::Task<> showing;
    std::unique_ptr<TesselModule::Runtime::Cores::Common::BuiltInBrowser> privacyBrowser;
};

} // namespace Kiln_UIFramework::Runtime::Common

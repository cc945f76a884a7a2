#pragma once
// ARPageController: the thin page over a running experience ("ARPage"). "Back" returns to the
// home page and releases the experience; the placement button follows the state messages
// {"Focus": {"FocusState": "Found" | "Finding"}} of the factory's focus placement, and "Place"
// puts the content at the reticle's last hit. The page stays registered after its first use
// and is deactivated when it leaves. Main thread.
#include <any>
#include <string>
#include <vector>

#include "pages/ARPagePresenter.h"
#include "tracking/FocusPlacement.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "ui_framework/Common/IController.h"
#include "ui_framework/Common/UIBaseController.h"

namespace Kiln_UIFramework::Runtime::Managements {
class UILayerManager;
}

namespace Kiln_UIFramework::Runtime::Common {

class ARPageController : public UIBaseController, public IController {
    TESSEL_COMPONENT(ARPageController)
public:
    using FocusMessage = TesselModule::Runtime::Cores::Interactions::FocusMessage;

    engine::Ref<ARPagePresenter> presenter;
    // The manager the page navigates with; the app's single one unless a test sets another.
    Managements::UILayerManager* pages = nullptr;

    void Awake() override;
    // Hides the placement button once the current placement no longer searches (placed by
    // the button, by the experience's script, or gone): it would offer nothing.
    void Update() override;
    void OnDestroy() override;
    void SetPresenter(ARPagePresenter* _presenter);
    void OnUserInput(const std::string& _command, const std::vector<std::any>& _args) override;
    void SwitchRoute(bool _isOut) override;
    void OnOnFocusPlacementEventHandle(const void* _sender, const FocusMessage& _msg);

private:
    Managements::UILayerManager& Pages();
    void Place();
    void ShowPlaceButton(bool _shown);
};

} // namespace Kiln_UIFramework::Runtime::Common

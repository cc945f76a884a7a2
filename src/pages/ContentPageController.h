#pragma once
// ContentPageController: the experience catalog. Each time it comes to the front it asks for
// the banners (recommended items, category AR_square) and then the experience list, and adds
// only what is not on the page yet (banners by item id, entries by project id), also when two
// replies overlap. A language change empties the page and loads it again. A list entry or an
// "operate" banner pushes the detail page and hands it the operation id; an "h5" banner
// opens the embedded browser. Main thread; the awaits continue on it.
#include <any>
#include <memory>
#include <string>
#include <vector>

#include "pages/ContentPagePresenter.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Task.h"
#include "platform/tween/TweenHandle.h"
#include "server/Analysis/ButtonEventAnalysis.h"
#include "server/ClientRequest/GeneralServerRequest.h"
#include "server/ClientRequest/GetRecommendOrSquareData.h"
#include "server/ClientRequest/RequestState.h"
#include "services/BuiltInBrowser.h"
#include "ui_framework/Common/IController.h"
#include "ui_framework/Common/UIBaseController.h"

namespace UI::RuntimeUI {

class ContentPageController : public ::Kiln_UIFramework::Runtime::Common::UIBaseController,
                              public ::Kiln_UIFramework::Runtime::Common::IController {
    TESSEL_COMPONENT(ContentPageController)
public:
    static constexpr const char* BannerTemplate = "Banner-BG";
    static constexpr const char* DotTemplate = "Dot";
    static constexpr const char* ElementTemplate = "Element-BG";

    engine::Ref<ContentPagePresenter> presenter;
    std::unique_ptr<Networking::Runtime::Analysis::ButtonEventAnalysis> buttonEventAnalysis;

    void SetPresenter(ContentPagePresenter* _p);
    void OnUserInput(const std::string& _command, const std::vector<std::any>& _args) override;
    void SwitchRoute(bool _isOut) override;
    void RequestData();
    engine::Task<> DisplayBanner(Data::AdData _adData);
    void RequestProjectListData();
    engine::Task<> DisplayARExperiences(std::string _dataText);
    void FailedCallback(const std::string& _arg1, Networking::Runtime::ClientRequest::RequestState _arg2);
    void CleanUpUIDataAndElements();

    void Start() override;
    void OnDestroy() override;

private:
    void OnDotSlided(int _index);
    void OnBannerClicked(const Data::ListItem& _item);
    void OnEntryClicked(const ::Kiln_UIFramework::Runtime::Common::Data::Element& _element);
    engine::Task<> OpenDetail(std::any _operationId);

    std::unique_ptr<Networking::Runtime::ClientRequest::GetRecommendOrSquareData> bannerRequest;
    std::unique_ptr<Networking::Runtime::ClientRequest::GeneralServerRequest> listRequest;
    std::unique_ptr<TesselModule::Runtime::Cores::Common::BuiltInBrowser> browser;
    // Watched by completions and awaits: cleared when the page is destroyed, and replaced
    // when it is emptied, so that work for the old catalog stops.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    tween::TweenHandle slideOut;  // the slide-out whose end deactivates the page
};

} // namespace UI::RuntimeUI

/*
 * Registers the home page's interface elements with the engine's type description, on top of what
 * PagePresenter registers, so that the page template can fill them in by name.
 */
#include "pages/HomePagePresenter.h"

namespace UI::RuntimeUI {

void HomePagePresenter::DescribeType(engine::TypeBuilder<HomePagePresenter>& _type) {
    // Each string is the key under which a template value finds its member, so a key must change
    // together with the template. The runtime members, such as SignIn, RecommendData and
    // AlgorithmEntry, are not registered; the controller sets those while the page runs.
    _type.Base<PagePresenter>()
        .Field("RecommendWindow", &HomePagePresenter::RecommendWindow)
        .Field("ARExperiencesWindow", &HomePagePresenter::ARExperiencesWindow)
        .Field("RecommendTitleText", &HomePagePresenter::RecommendTitleText)
        .Field("RecommendBackground", &HomePagePresenter::RecommendBackground)
        .Field("AttentionWindow", &HomePagePresenter::AttentionWindow)
        .Field("NewTag", &HomePagePresenter::NewTag)
        .Field("Elements", &HomePagePresenter::Elements)
        .Field("ScanEffect", &HomePagePresenter::ScanEffect)
        .Field("ErrorPage", &HomePagePresenter::ErrorPage)
        .Field("ErrorHintText", &HomePagePresenter::ErrorHintText)
        .Field("ErrorBtnText", &HomePagePresenter::ErrorBtnText)
        .Field("WebCamAuthorization", &HomePagePresenter::WebCamAuthorization)
        .Field("NetworkingNotReachableToast", &HomePagePresenter::NetworkingNotReachableToast)
        .Field("UnSupportDeviceWindow", &HomePagePresenter::UnSupportDeviceWindow)
        .Field("AndroidButton", &HomePagePresenter::AndroidButton)
        .Field("InfoView", &HomePagePresenter::InfoView)
        .Field("LoadingView", &HomePagePresenter::LoadingView);
}

} // namespace UI::RuntimeUI

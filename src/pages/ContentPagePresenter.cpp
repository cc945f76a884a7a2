/*
 * Registers the catalog page's template references and the two dot colours by name, after those of
 * the base. SquareData and the containers ContentList, Banners and Dots are not registered; the
 * controller fills the containers at run time with the objects it makes.
 */
#include "pages/ContentPagePresenter.h"

namespace UI::RuntimeUI {

void ContentPagePresenter::DescribeType(engine::TypeBuilder<ContentPagePresenter>& _type) {
    _type.Base<PagePresenter>()
        .Field("BannerRoot", &ContentPagePresenter::BannerRoot)
        .Field("DotRoot", &ContentPagePresenter::DotRoot)
        .Field("ContentRoot", &ContentPagePresenter::ContentRoot)
        .Field("Blocker", &ContentPagePresenter::Blocker)
        .Field("ActivateColor", &ContentPagePresenter::ActivateColor)
        .Field("DeactivateColor", &ContentPagePresenter::DeactivateColor)
        .Field("ErrorPage", &ContentPagePresenter::ErrorPage)
        .Field("ErrorHintText", &ContentPagePresenter::ErrorHintText)
        .Field("ErrorBtnText", &ContentPagePresenter::ErrorBtnText)
        .Field("ErrorBtn", &ContentPagePresenter::ErrorBtn)
        .Field("NetworkingNotReachableToast", &ContentPagePresenter::NetworkingNotReachableToast);
}

} // namespace UI::RuntimeUI

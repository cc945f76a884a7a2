/*
 * Publishes the detail page's element fields by name, so that a template can fill them, and
 * attaches the marker strip's pager when a controller registers.
 */
#include "pages/DetailPagePresenter.h"

namespace UI::RuntimeUI {

// The strings are the keys the fields are found by, odd spellings included. Fields missing here,
// such as GUIDViewer and MarkerList, are set by code.
void DetailPagePresenter::DescribeType(engine::TypeBuilder<DetailPagePresenter>& _type) {
    _type.Base<PagePresenter>()
        .Field("TextGroup", &DetailPagePresenter::TextGroup)
        .Field("Blocker", &DetailPagePresenter::Blocker)
        .Field("TitleText", &DetailPagePresenter::TitleText)
        .Field("DescriptText", &DetailPagePresenter::DescriptText)
        .Field("BundleSizeText", &DetailPagePresenter::BundleSizeText)
        .Field("ViewText", &DetailPagePresenter::ViewText)
        .Field("Buttons", &DetailPagePresenter::Buttons)
        .Field("DetailListRoot", &DetailPagePresenter::DetailListRoot)
        .Field("MarkerListRoot", &DetailPagePresenter::MarkerListRoot)
        .Field("LeftArrowBanner", &DetailPagePresenter::LeftArrowBanner)
        .Field("RightArrowBanner", &DetailPagePresenter::RightArrowBanner)
        .Field("LeftArrowMarker", &DetailPagePresenter::LeftArrowMarker)
        .Field("RightArrowMaker", &DetailPagePresenter::RightArrowMaker)
        .Field("SavedMarkerToast", &DetailPagePresenter::SavedMarkerToast)
        .Field("ErrorPage", &DetailPagePresenter::ErrorPage);
}

void DetailPagePresenter::RegisterIController(::Kiln_UIFramework::Runtime::Common::IController* _controller) {
    PagePresenter::RegisterIController(_controller);
    // The IsNull test keeps a repeated registration from adding a second pager. MarkerListRoot
    // must be filled by then; otherwise no pager is made and DownloadMarker uses index 0.
    if (engine::RectTransform* root = MarkerListRoot.Get(); root && GUIDViewer.IsNull())
        GUIDViewer = root->GetSceneObject()->AddComponent<UI::Kiln_UIFramework::Runtime::Common::GUIDViewerController>();
}

} // namespace UI::RuntimeUI

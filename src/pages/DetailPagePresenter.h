#pragma once
// DetailPagePresenter: the detail page's elements (filled in by the "DetailPage" template)
// and what the page made for the detail on display: the media strip's objects, the marker
// pictures and their addresses, the video player, the last picture requests. Main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"
#include "platform/media/VideoPlayer.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/Text.h"
#include "runtime/ARAlgorithmEntry.h"
#include "server/Data/ARExperienceDetailData.h"
#include "ui_framework/Common/GUIDViewerController.h"
#include "ui_framework/Common/PagePresenter.h"

namespace UI::RuntimeUI {

class DetailPagePresenter : public ::Kiln_UIFramework::Runtime::Common::PagePresenter {
    TESSEL_COMPONENT(DetailPagePresenter)
public:
    engine::Ref<TesselModule::Runtime::Cores::ARAlgorithmEntry> algorithmEntry;
    engine::Ref<engine::SceneObject> TextGroup;
    engine::Ref<engine::SceneObject> Blocker;
    engine::Ref<ui::Text> TitleText;
    engine::Ref<ui::Text> DescriptText;
    engine::Ref<ui::Text> BundleSizeText;
    engine::Ref<ui::Text> ViewText;
    engine::Ref<engine::SceneObject> Buttons;
    engine::Ref<engine::RectTransform> DetailListRoot;
    engine::Ref<engine::RectTransform> MarkerListRoot;
    engine::Ref<engine::SceneObject> LeftArrowBanner;
    engine::Ref<engine::SceneObject> RightArrowBanner;
    engine::Ref<engine::SceneObject> LeftArrowMarker;
    engine::Ref<engine::SceneObject> RightArrowMaker;
    engine::Ref<engine::RectTransform> SavedMarkerToast;

    engine::Ref<UI::Kiln_UIFramework::Runtime::Common::GUIDViewerController> GUIDViewer;
    std::optional<::Kiln_UIFramework::Runtime::Common::Data::ARExperienceDetailData> arExperienceDetailData;
    std::vector<engine::Ref<engine::SceneObject>> MarkerList;
    std::vector<std::string> MarkerMark;
    std::vector<engine::Ref<engine::SceneObject>> HeadImages;
    engine::Ref<media::VideoPlayer> VideoPlayer;
    std::shared_ptr<http::Request> imageRequest;
    std::shared_ptr<http::Request> markerRequest;
    bool destroyed = false;
    int32_t dataId = 0;
    engine::Ref<engine::SceneObject> ErrorPage;

    // Stores the controller and puts the marker strip's pager on MarkerListRoot.
    void RegisterIController(::Kiln_UIFramework::Runtime::Common::IController* _controller) override;
};

} // namespace UI::RuntimeUI

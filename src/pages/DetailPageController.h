#pragma once
// DetailPageController: one experience before it starts — texts, a media strip (the video
// first, then the pictures in the order their downloads complete) and a strip of marker
// pictures the user can save. It takes the operation id by a direct call or through the
// notification "DisplayARExperienceDetail" (subscribed for the page's lifetime). Leaving the
// page resets it to the empty cover. A destroyed page aborts its requests, and replies still
// arriving for it touch nothing. Main thread.
#include <any>
#include <memory>
#include <string>
#include <vector>

#include "pages/DetailPagePresenter.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Task.h"
#include "platform/tween/TweenHandle.h"
#include "platform/ui/Image.h"
#include "server/Analysis/ButtonEventAnalysis.h"
#include "server/ClientRequest/GeneralServerRequest.h"
#include "ui_framework/Common/IController.h"
#include "ui_framework/Common/UIBaseController.h"

namespace UI::RuntimeUI {

class DetailPageController : public ::Kiln_UIFramework::Runtime::Common::UIBaseController,
                             public ::Kiln_UIFramework::Runtime::Common::IController {
    TESSEL_COMPONENT(DetailPageController)
public:
    static constexpr const char* DetailNotification = "DisplayARExperienceDetail";
    static constexpr const char* VideoTemplate = "Detail-VideoBG";
    static constexpr const char* PictureTemplate = "Detail-BG";
    static constexpr float MarkerWidth = 468.f;
    static constexpr float MarkerHeight = 300.f;

    engine::Ref<DetailPagePresenter> presenter;
    std::unique_ptr<Networking::Runtime::Analysis::ButtonEventAnalysis> buttonEventAnalysis;
    std::unique_ptr<Networking::Runtime::ClientRequest::GeneralServerRequest> generalServerRequest;

    void DisplayARExperienceDetail(const std::vector<std::any>& _args);
    void OnUserInput(const std::string& _command, const std::vector<std::any>& _args) override;
    void SwitchRoute(bool _isOut) override;
    void CreateSpriteToImage(const std::string& _imageUrl, engine::Ref<ui::Image> _image);
    static bool IsUrl(const std::string& _url);
    void VideoController(bool _forceStop);
    void SetPresenter(DetailPagePresenter* _p);

    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    engine::Task<> Display(std::string _replyText);
    engine::Task<> AddPicture(std::string _url);
    void AddMarker(const std::string& _url, const std::string& _body);
    void StartExperience();
    void DownloadMarker();
    // Back to the empty cover; with _hide the page is deactivated too (the slide-out's end).
    void ResetPage(bool _hide);
    std::string ProjectIdText() const;

    // Watched by completions and awaits: cleared when the page is destroyed, and replaced
    // when it is reset, so that work for the detail that was left stops.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    tween::TweenHandle slideOut;  // the slide-out whose end resets and hides the page
};

} // namespace UI::RuntimeUI

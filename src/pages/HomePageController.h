#pragma once
// HomePageController: the application's main page. It waits for the AR session to report
// ready, checks once a second that the camera may be used, signs the device in, then shows
// its controls, starts local recognition, fetches the recommended item and checks for a new
// version; it slides in the catalog window and, 5 s later, the recommendation. It answers the
// experience entry's events by pushing the loading page and then the AR page.
// Delayed calls go through the behaviour's named invokes (cancelled by name, dropped with the
// component). Main thread only: engine callbacks, invokes, tweens and HTTP completions.
#include <any>
#include <memory>
#include <string>
#include <vector>

#include "pages/HomePagePresenter.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Task.h"
#include "platform/tween/TweenHandle.h"
#include "platform/xr/ARSession.h"
#include "server/ClientRequest/GetRecommendOrSquareData.h"
#include "server/ClientRequest/RequestState.h"
#include "services/BuiltInBrowser.h"
#include "ui_framework/Common/IController.h"
#include "ui_framework/Common/UIBaseController.h"

namespace UI::RuntimeUI {

class HomePageController : public ::Kiln_UIFramework::Runtime::Common::UIBaseController,
                           public ::Kiln_UIFramework::Runtime::Common::IController {
    TESSEL_COMPONENT(HomePageController)
public:
    static constexpr const char* CameraPermission = "android.permission.CAMERA";
    static constexpr const char* FirstTimeKey = "IsFirstTime";
    // Posted to the error page once it exists: (message, "SignIn" | "Recommend").
    static constexpr const char* ErrorPageDataPush = "ErrorPageDataPush";
    // Posted by the error page's button: (the failed operation).
    static constexpr const char* ErrorPageRetry = "ErrorPageRetry";

    engine::Ref<HomePagePresenter> presenter;

    void SetPresenter(HomePagePresenter* _p);
    void OnUserInput(const std::string& _command, const std::vector<std::any>& _args) override;
    void SwitchRoute(bool _isOut) override;

    void SessionOnStateChanged(xr::ARSessionStateChangedEventArgs _obj);
    void CheckCameraAbility();
    bool AndroidCameraAbility();
    bool iOSCameraAbility();
    void ExecuteAfterAuthorization();
    void SignInSuccessfulCallback(const std::string& _responseText);
    void FailedCallback(const std::string& _responseText, Networking::Runtime::ClientRequest::RequestState _requestStates);
    void RequestRecommendData();
    void StuffRecommendData(const Data::AdData& _adData);
    void DisplayARExperiences();
    void DisplayRecommend();
    void OnPageDisplayed();
    void OnPageDisabled();
    void OnImageRecognized(int _projectId);
    void OnOnLoadingArExperience();
    void OnLoadArExperience();
    void DisplayErrorPage(bool _display, const std::string& _msg, const std::string& _btnLabel);
    void CheckingNetworkingState();
    void DisplayTipsView();

    // "true"/"false" in any letter case; anything else reads as false.
    static bool ParseFirstTime(const std::string& _stored);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    // Runs the named operation once after _delay seconds (cancelled by that name).
    void Schedule(const std::string& _name, double _delay);
    // Pushes the error page and hands it what failed, so that its button can send it again.
    engine::Task<> PushErrorPage(std::string _message, std::string _failed);
    // Sends the kept sign-in; a refused address is logged as "HomePageController.<_caller>: ...".
    void SendSignIn(const char* _caller);
    void SendEvent(const std::string& _key, const std::string& _value, const std::string& _projectId);
    void PauseRecognizer();
    void ResumeRecognizer();

    std::unique_ptr<Networking::Runtime::ClientRequest::GetRecommendOrSquareData> recommendRequest;
    std::unique_ptr<TesselModule::Runtime::Cores::Common::BuiltInBrowser> browser;
    std::shared_ptr<http::Request> recommendImageRequest;
    // Watched by HTTP completions, which may arrive after the page is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    tween::TweenHandle recommendOut;  // the slide-outs of SwitchRoute(true)
    tween::TweenHandle windowOut;
};

} // namespace UI::RuntimeUI

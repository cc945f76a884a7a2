/*
 * Takes the home page from camera permission through sign-in to the AR windows. A Ready session
 * starts a check each second; once the camera is allowed, the sign-in request is built and sent,
 * and its reply stores the passport, asks for the recommendation and schedules the windows.
 * Failures open the error page, whose retry notification comes back to the observer set in Awake.
 * Request callbacks carry a weak copy of the alive flag, cleared in OnDestroy, and test it before
 * touching the page. SwitchRoute slides the windows out and pauses recognition when the page
 * leaves, and undoes this when it returns.
 */
#include "pages/HomePageController.h"

#include <algorithm>
#include <cctype>
#include <span>

#include "content/AddressableJobs.h"
#include "pages/CreateSpriteFromURL.h"
#include "pages/GetVersionHelper.h"
#include "pages/Helper.h"
#include "platform/device/Device.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/json/Codec.h"
#include "platform/net/WebRequest.h"
#include "platform/render/ImageCodec.h"
#include "platform/tween/Tweens.h"
#include "platform/tween/UiTweens.h"
#include "platform/ui/Sprite.h"
#include "server/ClientRequest/ClientSignInRequest.h"
#include "server/ClientRequest/JWTHelper.h"
#include "server/Data/SignUpData.h"
#include "tracking/ARAlgorithmFactory.h"
#include "tracking/ImageRecognizeLocal.h"
#include "ui_framework/Common/LocaleSettings.h"
#include "ui_framework/Common/UILayerId.h"
#include "ui_framework/Managements/MainCanvas.h"
#include "ui_framework/Util/NotificationCenter.h"

namespace UI::RuntimeUI {

namespace {

using ::Kiln_UIFramework::Runtime::Common::UILayerId;
using ::Kiln_UIFramework::Runtime::Managements::MainCanvas;
using TesselModule::Runtime::Cores::ARAlgorithm::ARAlgorithmFactory;
namespace Request = Networking::Runtime::ClientRequest;

// These names are the keys of the delayed and repeating calls: CancelInvoke finds a call only
// under the string it was started with. Schedule also chooses the method to run from the last
// three.
constexpr const char* kCheckCamera = "CheckCameraAbility";
constexpr const char* kCheckNetwork = "CheckingNetworkingState";
constexpr const char* kDisplayExperiences = "DisplayARExperiences";
constexpr const char* kDisplayTips = "DisplayTipsView";
constexpr const char* kDisplayRecommend = "DisplayRecommend";
constexpr const char* kEmptySignInReply = "The sign-in reply is empty";
constexpr const char* kNoPassportInReply = "The sign-in reply carries no passport";

bool IsShown(const engine::Ref<engine::SceneObject>& _object) {
    engine::SceneObject* object = _object.Get();
    return object && object->IsActiveSelf();
}

engine::SceneObject* ObjectOf(engine::RectTransform* _rect) { return _rect ? _rect->GetSceneObject() : nullptr; }

// The character goes in as unsigned char because std::tolower is undefined for negative values,
// which a plain char may hold for non-ASCII text.
std::string Lower(std::string _text) {
    std::transform(_text.begin(), _text.end(), _text.begin(), [](unsigned char _c) { return char(std::tolower(_c)); });
    return _text;
}

} // namespace

void HomePageController::DescribeType(engine::TypeBuilder<HomePageController>& _type) { _type.Base<UIBaseController>(); }

// Case does not matter: "True" becomes "true" and gives true, while "false" or any other text
// gives false.
bool HomePageController::ParseFirstTime(const std::string& _stored) { return Lower(_stored) == "true"; }

// Null is accepted: it clears the reference and registers nothing.
void HomePageController::SetPresenter(HomePagePresenter* _p) {
    presenter = _p;
    if (_p) _p->RegisterIController(this);
}

void HomePageController::Awake() {
    SetPresenter(GetComponent<HomePagePresenter>());
    HomePagePresenter* p = presenter.Get();
    // The rest of Awake uses the presenter without further checks, so a page without one stops
    // here with its object's name in the message.
    if (!p) throw engine::PreconditionError("HomePageController: no HomePagePresenter on '" + GetSceneObject()->GetName() + "'");
    auto* entry = engine::SceneObject::FindObjectOfType<TesselModule::Runtime::Cores::ARAlgorithmEntry>();
    p->AlgorithmEntry = entry;
    if (entry) {
        entry->InitARAlgorithm();
        // The entry may call back after the view is gone, so the callback holds a checked
        // reference instead of the raw pointer.
        engine::Ref<HomePagePresenter> watched = p;
        entry->OnDownloadImageLibrary = [watched](bool _loading) {
            if (HomePagePresenter* live = watched.Get()) Helper::SetShown(live->LoadingView, _loading);
        };
    }
    // SessionOnStateChanged reacts to Unsupported and Ready only, so the replay below turns every
    // state from Ready upwards into Ready.
    xr::ARSession::stateChanged.Add(this, &HomePageController::SessionOnStateChanged);
    // The scene's session reports its state as it starts, which may be before this page
    // exists (the experience entry starts it above): take a state already reached as
    // reported now, or the page would wait for a report that never comes.
    if (const xr::ARSessionState now = xr::ARSession::GetState(); now == xr::ARSessionState::Unsupported)
        SessionOnStateChanged({now});
    else if (now >= xr::ARSessionState::Ready)
        SessionOnStateChanged({xr::ARSessionState::Ready});
    UI::Kiln_UIFramework::Runtime::Common::LocaleSettings::OnChangedLanguage.Add(this, &HomePageController::RequestRecommendData);
    // The error page's button asks for the failed request again.
    ::Kiln_UIFramework::Runtime::Util::NotificationCenter::GetNotificationCenter().AddObserver(
        static_cast<const engine::Object*>(this), ErrorPageRetry,
        ::Kiln_UIFramework::Runtime::Util::NotificationCenter::NotificationHandler([this](const std::vector<std::any>& _args) {
            // The pointer form of any_cast returns null for another type instead of throwing, so a
            // notification without a string first is ignored. The two names tested below are those
            // handed to PushErrorPage.
            const std::string* failed = _args.empty() ? nullptr : std::any_cast<std::string>(&_args[0]);
            if (!failed) return;
            if (*failed == "SignIn") OnUserInput("Retry", {});
            else if (*failed == "Recommend") RequestRecommendData();
        }));
    p->ButtonEventAnalysis = std::make_unique<Networking::Runtime::Analysis::ButtonEventAnalysis>();
    const std::string stored = device::Device::Current()->GetStore().App().GetString(FirstTimeKey);
    // With nothing stored, IsFirstTime keeps the presenter's default.
    if (!stored.empty()) p->IsFirstTime = ParseFirstTime(stored);
}

void HomePageController::OnEnable() {
    UIBaseController::OnEnable();
    // Runs at once and then every second until OnDisable cancels it under the same name.
    InvokeRepeating(kCheckNetwork, 0, 1, [this] { CheckingNetworkingState(); });
}

// The entry's loading, loaded and recognised events stay subscribed here; OnDestroy takes them
// off.
void HomePageController::OnDisable() {
    xr::ARSession::stateChanged.Remove(this, &HomePageController::SessionOnStateChanged);
    CancelInvoke(kCheckNetwork);
    HomePagePresenter* p = presenter.Get();
    if (p && p->AlgorithmEntry.Get()) {
        PauseRecognizer();
        p->AlgorithmEntry->OnDownloadImageLibrary = nullptr;
    }
}

void HomePageController::OnDestroy() {
    *alive = false;
    ::Kiln_UIFramework::Runtime::Util::NotificationCenter::GetNotificationCenter().RemoveObserver(
        static_cast<const engine::Object*>(this), ErrorPageRetry);
    // Matches the subscription in Awake; left in place, a language switch would call into a
    // destroyed page.
    UI::Kiln_UIFramework::Runtime::Common::LocaleSettings::OnChangedLanguage.Remove(this, &HomePageController::RequestRecommendData);
    HomePagePresenter* p = presenter.Get();
    if (p && p->AlgorithmEntry.Get()) {
        auto& entry = *p->AlgorithmEntry;
        entry.OnLoadedARExperience.Remove(this, &HomePageController::OnLoadArExperience);
        entry.OnLoadingARExperience.Remove(this, &HomePageController::OnOnLoadingArExperience);
        entry.OnImageRecognized.Remove(this, &HomePageController::OnImageRecognized);
    }
}

// The call is started under its own name, so OnPageDisabled can cancel it by that name. A name
// that is none of the three schedules nothing.
void HomePageController::Schedule(const std::string& _name, double _delay) {
    if (_name == kDisplayExperiences) Invoke(_name, _delay, [this] { DisplayARExperiences(); });
    else if (_name == kDisplayTips) Invoke(_name, _delay, [this] { DisplayTipsView(); });
    else if (_name == kDisplayRecommend) Invoke(_name, _delay, [this] { DisplayRecommend(); });
}

// Events are dropped without a message while there is no presenter or Awake has not created the
// sender yet.
void HomePageController::SendEvent(const std::string& _key, const std::string& _value, const std::string& _projectId) {
    if (HomePagePresenter* p = presenter.Get(); p && p->ButtonEventAnalysis) p->ButtonEventAnalysis->SendData(_key, _value, _projectId);
}

// The factory may have no recogniser, in which case there is nothing to pause.
void HomePageController::PauseRecognizer() {
    if (auto* recognizer = ARAlgorithmFactory::GetAlgorithmFactory().imageRecognizeAlgorithm()) recognizer->PauseAlgorithm();
}

void HomePageController::ResumeRecognizer() {
    if (auto* recognizer = ARAlgorithmFactory::GetAlgorithmFactory().imageRecognizeAlgorithm()) recognizer->ResumeAlgorithm();
}

void HomePageController::OnUserInput(const std::string& _command, const std::vector<std::any>& _args) {
    (void)_args;
    HomePagePresenter* p = presenter.Get();
    if (!p) return;
    auto& pages = MainCanvas::PageManager();
    if (_command == "Recommend") {
        if (!p->RecommendData || p->RecommendData->data.list.empty()) return;
        // A copy, so the item stays intact whatever the calls below do to RecommendData.
        const Data::ListItem item = p->RecommendData->data.list.front();
        SendEvent("home_popu", "点击成功标识", item.data_id);
        if (item.data_type == "operate") {
            pages.AddPage(UILayerId::DetailPage);
            // The id follows half a second after the page was asked for. The lambda owns its copy,
            // since the local item is gone by then.
            Invoke("PostDetail", 0.5, [id = item.data_id] {
                ::Kiln_UIFramework::Runtime::Util::NotificationCenter::GetNotificationCenter().PostNotification(
                    "DisplayARExperienceDetail", std::vector<std::any>{id});
            });
        } else if (item.data_type == "h5") {
            // Kept in a member because the browser must outlive this call; opening another one
            // replaces it.
            browser = std::make_unique<TesselModule::Runtime::Cores::Common::BuiltInBrowser>(
                [](auto&, const auto&) {}, nullptr, false);
            browser->Show(item.data_id);
        }
    } else if (_command == "Attention") {
        if (p->IsFirstTime) Schedule(kDisplayTips, 2);
    } else if (_command == "Close_Info") {
        Helper::SetShown(p->InfoView, false);
        Helper::SetShown(p->Elements, true);
        (void)device::Device::Current()->GetStore().App().SetString(FirstTimeKey, "false");
    } else if (_command == "Info") {
        Helper::SetShown(p->Elements, false);
        Helper::SetShown(p->InfoView, true);
    } else if (_command == "Ok") {
        device::Device::Current()->Quit();
    } else if (_command == "Retry") {
        // The request exists only after the camera check has passed once, so a retry before that
        // does nothing.
        if (p->SigninRequestBase) SendSignIn("OnUserInput");
    } else if (_command == "ShowContentPage") {
        SendEvent("home_discover", "点击成功标识", "0");
        pages.SwitchRoute(UILayerId::ContentPage);
        // The recogniser and the entry are paused separately, as each has its own pause call.
        PauseRecognizer();
        if (auto* entry = p->AlgorithmEntry.Get()) entry->CallARAlgorithmPause();
    }
}

void HomePageController::SessionOnStateChanged(xr::ARSessionStateChangedEventArgs _obj) {
    // The check starts with no delay and repeats each second; CheckCameraAbility ends it when
    // permission is there.
    if (_obj.State == xr::ARSessionState::Ready) {
        InvokeRepeating(kCheckCamera, 0, 1, [this] { CheckCameraAbility(); });
    } else if (_obj.State == xr::ARSessionState::Unsupported) {
        engine::Log::Error("unsupported devices");
        if (HomePagePresenter* p = presenter.Get()) {
            Helper::SetShown(p->UnSupportDeviceWindow, true);
            Helper::SetShown(p->AndroidButton, true);
        }
    }
}

bool HomePageController::AndroidCameraAbility() {
    return device::Device::Current()->GetPermissions().HasUserAuthorizedPermission(CameraPermission);
}

// The simulated phone keeps one camera permission entry for every platform.
bool HomePageController::iOSCameraAbility() { return AndroidCameraAbility(); }

// Polls because the user may grant the permission at any time. While it is denied, the hint stays
// up and each run returns early, so the next one tries again; the first run that finds it granted
// hides the hint, stops the polling and goes on to sign-in.
void HomePageController::CheckCameraAbility() {
    HomePagePresenter* p = presenter.Get();
    if (!p) return;
    bool denied = false;
    switch (device::Device::Current()->Platform()) {
    case device::RuntimePlatform::IPhonePlayer: denied = !iOSCameraAbility(); break;
    case device::RuntimePlatform::Android: denied = !AndroidCameraAbility(); break;
    // Platforms other than these two count as not denied and go straight on.
    default: break;
    }
    Helper::SetShown(p->WebCamAuthorization, denied);
    const std::string value = denied ? "True" : "False";
    SendEvent("camera", value, "0");
    if (denied) return;
    SendEvent("camera", value, "0");
    // Stopped before going on; otherwise the next second would build and send another sign-in.
    CancelInvoke(kCheckCamera);
    ExecuteAfterAuthorization();
}

void HomePageController::ExecuteAfterAuthorization() {
    HomePagePresenter* p = presenter.Get();
    if (!p) return;
    // The callbacks capture the raw page pointer, so each tests this flag first; a reply that
    // arrives after OnDestroy is then dropped.
    std::weak_ptr<bool> watch = alive;
    p->SigninRequestBase = std::make_unique<Request::ClientSignInRequest>(
        [this, watch](const std::string& _text) { if (Helper::Live(watch)) SignInSuccessfulCallback(_text); },
        [this, watch](const std::string& _text, Request::RequestState _state) {
            if (Helper::Live(watch)) FailedCallback(_text, _state);
        });
    // Stored on the presenter because both DisplayARExperiences, which schedules the pop-up, and
    // OnPageDisabled, which cancels it, read the name from there.
    p->DisplayRecommendHandler = kDisplayRecommend;
    // The entry's events are still subscribed below when the address is refused, so a
    // recognised picture still opens its experience.
    SendSignIn("ExecuteAfterAuthorization");
    // Once only: the camera check runs again each time the session reports Ready.
    if (auto* entry = p->AlgorithmEntry.Get()) {
        entry->OnLoadedARExperience.Remove(this, &HomePageController::OnLoadArExperience);
        entry->OnLoadingARExperience.Remove(this, &HomePageController::OnOnLoadingArExperience);
        entry->OnImageRecognized.Remove(this, &HomePageController::OnImageRecognized);
        entry->OnLoadedARExperience.Add(this, &HomePageController::OnLoadArExperience);
        entry->OnLoadingARExperience.Add(this, &HomePageController::OnOnLoadingArExperience);
        entry->OnImageRecognized.Add(this, &HomePageController::OnImageRecognized);
    }
}

// An address the HTTP layer refuses (no BaseUrl) is logged under the caller's name: thrown, it
// would escape into the camera check's invoke or the button that asked.
void HomePageController::SendSignIn(const char* _caller) {
    // Serves the first sign-in as well as the retry, sending the same request object again.
    HomePagePresenter* p = presenter.Get();
    if (!p || !p->SigninRequestBase) return;
    try {
        p->SigninRequestBase->Execute();
    } catch (const std::exception& _error) {
        engine::Log::Error(std::string("HomePageController.") + _caller + ": " + _error.what());
    }
}

// Checks the reply completely before changing anything: an unusable one leaves the stored
// passport, UserData and the SignIn flag as they were.
void HomePageController::SignInSuccessfulCallback(const std::string& _responseText) {
    HomePagePresenter* p = presenter.Get();
    if (!p) return;
    // A reply that yields no passport (empty as after a 304, cut, or without the field) signs
    // nothing in: it fails like a lost connection, so the error page offers the retry.
    std::string unusable;
    // The order of the tests below matters: an empty text gets its own message before the
    // decoder's error is considered, and Value() is read only once decoding is known to have
    // succeeded.
    auto reply = json::Decode<::Kiln_UIFramework::Runtime::Common::Data::SignUpData>(_responseText);
    if (_responseText.empty()) unusable = kEmptySignInReply;
    else if (!reply) unusable = reply.Error();
    else if (reply.Value().data.passport.empty()) unusable = kNoPassportInReply;
    if (!unusable.empty()) {
        engine::Log::Error("HomePageController.SignInSuccessfulCallback: " + unusable);
        PushErrorPage(unusable, "SignIn");
        return;
    }
    // Hides the page's own error view and empties its two texts.
    DisplayErrorPage(false, {}, {});
    const std::string& token = reply.Value().data.passport;
    (void)device::Device::Current()->GetStore().App().SetString(p->PassportTag, token);
    // Claims that cannot be decoded do not stop the sign-in; UserData just keeps its former
    // content.
    if (auto claims = Request::JWTHelper::DecodeTokenClaims(token)) HomePagePresenter::UserData = claims.Value();
    RequestRecommendData();
    Helper::SetShown(p->Elements, true);
    Schedule(kDisplayExperiences, 2);
    if (auto* entry = p->AlgorithmEntry.Get()) entry->StartLocalImageRecognize();
    // SwitchRoute reads this flag: before it is set, coming back to the page neither shows the
    // windows nor resumes the recogniser.
    p->SignIn = true;
    SendEvent("homepage", "进入成功", "0");
    // Honours a build the user chose to skip, shows the window for a newer one and wants no
    // callback.
    GetVersionHelper::GetVersion(true, true, nullptr);
    if (p->IsFirstTime) Schedule(kDisplayTips, 2);
}

void HomePageController::FailedCallback(const std::string& _responseText, Request::RequestState _requestStates) {
    (void)_requestStates;
    PushErrorPage(_responseText, "SignIn");
}

// The texts are taken by value because the coroutine is suspended while the page opens and the
// caller's strings may be gone by then. _failed names the request a retry should repeat, "SignIn"
// or "Recommend".
engine::Task<> HomePageController::PushErrorPage(std::string _message, std::string _failed) {
    // Copied before the wait, as the member itself cannot be read once the page may have been
    // destroyed.
    std::weak_ptr<bool> watch = alive;
    co_await MainCanvas::PageManager().AddPage(UILayerId::ErrorPage);
    if (!Helper::Live(watch)) co_return;
    ::Kiln_UIFramework::Runtime::Util::NotificationCenter::GetNotificationCenter().PostNotification(
        ErrorPageDataPush, std::vector<std::any>{_message, _failed});
}

void HomePageController::RequestRecommendData() {
    std::weak_ptr<bool> watch = alive;
    // Raised by the language switch: a refused address must not stop the other subscribers.
    try {
        // Assigning destroys the previous request object, so the page holds one recommendation
        // request at a time.
        recommendRequest = std::make_unique<Request::GetRecommendOrSquareData>(
        [this, watch](const Data::AdData& _data) { if (Helper::Live(watch)) StuffRecommendData(_data); },
        Request::GetRecommendOrSquareData::Category::Camera,
        [this, watch](const std::string& _text, Request::RequestState) {
            if (Helper::Live(watch)) PushErrorPage(_text, "Recommend");
        });
    } catch (const std::exception& _error) {
        engine::Log::Error(std::string("HomePageController.RequestRecommendData: ") + _error.what());
    }
}

// An empty list changes nothing, so an earlier recommendation stays in place. Storing the data is
// what enables the "Recommend" command and the pop-up after the experiences window.
void HomePageController::StuffRecommendData(const Data::AdData& _adData) {
    HomePagePresenter* p = presenter.Get();
    if (!p || _adData.data.list.empty()) return;
    p->RecommendData = _adData;
    const Data::ListItem& first = _adData.data.list.front();
    if (auto* title = p->RecommendTitleText.Get()) title->SetText(first.title);
    // No address (an item without a picture) asks for nothing; a text the HTTP layer refuses
    // is logged: thrown, it would escape into the reply's completion.
    using ::Kiln_UIFramework::Runtime::Common::CreateSpriteFromURL;
    if (!CreateSpriteFromURL::IsUrl(first.image)) return;
    // The completion needs only the image, so it captures a reference to that instead of the page
    // and does nothing when the image is gone or the download failed.
    engine::Ref<ui::RoundedImage> target = p->RecommendBackground;
    try {
        recommendImageRequest = http::WebRequest::Get(first.image, {}, [target](const http::WebResult& _result) {
            if (ui::RoundedImage* image = target.Get(); image && _result.Ok()) CreateSpriteFromURL::SetPicture(*image, _result.Body);
        });
    } catch (const engine::PreconditionError& _refused) {
        engine::Log::Error(std::string("HomePageController.StuffRecommendData: ") + _refused.what());
    }
}

// Reached two seconds after sign-in and again each time a signed-in page returns to the front.
void HomePageController::DisplayARExperiences() {
    HomePagePresenter* p = presenter.Get();
    engine::RectTransform* window = p ? p->ARExperiencesWindow.Get() : nullptr;
    if (!window) return;
    TesselModule::Runtime::Cores::Commom::AddressableJobs::GetInstance().CleanAsyncOpHandles();
    window->GetSceneObject()->SetActive(true);
    // The data is looked up when the slide ends, not when it starts, so a reply that arrives
    // during the slide still counts. The pop-up then follows five seconds later; without data none
    // is scheduled.
    tween::AnchorPosY(*window, 100, AnimateDuration).OnComplete([this] {
        HomePagePresenter* live = presenter.Get();
        if (live && live->RecommendData && !live->RecommendData->data.list.empty())
            Schedule(live->DisplayRecommendHandler, 5);
    });
}

void HomePageController::DisplayRecommend() {
    HomePagePresenter* p = presenter.Get();
    engine::RectTransform* window = p ? p->RecommendWindow.Get() : nullptr;
    if (!window) return;
    // Activated before the slide starts, so the movement is visible from its first frame.
    window->GetSceneObject()->SetActive(true);
    tween::AnchorPosY(*window, 180, AnimateDuration);
}

void HomePageController::OnPageDisplayed() {
    DisplayARExperiences();
    ResumeRecognizer();
}

// Cancels the two pending window calls as well as pausing recognition; left running, they would
// bring up windows of a page that is no longer in front.
void HomePageController::OnPageDisabled() {
    CancelInvoke(kDisplayExperiences);
    PauseRecognizer();
    if (HomePagePresenter* p = presenter.Get()) CancelInvoke(p->DisplayRecommendHandler);
}

// _isOut is true when the page leaves the front and false when it returns. Both tweens are kept in
// members so that a quick return can stop the slides of the departure.
void HomePageController::SwitchRoute(bool _isOut) {
    HomePagePresenter* p = presenter.Get();
    if (!p) return;
    if (!_isOut) {
        // Back before the slide-outs ended: the pop-up's goes to its end (hidden, shown again
        // on schedule); the window's is dropped, as its end would deactivate the page in front.
        recommendOut.Kill(true);
        windowOut.Kill();
        if (engine::SceneObject* object = self.Get()) object->SetActive(true);
        Helper::SetShown(p->ScanEffect, true);
        if (p->SignIn) OnPageDisplayed();
        return;
    }
    // Pending calls are cancelled before the slides start, so none can show a window again while
    // it is moving out.
    OnPageDisabled();
    Helper::SetShown(p->ScanEffect, false);
    if (engine::SceneObject* recommend = ObjectOf(p->RecommendWindow.Get()); recommend && recommend->IsActiveSelf()) {
        engine::Ref<engine::SceneObject> watched = recommend;
        // Takes half of AnimateDuration, so it ends before the window's slide, whose end switches
        // off the whole page.
        recommendOut = tween::MoveY(*p->RecommendWindow, -180, AnimateDuration / 2).SetEase(tween::Ease::OutBack).OnComplete([watched] {
            if (engine::SceneObject* live = watched.Get()) live->SetActive(false);
        });
    }
    if (engine::SceneObject* window = ObjectOf(p->ARExperiencesWindow.Get()); window && window->IsActiveSelf()) {
        engine::Ref<engine::SceneObject> watched = window;
        // Moving by its own height takes the window down in proportion to its size: a height of
        // 300 gives a target of -300.
        const float height = p->ARExperiencesWindow->GetSize().y;
        // The page object stays active until this slide completes and is switched off only then,
        // together with the window.
        windowOut = tween::MoveY(*p->ARExperiencesWindow, -height, AnimateDuration).SetEase(tween::Ease::OutBack).OnComplete([this, watched] {
            if (engine::SceneObject* object = self.Get()) object->SetActive(false);
            if (engine::SceneObject* live = watched.Get()) live->SetActive(false);
        });
    }
}

void HomePageController::OnImageRecognized(int _projectId) {
    SendEvent("ar_scan", "扫描成功标识", std::to_string(_projectId));
    MainCanvas::PageManager().HidePage(1);
}

void HomePageController::OnOnLoadingArExperience() { MainCanvas::PageManager().AddPage(UILayerId::LoadingPage); }

void HomePageController::OnLoadArExperience() {
    auto& pages = MainCanvas::PageManager();
    // The removal comes first; after AddPage the AR page would already be among the pages when
    // RemovePage runs.
    pages.RemovePage();
    pages.AddPage(UILayerId::ARPageId);
}

// Works on the error view inside this page, not on the separate page that PushErrorPage opens. The
// texts are set in both directions, so hiding with empty strings clears the old message.
void HomePageController::DisplayErrorPage(bool _display, const std::string& _msg, const std::string& _btnLabel) {
    HomePagePresenter* p = presenter.Get();
    if (!p) return;
    Helper::SetShown(p->ErrorPage, _display);
    if (auto* hint = p->ErrorHintText.Get()) hint->SetText(_msg);
    if (auto* label = p->ErrorBtnText.Get()) label->SetText(_btnLabel);
}

void HomePageController::CheckingNetworkingState() {
    HomePagePresenter* p = presenter.Get();
    if (!p) return;
    // Acts only when the connection and the toast disagree: offline with no toast shows it, online
    // with a toast hides it, and the other two cases leave the object untouched each second.
    const bool reachable = device::Device::Current()->InternetReachability() != device::NetworkReachability::NotReachable;
    const bool shown = IsShown(p->NetworkingNotReachableToast);
    if (!reachable && !shown) Helper::SetShown(p->NetworkingNotReachableToast, true);
    else if (reachable && shown) Helper::SetShown(p->NetworkingNotReachableToast, false);
}

// The counterpart of "Close_Info": the info view and the page's elements swap places, so only one
// of them is on show.
void HomePageController::DisplayTipsView() {
    HomePagePresenter* p = presenter.Get();
    if (!p) return;
    Helper::SetShown(p->InfoView, true);
    Helper::SetShown(p->Elements, false);
}

} // namespace UI::RuntimeUI

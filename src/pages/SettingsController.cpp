/*
 * Runs the settings page: language choice, version check, profile editing and the user's picture
 * and name. Commands arrive in OnUserInput, and the longer ones finish in callbacks that test a
 * reference before touching the page. Editing the profile leads from a browser message through
 * SignInAgain and OnSignedIn to ShowUser, which reads the user data shared through
 * HomePagePresenter. SwitchRoute(false) calls ShowUser too, so a sign-in made elsewhere shows up
 * when the page comes in.
 */
#include "pages/SettingsController.h"

#include "pages/CreateSpriteFromURL.h"
#include "pages/GetVersionHelper.h"
#include "pages/Helper.h"
#include "pages/HomePagePresenter.h"
#include "platform/device/Device.h"
#include "platform/engine/RectTransform.h"
#include "platform/json/Codec.h"
#include "platform/tween/UiTweens.h"
#include "platform/ui/LocalizedText.h"
#include "server/ClientRequest/ClientSignInRequest.h"
#include "server/ClientRequest/Gateway.h"
#include "server/ClientRequest/JWTHelper.h"
#include "server/Data/SignUpData.h"
#include "services/BuiltInBrowser.h"
#include "ui_framework/Common/LocaleSettings.h"
#include "ui_framework/Managements/UILayerManager.h"

namespace UI::RuntimeUI {

namespace {

using Browser = TesselModule::Runtime::Cores::Common::BuiltInBrowser;
using ::UI::Kiln_UIFramework::Runtime::Common::LocaleSettings;
using Networking::Runtime::ClientRequest::Gateway;

} // namespace

void SettingsController::DescribeType(engine::TypeBuilder<SettingsController>& _type) { _type.Base<UIBaseController>(); }

SettingsController::SettingsController() = default;
SettingsController::~SettingsController() = default;

void SettingsController::Awake() {
    SetPresenter(GetComponent<::Kiln_UIFramework::Runtime::Common::SettingsPresenter>());
    device::Device* phone = device::Device::Current();
    if (presenter) {
        if (presenter->VersionText && phone) presenter->VersionText->SetText(phone->VersionName());
        // A stored value other than "zh-cn", or no store at all, marks English. The marks are set
        // without notifying, so filling in the page does not count as a choice by the user.
        const bool chinese = Helper::AppStore() && Helper::AppStore()->GetString("Language") == "zh-cn";
        if (chinese && presenter->Chinese) presenter->Chinese->SetIsOnWithoutNotify(true);
        if (!chinese && presenter->English) presenter->English->SetIsOnWithoutNotify(true);
    }
    // The event is static and outlives the page, so OnDestroy has to take this listener off again;
    // otherwise a language change would call a destroyed page.
    LocaleSettings::OnChangedLanguage.Add(this, &SettingsController::CheckVersionQuietly);
    CheckVersion(false);
}

void SettingsController::OnDestroy() { LocaleSettings::OnChangedLanguage.Remove(this, &SettingsController::CheckVersionQuietly); }

void SettingsController::SetPresenter(::Kiln_UIFramework::Runtime::Common::SettingsPresenter* _presenter) {
    presenter = _presenter;
    if (_presenter) _presenter->RegisterIController(this);
}

void SettingsController::CheckVersionQuietly() { CheckVersion(false); }

void SettingsController::CheckVersion(bool _displayWindow) {
    // The callback holds the presenter's reference rather than this page and tests it when the
    // answer comes, because the page may have been destroyed by then.
    engine::Ref<::Kiln_UIFramework::Runtime::Common::SettingsPresenter> view = presenter;
    GetVersionHelper::GetVersion(false, _displayWindow, [view](bool _newer) {
        if (view && view->VersionTips) view->VersionTips->SetActive(_newer);
    });
}

void SettingsController::OnUserInput(const std::string& _command, const std::vector<std::any>&) {
    auto& manager = Helper::Pages(pages);
    if (_command == "CN" || _command == "EN") {
        const bool chinese = _command == "CN";
        // The store gets the short code that Awake compares with, while the locale switch below
        // takes the full display name; the two forms must not be mixed up.
        if (auto* store = Helper::AppStore()) store->SetString("Language", chinese ? "zh-cn" : "en");
        // The rows are buttons; their check marks follow the choice.
        if (presenter && presenter->Chinese) presenter->Chinese->SetIsOnWithoutNotify(chinese);
        if (presenter && presenter->English) presenter->English->SetIsOnWithoutNotify(!chinese);
        StartRoutine(LocaleSettings::SwitchLanguage(chinese ? "Chinese (Simplified) (zh)" : "English (en)"));
    } else if (_command == "Hide") {
        manager.HidePage(1);
    } else if (_command == "GetVersion") {
        CheckVersion(true);
    } else if (_command == "Avatar") {
        engine::Ref<SettingsController> watched(this);
        // Whatever a message from the profile page contains, it starts a new sign-in, whose reply
        // carries the user's current data. The browser is a member so that it stays alive after
        // this call.
        builtInBrowser = std::make_unique<Browser>(
            [watched](Browser&, const web::WebViewMessage&) {
                if (watched) watched->SignInAgain();
            },
            nullptr, false);
        device::Device* phone = device::Device::Current();
        builtInBrowser->Show(Gateway::ModifyUser() + (phone ? phone->DeviceUniqueIdentifier() : std::string()));
    } else if (_command == "About") {
        aboutBrowser = std::make_unique<Browser>(nullptr, nullptr, false);
        aboutBrowser->Show(Gateway::About());
    }
}

void SettingsController::SignInAgain() {
    engine::Ref<SettingsController> watched(this);
    // Two requests are held at most. On the first message signIn is empty and becomes request 1;
    // on the second, request 1 moves to finishedSignIn and request 2 starts; on the third, request
    // 1 is freed as request 2 takes its place.
    finishedSignIn = std::move(signIn);  // not freed inside its own callback
    signIn = std::make_unique<Networking::Runtime::ClientRequest::ClientSignInRequest>(
        [watched](const std::string& _reply) {
            if (watched) watched->OnSignedIn(_reply);
        },
        nullptr);
    signIn->Execute();
}

void SettingsController::OnSignedIn(const std::string& _reply) {
    auto reply = json::Decode<::Kiln_UIFramework::Runtime::Common::Data::SignUpData>(_reply);
    // A reply without a passport signed nothing in: the stored token, which every request
    // sends back, stays.
    if (!reply || reply->data.passport.empty()) return;
    if (auto* store = Helper::AppStore()) store->SetString("passport", reply->data.passport);
    auto claims = Networking::Runtime::ClientRequest::JWTHelper::DecodeTokenClaims(reply->data.passport);
    // Claims that cannot be decoded leave the previous user data in place, although the new
    // passport is already stored by then.
    if (claims) HomePagePresenter::UserData = claims.Value();
    ShowUser();
}

void SettingsController::ShowUser() {
    if (!presenter) return;
    const auto& user = HomePagePresenter::UserData.data;
    ::Kiln_UIFramework::Runtime::Common::CreateSpriteFromURL::Create(user.headimg, presenter->HeadImage);
    // Before any sign-in the template's own label stays.
    if (presenter->NickNameText && !user.nickname.empty()) {
        // The localizing component is switched off before the nickname is set, so that it does not
        // put its translated label back over it.
        if (auto* localized = presenter->NickNameText->GetComponent<ui::LocalizedText>()) localized->SetEnabled(false);
        presenter->NickNameText->SetText(user.nickname);
    }
}

void SettingsController::SwitchRoute(bool _isOut) {
    if (!_isOut) ShowUser();
    auto* rect = dynamic_cast<engine::RectTransform*>(GetTransform());
    // Leaving slides the page sideways by its own width, and entering brings it back to 0: a page
    // 1080 wide goes to x = 1080 and returns. It is only moved and faded here, not destroyed, so
    // its state is still there at the next showing.
    if (rect) tween::AnchorPosX(*rect, _isOut ? rect->GetRect().Width : 0.f, AnimateDuration);
    if (CanvasGroup) tween::Fade(*CanvasGroup, _isOut ? 0.f : 1.f, FadeDuration);
}

} // namespace UI::RuntimeUI

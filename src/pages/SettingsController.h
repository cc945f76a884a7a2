#pragma once
// SettingsController: the settings page ("SettingPage"). It shows the app's version and
// whether a newer build exists (checked when the page is made and after every language
// change), switches the language ("CN", "EN": the choice is stored at once, the switch runs
// over the next frames), runs the explicit version check ("GetVersion": the window shows also
// for a skipped build), opens the account and about pages, and slides out on "Hide". Every
// message of the account page signs in again and stores the new token and user record, which
// the page shows (avatar, name) whenever it comes to the front. Main thread.
#include <any>
#include <memory>
#include <string>
#include <vector>

#include "pages/SettingsPresenter.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "ui_framework/Common/IController.h"
#include "ui_framework/Common/UIBaseController.h"

namespace Kiln_UIFramework::Runtime::Managements {
class UILayerManager;
}
namespace TesselModule::Runtime::Cores::Common {
class BuiltInBrowser;
}
namespace Networking::Runtime::ClientRequest {
class ClientSignInRequest;
}

namespace UI::RuntimeUI {

class SettingsController : public ::Kiln_UIFramework::Runtime::Common::UIBaseController,
                           public ::Kiln_UIFramework::Runtime::Common::IController {
    TESSEL_COMPONENT(SettingsController)
public:
    SettingsController();
    ~SettingsController() override;

    engine::Ref<::Kiln_UIFramework::Runtime::Common::SettingsPresenter> presenter;
    std::unique_ptr<TesselModule::Runtime::Cores::Common::BuiltInBrowser> builtInBrowser;
    std::unique_ptr<TesselModule::Runtime::Cores::Common::BuiltInBrowser> aboutBrowser;
    // The manager the page navigates with; the app's single one unless a test sets another.
    ::Kiln_UIFramework::Runtime::Managements::UILayerManager* pages = nullptr;

    void Awake() override;
    void OnDestroy() override;
    void SetPresenter(::Kiln_UIFramework::Runtime::Common::SettingsPresenter* _presenter);
    void OnUserInput(const std::string& _command, const std::vector<std::any>& _args) override;
    void SwitchRoute(bool _isOut) override;
    // The account page's messages: each one signs in again.
    void SignInAgain();

private:
    void CheckVersion(bool _displayWindow);
    void CheckVersionQuietly();
    void OnSignedIn(const std::string& _reply);
    // The shared user record (HomePagePresenter::UserData) on the page: avatar and name.
    void ShowUser();

    std::unique_ptr<Networking::Runtime::ClientRequest::ClientSignInRequest> signIn;
    std::unique_ptr<Networking::Runtime::ClientRequest::ClientSignInRequest> finishedSignIn;  // freed on the next one
};

} // namespace UI::RuntimeUI

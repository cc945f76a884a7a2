#pragma once
// ErrorPageController: the page pushed over the home page when its sign-in or recommendation
// fails ("ErrorPage"). It is no dead end: while active it takes the notification
// "ErrorPageDataPush" [hint, operation] (two strings in an argument list; the home page posts
// it with "SignIn" or "Recommend"), shows the hint, and its button removes the page and posts
// "ErrorPageRetry" [operation] so that the page that failed sends the request again.
// Main thread.
#include <any>
#include <string>
#include <vector>

#include "pages/ErrorPagePresenter.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "ui_framework/Common/IController.h"
#include "ui_framework/Common/UIBaseController.h"

namespace Kiln_UIFramework::Runtime::Managements {
class UILayerManager;
}

namespace UI::RuntimeUI {

class ErrorPageController : public Kiln_UIFramework::Runtime::Common::UIBaseController,
                            public Kiln_UIFramework::Runtime::Common::IController {
    TESSEL_COMPONENT(ErrorPageController)
public:
    static constexpr const char* DataPushNotification = "ErrorPageDataPush";
    static constexpr const char* RetryNotification = "ErrorPageRetry";

    engine::Ref<ErrorPagePresenter> presenter;
    // The manager the page is removed from; the app's single one unless a test sets another.
    Kiln_UIFramework::Runtime::Managements::UILayerManager* pages = nullptr;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void SetPresenter(ErrorPagePresenter* _presenter);
    // _arg1: the hint shown; _arg2: the failed operation, which the button retries.
    void PushData(const std::string& _arg1, const std::string& _arg2);
    void OnUserInput(const std::string& _command, const std::vector<std::any>& _args) override;
    void SwitchRoute(bool _isOut) override;

    const std::string& FailedOperation() const { return failedOperation; }

private:
    std::string failedOperation;
};

} // namespace UI::RuntimeUI

/*
 * Shows a pushed hint, remembers the operation that failed and hands its name back in a
 * notification when the button is pressed. The observer lives from OnEnable to OnDisable, so a
 * push posted while the page is inactive does not arrive.
 */
#include "pages/ErrorPageController.h"

#include "pages/Helper.h"
#include "ui_framework/Common/UILayerId.h"
#include "ui_framework/Managements/UILayerManager.h"
#include "ui_framework/Util/NotificationCenter.h"

namespace UI::RuntimeUI {

namespace {

using Kiln_UIFramework::Runtime::Util::NotificationCenter;

// A text argument, or empty when it is missing or not a text.
std::string TextAt(const std::vector<std::any>& _args, size_t _index) {
    if (_index >= _args.size()) return {};
    if (const auto* text = std::any_cast<std::string>(&_args[_index])) return *text;
    // An any made from a string literal holds a const char*, not a std::string, so both types are
    // tried; a null pointer gives empty text.
    if (const auto* literal = std::any_cast<const char*>(&_args[_index])) return *literal ? *literal : "";
    return {};
}

} // namespace

void ErrorPageController::DescribeType(engine::TypeBuilder<ErrorPageController>& _type) { _type.Base<UIBaseController>(); }

void ErrorPageController::Awake() { SetPresenter(GetComponent<ErrorPagePresenter>()); }

void ErrorPageController::OnEnable() {
    UIBaseController::OnEnable();
    NotificationCenter::GetNotificationCenter().AddObserver(
        engine::Ref<ErrorPageController>(this), DataPushNotification,
        NotificationCenter::NotificationHandler([this](const std::vector<std::any>& _args) { PushData(TextAt(_args, 0), TextAt(_args, 1)); }));
}

void ErrorPageController::OnDisable() {
    NotificationCenter::GetNotificationCenter().RemoveObserver(engine::Ref<ErrorPageController>(this), DataPushNotification);
}

void ErrorPageController::SwitchRoute(bool _isOut) {
    // Removed pages are forgotten by the manager, so a removed error page goes for good.
    if (_isOut) DestroySelf();
}

void ErrorPageController::SetPresenter(ErrorPagePresenter* _presenter) {
    presenter = _presenter;
    if (_presenter) _presenter->RegisterIController(this);
}

void ErrorPageController::PushData(const std::string& _arg1, const std::string& _arg2) {
    // The operation is replaced even by an empty one, which turns the retry off, while an empty
    // hint leaves the shown text as it is.
    failedOperation = _arg2;
    if (presenter && presenter->HintText && !_arg1.empty()) presenter->HintText->SetText(_arg1);
}

void ErrorPageController::OnUserInput(const std::string& _command, const std::vector<std::any>&) {
    if (_command != "command") return;
    // Copied because removing the page can destroy this object, and its member with it, before the
    // notification is posted.
    const std::string operation = failedOperation;
    auto& manager = Helper::Pages(pages);
    // RemovePage names no page, so it is called just when the error page is the current one.
    if (manager.GetCurrentLayerId() == &Kiln_UIFramework::Runtime::Common::UILayerId::ErrorPage) manager.RemovePage();
    if (!operation.empty()) NotificationCenter::GetNotificationCenter().PostNotification(RetryNotification, {std::any(operation)});
}

} // namespace UI::RuntimeUI

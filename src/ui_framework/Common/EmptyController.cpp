#include "ui_framework/Common/EmptyController.h"


namespace Kiln_UIFramework::Runtime::Common {

void EmptyController::DescribeType(engine::TypeBuilder<EmptyController>& _type) { _type.Base<UIBaseController>(); }

void EmptyController::Start() { SetPresenter(GetComponent<EmptyPresenter>()); }

void EmptyController::SetPresenter(EmptyPresenter* _presenter) {
    presenter = _presenter;
    if (_presenter) _presenter->RegisterIController(this);
}

void EmptyController::OnUserInput(const std::string& _command, const std::vector<std::any>& _args) {
    (void)_command;
    (void)_args;
}

} // namespace Kiln_UIFramework::Runtime::Common

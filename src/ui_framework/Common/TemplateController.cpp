#include "ui_framework/Common/TemplateController.h"


namespace Kiln_UIFramework::Runtime::Common {

void TemplateController::DescribeType(engine::TypeBuilder<TemplateController>& _type) { _type.Base<UIBaseController>(); }

void TemplateController::Start() { SetPresenter(GetComponent<TemplatePresenter>()); }

void TemplateController::SetPresenter(TemplatePresenter* _presenter) {
    presenter = _presenter;
    if (_presenter) _presenter->RegisterIController(this);
}

void TemplateController::OnUserInput(const std::string& _command, const std::vector<std::any>& _args) {
    (void)_command;
    (void)_args;
}

} // namespace Kiln_UIFramework::Runtime::Common

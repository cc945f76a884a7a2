#pragma once
// TemplateController: the framework's minimal page: the pattern every page follows.
// On its first frame it finds the TemplatePresenter on its own object and links the two
// (SetPresenter); the presenter's button commands then reach OnUserInput, which does nothing here.
#include <any>
#include <string>
#include <vector>

#include "platform/engine/Ref.h"
#include "ui_framework/Common/IController.h"
#include "ui_framework/Common/TemplatePresenter.h"
#include "ui_framework/Common/UIBaseController.h"

namespace Kiln_UIFramework::Runtime::Common {

class TemplateController : public UIBaseController, public IController {
    TESSEL_COMPONENT(TemplateController)
public:
    engine::Ref<TemplatePresenter> presenter;

    void Start() override;
    // Stores _presenter and registers this controller with it.
    void SetPresenter(TemplatePresenter* _presenter);
    void OnUserInput(const std::string& _command, const std::vector<std::any>& _args) override;
};

} // namespace Kiln_UIFramework::Runtime::Common

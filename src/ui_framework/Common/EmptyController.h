#pragma once
// EmptyController: the application's minimal page (the "EmptyPage" template), a copy of the template pair.
// On its first frame it finds the EmptyPresenter on its own object and links the two
// (SetPresenter); the presenter's button commands then reach OnUserInput, which does nothing here.
#include <any>
#include <string>
#include <vector>

#include "platform/engine/Ref.h"
#include "ui_framework/Common/IController.h"
#include "ui_framework/Common/EmptyPresenter.h"
#include "ui_framework/Common/UIBaseController.h"

namespace Kiln_UIFramework::Runtime::Common {

class EmptyController : public UIBaseController, public IController {
    TESSEL_COMPONENT(EmptyController)
public:
    engine::Ref<EmptyPresenter> presenter;

    void Start() override;
    // Stores _presenter and registers this controller with it.
    void SetPresenter(EmptyPresenter* _presenter);
    void OnUserInput(const std::string& _command, const std::vector<std::any>& _args) override;
};

} // namespace Kiln_UIFramework::Runtime::Common

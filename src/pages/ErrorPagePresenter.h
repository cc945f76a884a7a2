#pragma once
// ErrorPagePresenter: the error page's view ("ErrorPage"): the hint, the button's label and
// the button. Every button forwards the one command "command".
#include <string>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "ui_framework/Common/PagePresenter.h"

namespace UI::RuntimeUI {

class ErrorPagePresenter : public Kiln_UIFramework::Runtime::Common::PagePresenter {
    TESSEL_COMPONENT(ErrorPagePresenter)
public:
    engine::Ref<ui::Text> HintText;
    engine::Ref<ui::Text> BtnText;
    engine::Ref<ui::Button> RetryBtn;

    void OnClick(const std::string& _command);
};

} // namespace UI::RuntimeUI

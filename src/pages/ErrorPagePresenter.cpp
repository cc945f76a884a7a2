#include "pages/ErrorPagePresenter.h"

namespace UI::RuntimeUI {

void ErrorPagePresenter::DescribeType(engine::TypeBuilder<ErrorPagePresenter>& _type) {
    // Not Base<PagePresenter>(): its OnClick, registered first, would be the one buttons call.
    _type.Field("HintText", &ErrorPagePresenter::HintText)
        .Field("BtnText", &ErrorPagePresenter::BtnText)
        .Field("RetryBtn", &ErrorPagePresenter::RetryBtn)
        .Method("OnClick", &ErrorPagePresenter::OnClick);
}

void ErrorPagePresenter::OnClick(const std::string&) { PagePresenter::OnClick("command"); }

} // namespace UI::RuntimeUI

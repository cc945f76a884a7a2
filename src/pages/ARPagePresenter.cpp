/*
 * Registers the view's two object references by name, on top of the description of its
 * PagePresenter base.
 */
#include "pages/ARPagePresenter.h"

namespace Kiln_UIFramework::Runtime::Common {

void ARPagePresenter::DescribeType(engine::TypeBuilder<ARPagePresenter>& _type) {
    _type.Base<PagePresenter>().Field("PlaceBtn", &ARPagePresenter::PlaceBtn).Field("AttentionWindow", &ARPagePresenter::AttentionWindow);
}

} // namespace Kiln_UIFramework::Runtime::Common

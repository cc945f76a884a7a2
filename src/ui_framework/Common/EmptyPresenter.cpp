/*
 * Registers PagePresenter as the base type, whose description holds the OnClick method.
 */
#include "ui_framework/Common/EmptyPresenter.h"

namespace Kiln_UIFramework::Runtime::Common {

void EmptyPresenter::DescribeType(engine::TypeBuilder<EmptyPresenter>& _type) { _type.Base<PagePresenter>(); }

} // namespace Kiln_UIFramework::Runtime::Common

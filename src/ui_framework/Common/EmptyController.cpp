/*
 * Registers PagePairController<EmptyPresenter> as the base type, which in turn registers
 * UIBaseController's fields.
 */
#include "ui_framework/Common/EmptyController.h"

namespace Kiln_UIFramework::Runtime::Common {

void EmptyController::DescribeType(engine::TypeBuilder<EmptyController>& _type) { _type.Base<PagePairController<EmptyPresenter>>(); }

} // namespace Kiln_UIFramework::Runtime::Common

/*
 * Registers PagePairController<TemplatePresenter> as the base type, which in turn registers
 * UIBaseController's fields.
 */
#include "ui_framework/Common/TemplateController.h"

namespace Kiln_UIFramework::Runtime::Common {

void TemplateController::DescribeType(engine::TypeBuilder<TemplateController>& _type) { _type.Base<PagePairController<TemplatePresenter>>(); }

} // namespace Kiln_UIFramework::Runtime::Common

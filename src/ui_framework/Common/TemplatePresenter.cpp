/*
 * Registers PagePresenter as the base type, whose description holds the OnClick method.
 */
#include "ui_framework/Common/TemplatePresenter.h"

namespace Kiln_UIFramework::Runtime::Common {

void TemplatePresenter::DescribeType(engine::TypeBuilder<TemplatePresenter>& _type) { _type.Base<PagePresenter>(); }

} // namespace Kiln_UIFramework::Runtime::Common

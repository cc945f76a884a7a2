#pragma once
// TemplateController: the framework's minimal page: the pattern every page follows; its behaviour is PagePairController's.
#include "platform/engine/ComponentRegistry.h"
#include "ui_framework/Common/TemplatePresenter.h"
#include "ui_framework/Common/PagePairController.h"

namespace Kiln_UIFramework::Runtime::Common {

class TemplateController : public PagePairController<TemplatePresenter> {
    TESSEL_COMPONENT(TemplateController)
};

} // namespace Kiln_UIFramework::Runtime::Common

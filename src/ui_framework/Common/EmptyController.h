#pragma once
// EmptyController: the application's minimal page (the "EmptyPage" template), a copy of the template pair; its behaviour is PagePairController's.
#include "platform/engine/ComponentRegistry.h"
#include "ui_framework/Common/EmptyPresenter.h"
#include "ui_framework/Common/PagePairController.h"

namespace Kiln_UIFramework::Runtime::Common {

class EmptyController : public PagePairController<EmptyPresenter> {
    TESSEL_COMPONENT(EmptyController)
};

} // namespace Kiln_UIFramework::Runtime::Common

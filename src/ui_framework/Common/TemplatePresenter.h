#pragma once
// TemplatePresenter: the presenter of the Template page pair, the pattern new pages copy; its behaviour is PagePresenter's.
#include "platform/engine/ComponentRegistry.h"
#include "ui_framework/Common/PagePresenter.h"

namespace Kiln_UIFramework::Runtime::Common {

class TemplatePresenter : public PagePresenter {
    TESSEL_COMPONENT(TemplatePresenter)
};

} // namespace Kiln_UIFramework::Runtime::Common

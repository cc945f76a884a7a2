#pragma once
// EmptyPresenter: the presenter of the Empty page pair ("EmptyPage"); its behaviour is PagePresenter's.
#include "platform/engine/ComponentRegistry.h"
#include "ui_framework/Common/PagePresenter.h"

namespace Kiln_UIFramework::Runtime::Common {

class EmptyPresenter : public PagePresenter {
    TESSEL_COMPONENT(EmptyPresenter)
};

} // namespace Kiln_UIFramework::Runtime::Common

#pragma once
// ARPagePresenter: the AR page's view ("ARPage"): the placement button and the attention
// window of the template; its buttons' commands go to the controller.
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"
#include "ui_framework/Common/PagePresenter.h"

namespace Kiln_UIFramework::Runtime::Common {

class ARPagePresenter : public PagePresenter {
    TESSEL_COMPONENT(ARPagePresenter)
public:
    engine::Ref<engine::SceneObject> PlaceBtn;
    // Part of the template, not driven by the page.
    engine::Ref<engine::SceneObject> AttentionWindow;
};

} // namespace Kiln_UIFramework::Runtime::Common

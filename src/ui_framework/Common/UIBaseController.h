#pragma once
// UIBaseController: the component on a page's root object, base of every page controller.
// The page manager shows pages with Show() and takes them off with SwitchRoute(true);
// derived pages run their enter transition in SwitchRoute(false) and their leave
// transition in SwitchRoute(true), and may destroy themselves on leaving (then they must
// leave through UILayerManager::RemovePage, the only call that forgets a page).
// Main thread, like every component.
#include <any>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/CanvasGroup.h"

namespace Kiln_UIFramework::Runtime::Common {

class UIBaseController : public engine::Behaviour {
    TESSEL_COMPONENT(UIBaseController)
public:
    // The page's fade group; looked up on the page object at each enable when the
    // template did not assign it.
    engine::Ref<ui::CanvasGroup> CanvasGroup;
    float FadeDuration = 0.25f;
    float AnimateDuration = 1.f;
    // The page's scene object, captured at each enable.
    engine::Ref<engine::SceneObject> self;

    // The enable handler; derived pages that extend it call this first.
    void OnEnable() override;
    virtual void Refresh(const std::vector<std::any>& _args);
    virtual void SwitchRoute(bool _isOut);

    // Activates the page object (when it still exists), then runs the enter transition.
    void Show();
    // Runs the leave transition.
    void Hide();
    // Destroys the page object (at the end of the frame) when it still exists; an instance
    // of the asset catalog is released through it (which destroys it and drops its hold).
    void DestroySelf();
};

} // namespace Kiln_UIFramework::Runtime::Common

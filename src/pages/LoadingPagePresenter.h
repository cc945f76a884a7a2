#pragma once
// LoadingPagePresenter: the loading page's view ("LoadingPage"): the progress bar, the retry
// button and the template of the tips notice, plus the experience entry and what a failed
// load asked for, so "Retry" can ask again.
#include <string>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"
#include "platform/tween/TweenHandle.h"
#include "platform/ui/Image.h"
#include "runtime/ARAlgorithmEntry.h"
#include "ui_framework/Common/PagePresenter.h"

namespace UI::RuntimeUI {

class LoadingPagePresenter : public Kiln_UIFramework::Runtime::Common::PagePresenter {
    TESSEL_COMPONENT(LoadingPagePresenter)
public:
    engine::Ref<ui::Image> LoadingBar;
    engine::Ref<engine::SceneObject> RetryButton;
    engine::Ref<engine::SceneObject> tipsToast;

    engine::Ref<TesselModule::Runtime::Cores::ARAlgorithmEntry> ArAlgorithmEntry;
    tween::TweenHandle LoadingTween;
    std::string experienceURL;
    std::string projectName;

    void Awake() override;
    // The scene's experience entry, when none is kept yet.
    void FindEntry();
};

} // namespace UI::RuntimeUI

/*
 * Registers the loading page's three template elements and finds the scene's experience entry for
 * its controller.
 */
#include "pages/LoadingPagePresenter.h"

namespace UI::RuntimeUI {

void LoadingPagePresenter::DescribeType(engine::TypeBuilder<LoadingPagePresenter>& _type) {
    _type.Base<PagePresenter>()
        .Field("LoadingBar", &LoadingPagePresenter::LoadingBar)
        .Field("RetryButton", &LoadingPagePresenter::RetryButton)
        .Field("tipsToast", &LoadingPagePresenter::tipsToast);
}

void LoadingPagePresenter::Awake() { FindEntry(); }

void LoadingPagePresenter::FindEntry() {
    // An entry already held is kept, so calling this again on every enable costs a scene search
    // only while none was found.
    if (!ArAlgorithmEntry) ArAlgorithmEntry = engine::SceneObject::FindObjectOfType<TesselModule::Runtime::Cores::ARAlgorithmEntry>();
}

} // namespace UI::RuntimeUI

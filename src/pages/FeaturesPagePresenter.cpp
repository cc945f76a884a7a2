/*
 * Makes the view's fields known to the engine's type system by name, on top of what PagePresenter
 * describes.
 */
#include "pages/FeaturesPagePresenter.h"

namespace Kiln_UIFramework::Runtime::Common {

// The strings are the keys and the pointers are the members behind them, so renaming a member
// leaves its key alone while changing a string changes the key. IsChinese is not listed and starts
// as false from its initialiser.
void FeaturesPagePresenter::DescribeType(engine::TypeBuilder<FeaturesPagePresenter>& _type) {
    _type.Base<PagePresenter>()
        .Field("ActivateColor", &FeaturesPagePresenter::ActivateColor)
        .Field("DeactivateColor", &FeaturesPagePresenter::DeactivateColor)
        .Field("DescriptionImage", &FeaturesPagePresenter::DescriptionImage)
        .Field("FeatureViewer", &FeaturesPagePresenter::FeatureViewer)
        .Field("agreenPrivacy", &FeaturesPagePresenter::agreenPrivacy)
        .Field("StartARBtn", &FeaturesPagePresenter::StartARBtn)
        .Field("PrivacyGroup", &FeaturesPagePresenter::PrivacyGroup)
        .Field("Dots", &FeaturesPagePresenter::Dots)
        .Field("CNTextSpriteName", &FeaturesPagePresenter::CNTextSpriteName)
        .Field("ENTextSpriteName", &FeaturesPagePresenter::ENTextSpriteName)
        .Field("CNAtlasName", &FeaturesPagePresenter::CNAtlasName)
        .Field("ENAtlasName", &FeaturesPagePresenter::ENAtlasName);
}

} // namespace Kiln_UIFramework::Runtime::Common

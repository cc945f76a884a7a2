/*
 * Registers the settings view's six widget members under string names, on top of those
 * PagePresenter describes.
 */
#include "pages/SettingsPresenter.h"

namespace Kiln_UIFramework::Runtime::Common {

void SettingsPresenter::DescribeType(engine::TypeBuilder<SettingsPresenter>& _type) {
    // A widget member added to the class needs its own entry here to be part of this description.
    _type.Base<PagePresenter>()
        .Field("HeadImage", &SettingsPresenter::HeadImage)
        .Field("NickNameText", &SettingsPresenter::NickNameText)
        .Field("VersionText", &SettingsPresenter::VersionText)
        .Field("Chinese", &SettingsPresenter::Chinese)
        .Field("English", &SettingsPresenter::English)
        .Field("VersionTips", &SettingsPresenter::VersionTips);
}

} // namespace Kiln_UIFramework::Runtime::Common

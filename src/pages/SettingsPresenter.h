#pragma once
// SettingsPresenter: the settings page's view ("SettingPage"): the avatar, the version with
// its newer-build marker and the two language toggles, and the signed-in user's name.
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "ui_framework/Common/PagePresenter.h"

namespace Kiln_UIFramework::Runtime::Common {

class SettingsPresenter : public PagePresenter {
    TESSEL_COMPONENT(SettingsPresenter)
public:
    engine::Ref<ui::Image> HeadImage;
    engine::Ref<ui::Text> NickNameText;  // the signed-in user's name
    engine::Ref<ui::Text> VersionText;
    engine::Ref<ui::Toggle> Chinese;
    engine::Ref<ui::Toggle> English;
    engine::Ref<engine::SceneObject> VersionTips;
};

} // namespace Kiln_UIFramework::Runtime::Common

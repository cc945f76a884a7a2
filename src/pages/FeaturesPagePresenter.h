#pragma once
// FeaturesPagePresenter: the first-launch introduction's view ("FeaturesPage"): the pictures
// of the introduction pages and the atlases they come from by language, the pager and its
// dots, the privacy agreement and the start button.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Toggle.h"
#include "ui_framework/Common/GUIDViewerController.h"
#include "ui_framework/Common/PagePresenter.h"

namespace Kiln_UIFramework::Runtime::Common {

class FeaturesPagePresenter : public PagePresenter {
    TESSEL_COMPONENT(FeaturesPagePresenter)
public:
    glm::vec4 ActivateColor{0.18f, 0.42f, 0.87f, 1.f};
    glm::vec4 DeactivateColor{0.8f, 0.82f, 0.86f, 1.f};
    std::vector<engine::Ref<ui::Image>> DescriptionImage;
    engine::Ref<UI::Kiln_UIFramework::Runtime::Common::GUIDViewerController> FeatureViewer;
    engine::Ref<ui::Toggle> agreenPrivacy;
    engine::Ref<ui::Button> StartARBtn;
    engine::Ref<engine::SceneObject> PrivacyGroup;
    std::vector<engine::Ref<ui::Image>> Dots;
    bool IsChinese = false;
    std::vector<std::string> CNTextSpriteName{"Mermaid_Text_cn", "Pterosaur_Text_cn"};
    std::vector<std::string> ENTextSpriteName{"Mermaid_Text_en", "Pterosaur_Text_en"};
    std::string CNAtlasName = "GuidText_CN_Atlas";
    std::string ENAtlasName = "GuidText_EN_Atlas";
};

} // namespace Kiln_UIFramework::Runtime::Common

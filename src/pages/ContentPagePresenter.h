#pragma once
// ContentPagePresenter: the experience catalog's elements (filled in by the "ContentPage"
// template) and the objects the page made: banners by item id, list entries by project id,
// dots in banner order. Buttons bind to OnClick (PagePresenter). Main thread.
#include <cstdint>
#include <map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "server/Data/ARSquareData.h"
#include "ui_framework/Common/PagePresenter.h"

namespace UI::RuntimeUI {

class ContentPagePresenter : public ::Kiln_UIFramework::Runtime::Common::PagePresenter {
    TESSEL_COMPONENT(ContentPagePresenter)
public:
    engine::Ref<engine::RectTransform> BannerRoot;
    engine::Ref<engine::RectTransform> DotRoot;
    engine::Ref<engine::RectTransform> ContentRoot;
    engine::Ref<engine::SceneObject> Blocker;
    glm::vec4 ActivateColor{1.f};
    glm::vec4 DeactivateColor{1.f, 1.f, 1.f, 0.5f};
    ::Kiln_UIFramework::Runtime::Common::Data::ARSquareData SquareData;
    engine::Ref<engine::SceneObject> ErrorPage;
    engine::Ref<ui::Text> ErrorHintText;
    engine::Ref<ui::Text> ErrorBtnText;
    engine::Ref<ui::Button> ErrorBtn;
    engine::Ref<engine::SceneObject> NetworkingNotReachableToast;

    // A key is taken before its object is awaited (a null entry meanwhile), so that an
    // overlapping reply skips it.
    std::map<int32_t, engine::Ref<engine::SceneObject>> ContentList;
    std::map<int32_t, engine::Ref<engine::SceneObject>> Banners;
    std::vector<engine::Ref<ui::Image>> Dots;
};

} // namespace UI::RuntimeUI

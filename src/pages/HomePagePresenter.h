#pragma once
// HomePagePresenter: the home page's interface elements (filled in by the "HomePage"
// template) and the runtime state its controller reads and writes. Buttons bind to OnClick
// (PagePresenter), which forwards the command to HomePageController. Main thread.
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "runtime/ARAlgorithmEntry.h"
#include "server/Analysis/ButtonEventAnalysis.h"
#include "server/ClientRequest/ClientRequestBase.h"
#include "server/Data/AdData.h"
#include "server/Data/UserData.h"
#include "ui_framework/Common/PagePresenter.h"

namespace UI::RuntimeUI {

class HomePagePresenter : public ::Kiln_UIFramework::Runtime::Common::PagePresenter {
    TESSEL_COMPONENT(HomePagePresenter)
public:
    engine::Ref<engine::RectTransform> RecommendWindow;
    engine::Ref<engine::RectTransform> ARExperiencesWindow;
    engine::Ref<ui::Text> RecommendTitleText;
    engine::Ref<ui::RoundedImage> RecommendBackground;
    engine::Ref<engine::SceneObject> AttentionWindow;
    engine::Ref<engine::SceneObject> NewTag;
    engine::Ref<engine::SceneObject> Elements;
    engine::Ref<engine::SceneObject> ScanEffect;
    engine::Ref<engine::SceneObject> ErrorPage;
    engine::Ref<ui::Text> ErrorHintText;
    engine::Ref<ui::Text> ErrorBtnText;
    engine::Ref<engine::SceneObject> WebCamAuthorization;
    engine::Ref<engine::SceneObject> NetworkingNotReachableToast;
    engine::Ref<engine::SceneObject> UnSupportDeviceWindow;
    engine::Ref<engine::SceneObject> AndroidButton;
    engine::Ref<engine::SceneObject> InfoView;
    engine::Ref<engine::SceneObject> LoadingView;

    // Claims of the signed-in user, shared by every page (the settings page reads headimg).
    static inline ::Kiln_UIFramework::Runtime::Common::Data::UserData UserData;
    // The last recommendation reply that held at least one item.
    std::optional<Data::AdData> RecommendData;
    engine::Ref<TesselModule::Runtime::Cores::ARAlgorithmEntry> AlgorithmEntry;
    std::string PassportTag = "passport";
    bool SignIn = false;
    std::unique_ptr<Networking::Runtime::Analysis::ButtonEventAnalysis> ButtonEventAnalysis;
    // Kept so that "Retry" can send the sign-in again.
    std::unique_ptr<Networking::Runtime::ClientRequest::ClientRequestBase> SigninRequestBase;
    std::string DisplayRecommendHandler;
    bool IsFirstTime = true;
};

} // namespace UI::RuntimeUI

/*
 * Runs the introduction pages: pictures in the user's language, dots that follow the slide, and a
 * start button tied to the privacy toggle. Awake settles the language, OnEnable connects the pager
 * and the toggle, and SwitchRoute fades the page in and starts loading the pictures. StartAR
 * records the first launch and replaces this page with the home page.
 */
#include "pages/FeaturesPageController.h"

#include "content/AssetsLoader.h"
#include "platform/catalog/SpriteAtlas.h"
#include "platform/device/Device.h"
#include "platform/tween/UiTweens.h"
#include "platform/ui/Sprite.h"
#include "server/ClientRequest/Gateway.h"
#include "services/BuiltInBrowser.h"
#include "ui_framework/Common/UILayerId.h"
#include "pages/Helper.h"
#include "ui_framework/Managements/UILayerManager.h"

namespace Kiln_UIFramework::Runtime::Common {

void FeaturesPageController::DescribeType(engine::TypeBuilder<FeaturesPageController>& _type) { _type.Base<UIBaseController>(); }

FeaturesPageController::FeaturesPageController() = default;
FeaturesPageController::~FeaturesPageController() = default;

Managements::UILayerManager& FeaturesPageController::Pages() {
    return UI::RuntimeUI::Helper::Pages(pages);
}

void FeaturesPageController::Awake() {
    SetPresenter(GetComponent<FeaturesPagePresenter>());
    if (!presenter) return;
    device::KeyValueTable* store = UI::RuntimeUI::Helper::AppStore();
    // An exact "zh-cn" selects the Chinese names and atlas; another value, or no store at all,
    // selects the English ones.
    presenter->IsChinese = store && store->GetString("Language") == "zh-cn";
}

// Subscribed at every enable (not only at creation), so a page shown again still reacts.
void FeaturesPageController::OnEnable() {
    UIBaseController::OnEnable();
    if (!presenter) return;
    // The handlers hold a Ref instead of this, so a call after the page is gone does nothing.
    engine::Ref<FeaturesPageController> watched(this);
    if (presenter->FeatureViewer)
        presenter->FeatureViewer->Slided = [watched](int _index) {
            if (watched) watched->Slided(_index);
        };
    if (presenter->agreenPrivacy)
        presenter->agreenPrivacy->OnValueChanged.AddListener([watched](bool _state) {
            if (watched) watched->AgreedPrivacy(_state);
        });
}

void FeaturesPageController::OnDisable() {
    if (!presenter) return;
    // Pairs with the AddListener in OnEnable, without which each new enable would add one more
    // handler. It drops listeners added elsewhere too.
    if (presenter->agreenPrivacy) presenter->agreenPrivacy->OnValueChanged.RemoveAllListeners();
    if (presenter->FeatureViewer) presenter->FeatureViewer->Slided = nullptr;
}

void FeaturesPageController::SetPresenter(FeaturesPagePresenter* _presenter) {
    presenter = _presenter;
    if (_presenter) _presenter->RegisterIController(this);
}

void FeaturesPageController::AgreedPrivacy(bool _state) {
    if (presenter && presenter->StartARBtn) presenter->StartARBtn->Interactable = _state;
}

void FeaturesPageController::Slided(int _index) {
    if (!presenter) return;
    // With three dots and index 1, dot 1 fades to ActivateColor and dots 0 and 2 to
    // DeactivateColor. An index matching no dot dims them all.
    for (size_t i = 0; i < presenter->Dots.size(); ++i)
        if (presenter->Dots[i])
            tween::Color(*presenter->Dots[i],
                         static_cast<int>(i) == _index ? presenter->ActivateColor : presenter->DeactivateColor, 0.1);
    // The privacy group and the start button stay hidden on the first picture, index 0, and show
    // from index 1 on.
    const bool shown = _index > 0;
    if (presenter->PrivacyGroup) presenter->PrivacyGroup->SetActive(shown);
    if (presenter->StartARBtn) presenter->StartARBtn->GetSceneObject()->SetActive(shown);
}

void FeaturesPageController::SwitchRoute(bool _isOut) {
    if (_isOut) {
        DestroySelf();
        return;
    }
    if (CanvasGroup) tween::Fade(*CanvasGroup, 1.f, FadeDuration);
    showing = ShowPictures();
}

engine::Task<> FeaturesPageController::ShowPictures() {
    // Kept in the coroutine's own frame, so the test after the await does not read this
    // controller, which may be gone by then.
    engine::Ref<FeaturesPagePresenter> view = presenter;
    if (!view) co_return;
    const std::vector<std::string> names = view->IsChinese ? view->CNTextSpriteName : view->ENTextSpriteName;
    const std::string atlasName = view->IsChinese ? view->CNAtlasName : view->ENAtlasName;
    engine::Ref<catalog::SpriteAtlas> atlas = co_await TesselModule::Runtime::Cores::Commom::AssetsLoader::LoadSpriteAtlas(atlasName);
    if (!view) co_return;  // the page went while the atlas loaded
    // The shorter list sets the limit: four names and three images fill three.
    for (size_t i = 0; i < names.size() && i < view->DescriptionImage.size(); ++i) {
        if (!view->DescriptionImage[i] || !atlas) continue;
        // A name the atlas does not hold leaves that picture empty.
        auto sprite = ui::Sprite::FromAtlas(*atlas, names[i]);
        view->DescriptionImage[i]->SetSprite(sprite ? sprite.Value() : ui::Sprite());
    }
    if (view->FeatureViewer) view->FeatureViewer->Init();
}

void FeaturesPageController::OnUserInput(const std::string& _command, const std::vector<std::any>&) {
    if (_command == "StartAR") {
        StartAR();
    } else if (_command == "Privacy") {
        // Held in a member because a local pointer would destroy the browser as soon as this call
        // returned; opening it again replaces the earlier one.
        privacyBrowser = std::make_unique<TesselModule::Runtime::Cores::Common::BuiltInBrowser>(
            [](TesselModule::Runtime::Cores::Common::BuiltInBrowser&, const web::WebViewMessage&) {}, nullptr, false);
        privacyBrowser->Show(Networking::Runtime::ClientRequest::Gateway::Privacy());
    }
}

engine::Task<> FeaturesPageController::StartAR() {
    if (device::KeyValueTable* store = UI::RuntimeUI::Helper::AppStore()) store->SetString("FirstLaunched", "true");
    // Fetched into a local before RemovePage, which can destroy this page; the lines after it use
    // no member.
    Managements::UILayerManager& manager = Pages();
    manager.RemovePage();
    co_await manager.AddPage(UILayerId::HomePage);
}

} // namespace Kiln_UIFramework::Runtime::Common

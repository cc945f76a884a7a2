/*
 * Builds the catalog from two chained requests: RequestData fetches the banners, DisplayBanner
 * makes them one at a time and at its end starts the list request, whose reply
 * DisplayARExperiences turns into entries. Both display routines are coroutines that suspend at
 * each instantiation, so they take an id in the presenter's map before the wait and check the page
 * again after it. Completions and coroutines watch the alive flag weakly; destroying the page or
 * changing the language sets it to false and so ends the work under way.
 */
#include "pages/ContentPageController.h"

#include "content/AssetsLoader.h"
#include "pages/ARExperienceElement.h"
#include "pages/BannerElement.h"
#include "pages/CreateSpriteFromURL.h"
#include "pages/Helper.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/json/Codec.h"
#include "platform/tween/UiTweens.h"
#include "platform/tween/Tweens.h"
#include "runtime/ARAlgorithmEntry.h"
#include "server/ClientRequest/Gateway.h"
#include "server/ClientRequest/LocalCookies.h"
#include "ui_framework/Common/GUIDViewerController.h"
#include "ui_framework/Common/LocaleSettings.h"
#include "ui_framework/Common/TextExtension.h"
#include "ui_framework/Common/UILayerId.h"
#include "ui_framework/Managements/MainCanvas.h"
#include "ui_framework/Util/NotificationCenter.h"

namespace UI::RuntimeUI {

namespace {

using ::Kiln_UIFramework::Runtime::Common::BannerElement;
using ::Kiln_UIFramework::Runtime::Common::CreateSpriteFromURL;
using ::Kiln_UIFramework::Runtime::Common::UILayerId;
using ::Kiln_UIFramework::Runtime::Managements::MainCanvas;
using Locale = UI::Kiln_UIFramework::Runtime::Common::LocaleSettings;
using Pager = UI::Kiln_UIFramework::Runtime::Common::GUIDViewerController;
namespace Request = Networking::Runtime::ClientRequest;
namespace Loader = TesselModule::Runtime::Cores::Commom;

// An object without a ui::Button is left unbound, and nothing is logged.
void Bind(engine::SceneObject& _object, std::function<void()> _click) {
    if (auto* button = _object.GetComponent<ui::Button>()) button->OnClick.AddListener(std::move(_click));
}

} // namespace

void ContentPageController::DescribeType(engine::TypeBuilder<ContentPageController>& _type) { _type.Base<UIBaseController>(); }

void ContentPageController::SetPresenter(ContentPagePresenter* _p) {
    presenter = _p;
    if (_p) _p->RegisterIController(this);
}

void ContentPageController::Start() {
    SetPresenter(GetComponent<ContentPagePresenter>());
    // The clean-up has to run before the reload: it replaces the alive flag and empties the maps,
    // so a request started before it would have its reply dropped.
    Locale::OnChangedLanguage.Add(this, &ContentPageController::CleanUpUIDataAndElements);
    Locale::OnChangedLanguage.Add(this, &ContentPageController::RequestData);
}

// The flag goes false first, so a reply that comes later does not touch the destroyed page. The
// listeners must go too, because the language event is static and outlives the page.
void ContentPageController::OnDestroy() {
    *alive = false;
    Locale::OnChangedLanguage.Remove(this, &ContentPageController::CleanUpUIDataAndElements);
    Locale::OnChangedLanguage.Remove(this, &ContentPageController::RequestData);
}

void ContentPageController::OnUserInput(const std::string& _command, const std::vector<std::any>& _args) {
    (void)_args;
    auto& pages = MainCanvas::PageManager();
    if (_command == "Back") {
        // The analysis object is null until the first slide-in has ended; clicks before that go
        // unreported.
        if (buttonEventAnalysis) buttonEventAnalysis->SendData("square_back", "点击成功标识", "0");
        if (auto* entry = engine::SceneObject::FindObjectOfType<TesselModule::Runtime::Cores::ARAlgorithmEntry>())
            entry->CallARAlgorithmResume();
        pages.SwitchRoute(UILayerId::HomePage);
    } else if (_command == "Menu") {
        pages.AddPage(UILayerId::SettingPage);
    } else if (_command == "Error_Back") {
        pages.SwitchRoute(UILayerId::HomePage);
    } else if (_command == "Retry") {
        // An error page stays up during the retry until DisplayARExperiences receives a list
        // reply. Ids already in the maps are skipped.
        RequestData();
    }
}

// Both directions animate the local x: to 0 when shown, to the page's own width when leaving, so a
// page 1080 wide ends at x = 1080. Without a RectTransform the call does nothing at all: no slide,
// no request, no deactivation.
void ContentPageController::SwitchRoute(bool _isOut) {
    auto* rect = dynamic_cast<engine::RectTransform*>(GetTransform());
    if (!rect) return;
    if (!_isOut) {
        // Shown again before the slide-out ended: its end must not deactivate the page in front.
        slideOut.Kill();
        // Input and loading wait for the end of the slide. The analysis object is made once, while
        // RequestData runs again on each arrival.
        tween::LocalMoveX(*rect, 0, AnimateDuration).SetEase(tween::Ease::InOutQuart).OnComplete([this] {
            if (auto* group = CanvasGroup.Get()) group->Interactable = true;
            if (!buttonEventAnalysis) buttonEventAnalysis = std::make_unique<Networking::Runtime::Analysis::ButtonEventAnalysis>();
            RequestData();
        });
        return;
    }
    // Input is off from the start of the slide-out, and the completion of a later slide-in turns
    // it on again. The handle is kept so that showing the page again can cancel the deactivation.
    if (auto* group = CanvasGroup.Get()) group->Interactable = false;
    slideOut = tween::LocalMoveX(*rect, rect->GetSize().x, AnimateDuration).SetEase(tween::Ease::OutQuart).OnComplete([this] {
        if (engine::SceneObject* object = self.Get()) object->SetActive(false);
    });
}

void ContentPageController::RequestData() {
    // Takes the flag of this moment, not the member: after a language change alive points to a new
    // flag, while this request still watches the old one, which is then false.
    std::weak_ptr<bool> watch = alive;
    try {
        bannerRequest = std::make_unique<Request::GetRecommendOrSquareData>(
            [this, watch](const Data::AdData& _data) { if (Helper::Live(watch)) DisplayBanner(_data); },
            Request::GetRecommendOrSquareData::Category::AR_square,
            [this, watch](const std::string& _text, Request::RequestState _state) { if (Helper::Live(watch)) FailedCallback(_text, _state); });
    } catch (const std::exception& _error) {
        // When the constructor throws, the assignment does not happen and bannerRequest keeps its
        // former value.
        engine::Log::Error(std::string("ContentPageController.RequestData: ") + _error.what());
    }
}

// The data is taken by value because the coroutine can outlive the callback that starts it; a
// reference to the reply could dangle after the first suspension.
engine::Task<> ContentPageController::DisplayBanner(Data::AdData _adData) {
    std::weak_ptr<bool> watch = alive;
    for (const Data::ListItem& item : _adData.data.list) {
        ContentPagePresenter* p = presenter.Get();
        if (!p || !p->BannerRoot || !p->DotRoot) co_return;
        if (p->Banners.contains(item.id)) continue;
        p->Banners[item.id] = {};  // taken: an overlapping reply skips it
        engine::Ref<engine::SceneObject> banner = co_await Loader::AssetsLoader::InstanceUIGameObject(BannerTemplate);
        // The order of these tests matters: presenter is a member, so it may be read only after
        // Live has shown that the page still exists. p is fetched again because the pointer from
        // before the wait may be stale.
        if (!Helper::Live(watch) || !(p = presenter.Get()) || !banner) {
            Helper::DropStale(banner);
            co_return;
        }
        // The lambda keeps its own copy of item, since _adData goes away with the coroutine while
        // the button stays.
        Bind(*banner, [this, watch, item] { if (Helper::Live(watch)) OnBannerClicked(item); });
        Helper::PlaceUnder(*banner, *p->BannerRoot, true);
        if (auto* element = banner->GetComponent<BannerElement>()) {
            CreateSpriteFromURL::Create(item.image, element->BackgroundImage);
            // The banner also names its item (a template without a title text shows only the picture).
            if (ui::Text* title = element->TitleText.Get()) title->SetText(item.title);
        }
        engine::Ref<engine::SceneObject> dot = co_await Loader::AssetsLoader::InstanceUIGameObject(DotTemplate);
        if (!Helper::Live(watch) || !(p = presenter.Get()) || !dot) {
            Helper::DropStale(dot);
            co_return;
        }
        Helper::PlaceUnder(*dot, *p->DotRoot, false);
        // The object replaces the null placeholder only when its dot exists too, so both are
        // recorded together and Dots follows the banner order.
        p->Banners[item.id] = banner;
        // A dot without an Image still takes a slot as a null reference, which keeps the later
        // indices in line with their banners.
        p->Dots.push_back(dot->GetComponent<ui::Image>());
    }
    ContentPagePresenter* p = presenter.Get();
    if (!p || !p->BannerRoot) co_return;
    if (auto* pager = p->BannerRoot->GetSceneObject()->GetComponent<Pager>()) {
        // Set anew on each reply: after a language change an earlier lambda would still watch the
        // old flag and ignore every slide.
        pager->Slided = [this, watch](int _index) { if (Helper::Live(watch)) OnDotSlided(_index); };
        pager->Init();
        // The pager reports its first page once, in its own Start, before any banner was
        // here: the dots show the banner in view now.
        OnDotSlided(pager->GetCurrentIndex());
    }
    // Reached also when the reply held no banners or the root has no pager, but not from the early
    // exits above.
    RequestProjectListData();
}

// Colours all dots instead of tracking the previous one: with three dots and _index 1, dot 1 goes
// to ActivateColor and dots 0 and 2 to DeactivateColor. An index outside the range leaves them all
// deactivated.
void ContentPageController::OnDotSlided(int _index) {
    ContentPagePresenter* p = presenter.Get();
    if (!p) return;
    for (size_t j = 0; j < p->Dots.size(); ++j)
        if (ui::Image* dot = p->Dots[j].Get())
            tween::Color(*dot, int(j) == _index ? p->ActivateColor : p->DeactivateColor, 0.1);
}

// The click is reported whatever the type; a data_type other than the two below opens nothing.
void ContentPageController::OnBannerClicked(const Data::ListItem& _item) {
    if (buttonEventAnalysis) buttonEventAnalysis->SendData("square_banner", "点击成功标识", _item.data_id);
    if (_item.data_type == "operate") {
        OpenDetail(std::any(_item.data_id));
    } else if (_item.data_type == "h5") {
        // Held in a member so that the browser outlives this call; opening another one destroys
        // the earlier object.
        browser = std::make_unique<TesselModule::Runtime::Cores::Common::BuiltInBrowser>([](auto&, const auto&) {}, nullptr, false);
        browser->Show(_item.data_id);
    }
}

void ContentPageController::OnEntryClicked(const ::Kiln_UIFramework::Runtime::Common::Data::Element& _element) {
    if (buttonEventAnalysis) buttonEventAnalysis->SendData("square_arlist", "点击成功标识", std::to_string(_element.project_id));
    // The detail page is opened by operate_id, while the report above and the map use project_id.
    // The cast fixes the type stored in the any, because any_cast matches only the exact type.
    OpenDetail(std::any(int32_t(_element.operate_id)));
}

// The detail page takes the id through its notification, which it handles with the same
// routine as a direct call.
engine::Task<> ContentPageController::OpenDetail(std::any _operationId) {
    // The page is awaited first, since a notification posted earlier could find no listener. No
    // member is used after the wait, so no check of the alive flag is needed.
    co_await MainCanvas::PageManager().AddPage(UILayerId::DetailPage);
    ::Kiln_UIFramework::Runtime::Util::NotificationCenter::GetNotificationCenter().PostNotification(
        "DisplayARExperienceDetail", std::vector<std::any>{std::move(_operationId)});
}

void ContentPageController::RequestProjectListData() {
    std::weak_ptr<bool> watch = alive;
    // The language is read on each call, so the reload after a language change sends the one set
    // by then.
    listRequest = std::make_unique<Request::GeneralServerRequest>(
        Request::Gateway::ProjectList() + "?lang=" + Request::LocalCookies::Language(),
        [this, watch](const std::string& _text) { if (Helper::Live(watch)) DisplayARExperiences(_text); },
        [this, watch](const std::string& _text, Request::RequestState _state) { if (Helper::Live(watch)) FailedCallback(_text, _state); });
    try {
        listRequest->SendRequest(http::Method::Get, std::nullopt);
    } catch (const std::exception& _error) {
        engine::Log::Error(std::string("ContentPageController.RequestProjectListData: ") + _error.what());
    }
}

engine::Task<> ContentPageController::DisplayARExperiences(std::string _dataText) {
    std::weak_ptr<bool> watch = alive;
    ContentPagePresenter* p = presenter.Get();
    if (!p) co_return;
    // A reply has arrived, so an error page from an earlier attempt is hidden; a text that does
    // not decode shows it again below.
    if (auto* error = p->ErrorPage.Get()) error->SetActive(false);
    auto reply = json::Decode<::Kiln_UIFramework::Runtime::Common::Data::ARSquareData>(_dataText);
    if (!reply) {
        engine::Log::Error("ContentPageController.DisplayARExperiences: " + reply.Error());
        if (auto* error = p->ErrorPage.Get()) error->SetActive(true);
        co_return;
    }
    // The elements live in reply, inside the coroutine's frame, so the reference stays valid
    // across the waits.
    for (const auto& element : reply.Value().data.list) {
        if (!Helper::Live(watch) || !(p = presenter.Get()) || !p->Blocker || !p->ContentRoot) break;
        if (p->ContentList.contains(element.project_id)) continue;
        p->ContentList[element.project_id] = {};  // taken: an overlapping reply skips it
        engine::Ref<engine::SceneObject> entry;
        std::string failure;
        try {
            entry = co_await Loader::AssetsLoader::InstanceUIGameObject(ElementTemplate);
        } catch (const std::exception& _error) {
            // Only the text is kept here. The failure is handled after the page check below,
            // because the page may have gone during the wait.
            failure = _error.what();
        }
        if (!Helper::Live(watch) || !(p = presenter.Get())) {
            Helper::DropStale(entry);
            co_return;
        }
        auto* fields = entry ? entry->GetComponent<ARExperienceElement>() : nullptr;
        if (!fields) {
            // The key is released so that a retry can make this entry; a placeholder left behind
            // would have it skipped.
            p->ContentList.erase(element.project_id);
            engine::Log::Error("ContentPageController: cannot make a list entry: " +
                               (failure.empty() ? std::string("'") + ElementTemplate + "' has no ARExperienceElement" : failure));
            if (auto* error = p->ErrorPage.Get()) error->SetActive(true);
            co_return;
        }
        Bind(*entry, [this, watch, element] { if (Helper::Live(watch)) OnEntryClicked(element); });
        Helper::PlaceUnder(*entry, *p->ContentRoot, false);
        if (auto* title = fields->TitleText.Get()) title->SetText(element.title);
        if (auto* summary = fields->SubTitleText.Get())
            UI::Kiln_UIFramework::Runtime::Common::TextExtension::SetTextWithEllipsis(*summary, element.list_summary);
        if (auto* views = fields->ViewCountText.Get()) views->SetText(std::to_string(element.view_num));
        CreateSpriteFromURL::Create(element.list_image, fields->HeadIconImage);
        // From here on the clean-up can destroy the entry; until now the map held only a null
        // placeholder.
        p->ContentList[element.project_id] = entry;
    }
    if (!(p = presenter.Get())) co_return;
    if (auto* error = p->ErrorPage.Get()) error->SetActive(false);
    // An empty list gets here too, so the blocker also leaves a catalog without entries.
    if (engine::SceneObject* blocker = p->Blocker.Get()) {
        // The fade goes on after this coroutine has ended, so its completion holds a Ref and
        // checks it instead of keeping a raw pointer.
        engine::Ref<engine::SceneObject> watched = blocker;
        if (auto* group = blocker->GetComponent<ui::CanvasGroup>()) {
            tween::Fade(*group, 0.f, 0.25).OnComplete([watched] {
                if (engine::SceneObject* live = watched.Get()) live->SetActive(false);
            });
        } else {
            blocker->SetActive(false);
        }
    }
}

// Both requests fail into this method. Text and state are ignored, so the same error page appears
// whichever request failed.
void ContentPageController::FailedCallback(const std::string& _arg1, Networking::Runtime::ClientRequest::RequestState _arg2) {
    (void)_arg1;
    (void)_arg2;
    if (ContentPagePresenter* p = presenter.Get(); p && p->ErrorPage) p->ErrorPage->SetActive(true);
}

void ContentPageController::CleanUpUIDataAndElements() {
    ContentPagePresenter* p = presenter.Get();
    if (!p) return;
    // Replies and instantiations still under way belong to the old catalog: they must not
    // put their keys and objects back into the emptied page.
    *alive = false;
    // A new flag is needed: setting the old one back to true would revive the coroutines that
    // still watch it.
    alive = std::make_shared<bool>(true);
    // Null entries are placeholders of instantiations under way; there is no object to destroy
    // yet.
    for (auto& [id, banner] : p->Banners) if (banner) engine::Destroy(banner.Get());
    p->Banners.clear();
    // Dots holds Image components, so the scene object that carries each one is destroyed, not
    // just the component.
    for (auto& dot : p->Dots) if (dot) engine::Destroy(dot->GetSceneObject());
    p->Dots.clear();
    for (auto& [id, entry] : p->ContentList) if (entry) engine::Destroy(entry.Get());
    p->ContentList.clear();
    if (engine::SceneObject* blocker = p->Blocker.Get()) {
        blocker->SetActive(true);
        // The fade after the last load left the alpha at 0; without this the blocker would be
        // active but invisible.
        if (auto* group = blocker->GetComponent<ui::CanvasGroup>()) group->SetAlpha(1.f);
    }
    // The destroyed instances give their templates back to the catalog themselves.
}

} // namespace UI::RuntimeUI

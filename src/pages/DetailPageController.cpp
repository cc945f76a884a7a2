/*
 * Turns an operation id into a filled detail page and back into an empty one. The id goes out in a
 * request, the reply is decoded into the presenter's arExperienceDetailData, and the texts are set
 * at once while the video, pictures and markers join as their loads finish. The button commands
 * read that stored record. Network and loading steps take a weak copy of the alive flag when they
 * start and test it before touching the page; ResetPage and OnDestroy clear the flag to cut them
 * off. Awake has to run first, because it finds the presenter the other methods work on.
 */
#include "pages/DetailPageController.h"

#include <charconv>
#include <span>

#include "capture/Screenshot.h"
#include "content/AssetsLoader.h"
#include "pages/CreateSpriteFromURL.h"
#include "pages/Helper.h"
#include "platform/device/Device.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/json/Codec.h"
#include "platform/net/WebRequest.h"
#include "platform/render/ImageCodec.h"
#include "platform/tween/Tweens.h"
#include "platform/tween/UiTweens.h"
#include "platform/ui/Button.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Sprite.h"
#include "server/ClientRequest/Gateway.h"
#include "ui_framework/Managements/MainCanvas.h"
#include "ui_framework/Util/NotificationCenter.h"

namespace UI::RuntimeUI {

namespace {

using ::Kiln_UIFramework::Runtime::Managements::MainCanvas;
using ::Kiln_UIFramework::Runtime::Util::NotificationCenter;
namespace Request = Networking::Runtime::ClientRequest;
namespace Loader = TesselModule::Runtime::Cores::Commom;

// Text or 32-bit integer; none for anything else or text that is not a whole decimal.
std::optional<int32_t> OperationId(const std::any& _value) {
    // any_cast matches the exact stored type, so the sender must put in an int32_t or a
    // std::string; an id stored as a long or as a plain literal ends as nullopt.
    if (const auto* number = std::any_cast<int32_t>(&_value)) return *number;
    const std::string* text = std::any_cast<std::string>(&_value);
    if (!text) return std::nullopt;
    int32_t id = 0;
    // from_chars stops at the first character that does not belong to the number. "42" is read to
    // the end and gives 42; "42a" stops before the a, so end is not the text's end and the id is
    // refused; "3000000000" is out of range for 32 bits and sets error.
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), id);
    if (error != std::errc() || end != text->data() + text->size() || text->empty()) return std::nullopt;
    return id;
}

std::shared_ptr<render::Texture> Decode(const std::string& _body) {
    return ::Kiln_UIFramework::Runtime::Common::CreateSpriteFromURL::DecodeTexture(_body);
}

// Both tests are false on a platform other than these two: the size text then shows the iOS
// figure, and StartExperience passes on an empty address.
bool OnIos() { return device::Device::Current()->Platform() == device::RuntimePlatform::IPhonePlayer; }
bool OnAndroid() { return device::Device::Current()->Platform() == device::RuntimePlatform::Android; }

} // namespace

void DetailPageController::DescribeType(engine::TypeBuilder<DetailPageController>& _type) { _type.Base<UIBaseController>(); }

// Links both ways: the page keeps the presenter and the presenter is given this object as its
// controller. Null is accepted and leaves the page without a view, which the other methods test
// for.
void DetailPageController::SetPresenter(DetailPagePresenter* _p) {
    presenter = _p;
    if (_p) _p->RegisterIController(this);
}

void DetailPageController::Awake() {
    // The handler holds a bare this, so the entry must be gone before the object is. OnDestroy
    // removes it with the same key, the object pointer cast to engine::Object plus the name.
    NotificationCenter::GetNotificationCenter().AddObserver(
        static_cast<const engine::Object*>(this), DetailNotification,
        NotificationCenter::NotificationHandler([this](const std::vector<std::any>& _args) { DisplayARExperienceDetail(_args); }));
    SetPresenter(GetComponent<DetailPagePresenter>());
    buttonEventAnalysis = std::make_unique<Networking::Runtime::Analysis::ButtonEventAnalysis>();
    // Looked up once and kept on the presenter; if the scene has no such object, StartExperience
    // skips its calls on it.
    if (DetailPagePresenter* p = presenter.Get())
        p->algorithmEntry = engine::SceneObject::FindObjectOfType<TesselModule::Runtime::Cores::ARAlgorithmEntry>();
}

void DetailPageController::OnEnable() {
    UIBaseController::OnEnable();
    if (DetailPagePresenter* p = presenter.Get()) p->destroyed = false;
}

// The flag is cleared before anything is aborted, so a completion set off by an abort already
// finds the page gone.
void DetailPageController::OnDestroy() {
    *alive = false;
    NotificationCenter::GetNotificationCenter().RemoveObserver(static_cast<const engine::Object*>(this), DetailNotification);
    generalServerRequest.reset();  // aborts the request; no callback follows
    if (DetailPagePresenter* p = presenter.Get()) {
        p->destroyed = true;
        // These two handles refer to the latest picture and marker request, as each new one
        // overwrites the last. Earlier requests may still answer, and the cleared flag is what
        // stops their callbacks.
        if (p->imageRequest) p->imageRequest->Abort();
        if (p->markerRequest) p->markerRequest->Abort();
    }
}

// Text form of the id for the analysis calls: a project_id of 57 gives "57", and "0" stands in
// while no detail is loaded.
std::string DetailPageController::ProjectIdText() const {
    const DetailPagePresenter* p = presenter.Get();
    return p && p->arExperienceDetailData ? std::to_string(p->arExperienceDetailData->data.project_id) : "0";
}

// The first argument is the operation id. A missing or unreadable one returns before any change,
// so the detail on display and its request stay as they were.
void DetailPageController::DisplayARExperienceDetail(const std::vector<std::any>& _args) {
    DetailPagePresenter* p = presenter.Get();
    if (!p || _args.empty()) return;
    std::optional<int32_t> id = OperationId(_args[0]);
    if (!id) return;
    // Stored before the request is sent, so that Retry can repeat it after a failure.
    p->dataId = *id;
    std::weak_ptr<bool> watch = alive;
    // Replacing the pointer destroys the request for an earlier id, which aborts it; of two quick
    // calls, the later one fills the page. An id of 42 ends the address with "?operate_id=42".
    generalServerRequest = std::make_unique<Request::GeneralServerRequest>(
        Request::Gateway::GetProjectDetail() + "?operate_id=" + std::to_string(*id),
        [this, watch](const std::string& _text) { if (Helper::Live(watch)) Display(_text); },
        [this, watch](const std::string&, Request::RequestState) {
            if (!Helper::Live(watch)) return;
            // Shown for whatever state the request failed with; the next reply that Display gets
            // through hides it again.
            if (DetailPagePresenter* live = presenter.Get()) Helper::SetShown(live->ErrorPage, true);
        });
    // A throw while sending is logged here and does not travel on to the notification's poster or
    // the Retry command.
    try {
        generalServerRequest->SendRequest(http::Method::Get, std::nullopt);
    } catch (const std::exception& _error) {
        engine::Log::Error(std::string("DetailPageController.DisplayARExperienceDetail: ") + _error.what());
    }
}

// The reply text is taken by value because this is a coroutine: a reference to the callback's
// argument could dangle once the first await suspends.
engine::Task<> DetailPageController::Display(std::string _replyText) {
    std::weak_ptr<bool> watch = alive;
    DetailPagePresenter* p = presenter.Get();
    if (!p || p->destroyed) co_return;
    // A reply that cannot be decoded is logged and changes nothing on the page, so the cover stays
    // over it.
    auto reply = json::Decode<::Kiln_UIFramework::Runtime::Common::Data::ARExperienceDetailData>(_replyText);
    if (!reply) {
        engine::Log::Error("DetailPageController: " + reply.Error());
        co_return;
    }
    p->arExperienceDetailData = reply.Value();
    // The code below reads this copy and not the presenter's record, which ResetPage can empty
    // while the await is pending.
    const auto data = reply.Value().data;
    if (auto* t = p->TitleText.Get()) t->SetText(data.title);
    if (auto* t = p->DescriptText.Get()) t->SetText(data.detail_content);
    if (auto* t = p->BundleSizeText.Get()) t->SetText(OnAndroid() ? data.android_resource.bundle_size : data.ios_resource.bundle_size);
    if (auto* t = p->ViewText.Get()) t->SetText(std::to_string(data.view_num));
    // Arrows make sense from two elements on: a video and one picture give 1 + 1 = 2 and show
    // them, a single picture without video gives 0 + 1 = 1 and leaves them alone.
    const size_t media = (data.detail_video.empty() ? 0 : 1) + data.detail_images.size();
    if (media >= 2) {
        Helper::SetShown(p->LeftArrowBanner, true);
        Helper::SetShown(p->RightArrowBanner, true);
    }
    if (!data.detail_video.empty()) {
        // Awaited before the picture loop starts, so no picture can join the strip ahead of the
        // video.
        engine::Ref<engine::SceneObject> video = co_await Loader::AssetsLoader::InstanceUIGameObject(VideoTemplate);
        // The page may have been left or destroyed during the await, so the flag is tested and the
        // presenter fetched again. An element that arrives too late belongs to no list yet, hence
        // it is handed to DropStale here.
        if (!Helper::Live(watch) || !(p = presenter.Get()) || !video || !p->DetailListRoot) {
            Helper::DropStale(video);
            co_return;
        }
        Helper::PlaceUnder(*video, *p->DetailListRoot, true);
        // The Prepared handler is added before Prepare is called, so the event cannot come while
        // nobody listens.
        if (auto* player = video->GetComponent<media::VideoPlayer>()) {
            p->VideoPlayer = player;
            // The player draws into its own texture; the element's picture shows it.
            if (auto* screen = video->GetComponent<ui::RawImage>())
                player->Prepared.Add(*screen, [screen](media::VideoPlayer& _player) {
                    screen->SetTexture(engine::Ref<render::Texture>(_player.GetTexture()));
                });
            player->Url = data.detail_video;
            // Opening puts the first picture on the texture; a step forward alone would do
            // nothing on a stream that is not open yet.
            player->Prepare();
        }
        if (auto* button = video->GetComponent<ui::Button>())
            button->OnClick.AddListener([this, watch] { if (Helper::Live(watch)) VideoController(false); });
        p->HeadImages.push_back(video);
    }
    // The tasks are not awaited: Display goes on to uncover the page without waiting for the
    // pictures.
    for (const std::string& url : data.detail_images) AddPicture(url);
    if (engine::SceneObject* blocker = p->Blocker.Get()) {
        auto* group = blocker->GetComponent<ui::CanvasGroup>();
        // Swaps the cover for the buttons and texts, at the end of the fade or at once when the
        // cover has no CanvasGroup. The flag keeps a fade from an earlier detail from uncovering a
        // page that was reset meanwhile.
        auto shown = [this, watch] {
            if (!Helper::Live(watch)) return;
            DetailPagePresenter* live = presenter.Get();
            if (!live) return;
            Helper::SetShown(live->Blocker, false);
            Helper::SetShown(live->Buttons, true);
            Helper::SetShown(live->TextGroup, true);
        };
        if (group) tween::Fade(*group, 0.f, FadeDuration).OnComplete(shown);
        else shown();
    }
    if (data.recognize_images.size() > 1) {
        Helper::SetShown(p->LeftArrowMarker, true);
        Helper::SetShown(p->RightArrowMaker, true);
    }
    for (const std::string& url : data.recognize_images) {
        // MarkerMark lists the addresses whose marker is already on the strip, so loading the same
        // detail again does not ask for those twice.
        if (std::find(p->MarkerMark.begin(), p->MarkerMark.end(), url) != p->MarkerMark.end()) continue;
        // The HTTP layer refuses a text that is no address by throwing: that marker stays
        // absent, and the ones after it are still asked for.
        try {
            p->markerRequest = http::WebRequest::Get(url, {}, [this, watch, url](const http::WebResult& _result) {
                if (Helper::Live(watch) && _result.Ok()) AddMarker(url, _result.Body);
            });
        } catch (const engine::PreconditionError& _refused) {
            engine::Log::Error(std::string("DetailPageController: marker ") + _refused.what());
        }
    }
    // Clears away the error page of an earlier failed try once a Retry has succeeded.
    Helper::SetShown(p->ErrorPage, false);
}

// The first download only decides when, and so in which order, the picture joins the strip.
engine::Task<> DetailPageController::AddPicture(std::string _url) {
    // Taken before the first await: a reset gives the member a new flag, and this coroutine must
    // go on watching the old one.
    std::weak_ptr<bool> watch = alive;
    try {
        co_await http::WebRequest::GetTextureAsync(_url);
    } catch (const engine::PreconditionError&) {
        // An address the HTTP layer refuses: the element joins now, left without a picture
        // (CreateSpriteToImage asks for none).
    }
    // Tested between the two awaits so that a page already left does not have an element made for
    // it; the second test covers the time the template takes.
    if (!Helper::Live(watch)) co_return;
    engine::Ref<engine::SceneObject> picture = co_await Loader::AssetsLoader::InstanceUIGameObject(PictureTemplate);
    DetailPagePresenter* p = presenter.Get();
    if (!Helper::Live(watch) || !p || !picture || !p->DetailListRoot) {
        Helper::DropStale(picture);
        co_return;
    }
    Helper::PlaceUnder(*picture, *p->DetailListRoot, true);
    CreateSpriteToImage(_url, picture->GetComponent<ui::Image>());
    // ResetPage destroys what this list holds; an element missing from it would stay on the strip
    // under the next detail.
    p->HeadImages.push_back(picture);
}

// Builds one marker from downloaded bytes. Bytes that do not decode return before either list
// grows, so MarkerList and MarkerMark stay parallel, entry for entry.
void DetailPageController::AddMarker(const std::string& _url, const std::string& _body) {
    DetailPagePresenter* p = presenter.Get();
    if (!p || !p->MarkerListRoot) return;
    std::shared_ptr<render::Texture> texture = Decode(_body);
    if (!texture) return;
    engine::SceneObject* marker = engine::SceneObject::Create("Maker", nullptr, engine::TransformKind::Rect);
    auto* rect = static_cast<engine::RectTransform*>(marker->GetTransform());
    rect->SetParent(p->MarkerListRoot.Get(), false);
    rect->SetLocalScale(glm::vec3(1.f));
    rect->SetLocalPosition(glm::vec3(0.f));
    rect->SetSizeDelta({MarkerWidth, MarkerHeight});
    marker->AddComponent<ui::RawImage>()->SetTexture(texture);
    p->MarkerList.push_back(marker);
    p->MarkerMark.push_back(_url);
    // The pager is started once the strip is complete: with three recognize_images the first two
    // arrivals pass by and the third calls Init.
    if (p->arExperienceDetailData && p->MarkerListRoot->GetChildCount() >= p->arExperienceDetailData->data.recognize_images.size())
        if (auto* pager = p->GUIDViewer.Get()) pager->Init();
}

bool DetailPageController::IsUrl(const std::string& _url) { return ::Kiln_UIFramework::Runtime::Common::CreateSpriteFromURL::IsUrl(_url); }

// Fetches the picture for an element already on the strip. The image is held as a Ref because the
// element can be destroyed before the reply comes. Text that fails IsUrl starts no request.
void DetailPageController::CreateSpriteToImage(const std::string& _imageUrl, engine::Ref<ui::Image> _image) {
    DetailPagePresenter* p = presenter.Get();
    if (!p || !IsUrl(_imageUrl)) return;
    std::weak_ptr<bool> watch = alive;
    // IsUrl searches the text; the HTTP layer refuses what is not a whole address by throwing.
    try {
        p->imageRequest = http::WebRequest::Get(_imageUrl, {}, [this, watch, _image](const http::WebResult& _result) {
            if (!Helper::Live(watch) || !_result.Ok()) return;
            // The element's image is clear until its picture arrives: an image without a
            // sprite would draw a plain white block over the strip.
            if (ui::Image* image = _image.Get())
                if (::Kiln_UIFramework::Runtime::Common::CreateSpriteFromURL::SetPicture(*image, _result.Body)) image->Color.a = 1.f;
            DetailPagePresenter* live = presenter.Get();
            if (!live || !live->DetailListRoot) return;
            // Runs at each successful reply, so Init is called again as the strip grows, and
            // Slided is replaced by an equal handler. Sliding to another element force-stops the
            // video.
            if (auto* pager = live->DetailListRoot->GetSceneObject()->GetComponent<UI::Kiln_UIFramework::Runtime::Common::GUIDViewerController>()) {
                pager->Init();
                pager->Slided = [this, watch](int) { if (Helper::Live(watch)) VideoController(true); };
            }
        });
    } catch (const engine::PreconditionError& _refused) {
        engine::Log::Error(std::string("DetailPageController: picture ") + _refused.what());
    }
}

// With _forceStop the video ends stopped whatever it was doing; otherwise the call toggles. A
// click while playing pauses and shows the overlay, the next click plays and hides it. Without a
// video nothing happens.
void DetailPageController::VideoController(bool _forceStop) {
    DetailPagePresenter* p = presenter.Get();
    media::VideoPlayer* player = p ? p->VideoPlayer.Get() : nullptr;
    if (!player) return;
    engine::Transform* element = player->GetTransform();
    auto overlay = [element](bool _shown) {
        // The overlay is found by position as the first child of the player's element, so the
        // video template must keep it first.
        if (element && element->GetChildCount() > 0) element->GetChild(0)->GetSceneObject()->SetActive(_shown);
    };
    if (_forceStop) {
        player->Pause();
        player->Stop();
        overlay(true);
    } else if (player->IsPlaying()) {
        player->Pause();
        overlay(true);
    } else {
        player->Play();
        overlay(false);
    }
}

void DetailPageController::OnUserInput(const std::string& _command, const std::vector<std::any>& _args) {
    (void)_args;
    DetailPagePresenter* p = presenter.Get();
    if (!p) return;
    if (_command == "Back") {
        // Reported before the page is hidden, while the record ProjectIdText reads is still there.
        if (p->arExperienceDetailData && buttonEventAnalysis) buttonEventAnalysis->SendData("ardetail_back", "点击成功标识", ProjectIdText());
        MainCanvas::PageManager().HidePage(1);
    } else if (_command == "ARExperience") {
        StartExperience();
    } else if (_command == "DownloadMarker") {
        DownloadMarker();
    } else if (_command == "Retry") {
        // dataId is an int32_t, one of the two types OperationId accepts, so this takes the same
        // path as the notification.
        DisplayARExperienceDetail({std::any(p->dataId)});
    } else if (_command == "Error_Back") {
        Helper::SetShown(p->ErrorPage, false);
    }
}

void DetailPageController::StartExperience() {
    DetailPagePresenter* p = presenter.Get();
    if (!p || !p->arExperienceDetailData) return;
    const auto& data = p->arExperienceDetailData->data;
    // With no resource for the running platform the command ends here: nothing is reported and the
    // page stays.
    if (OnIos() && data.ios_resource.json.empty()) return;
    if (OnAndroid() && data.android_resource.json.empty()) return;
    if (auto* entry = p->algorithmEntry.Get()) entry->CallARAlgorithmResume();
    if (buttonEventAnalysis) buttonEventAnalysis->SendData("ardetail_play", "点击成功标识", ProjectIdText());
    // Both texts are copied before HidePage, because data refers into the presenter's record and a
    // page reset destroys that record.
    const std::string address = OnIos() ? data.ios_resource.json : OnAndroid() ? data.android_resource.json : std::string();
    const std::string projectName = data.project_name;
    MainCanvas::PageManager().HidePage(2);
    if (auto* entry = p->algorithmEntry.Get()) entry->DownloadARExperience(address, projectName);
}

void DetailPageController::DownloadMarker() {
    DetailPagePresenter* p = presenter.Get();
    if (!p || !p->arExperienceDetailData) return;
    if (buttonEventAnalysis) buttonEventAnalysis->SendData("ardetail_download", "点击成功标识", ProjectIdText());
    const int index = p->GUIDViewer ? p->GUIDViewer->GetCurrentIndex() : 0;
    // The pager's index is checked against the markers that have arrived: with two in the list,
    // index 2 saves nothing.
    if (index < 0 || size_t(index) >= p->MarkerList.size() || !p->MarkerList[size_t(index)]) return;
    auto* image = p->MarkerList[size_t(index)]->GetComponent<ui::RawImage>();
    if (!image || !image->GetTexture()) return;
    RecordCapture::Runtime::Screenshot::GetScreenShot().SaveToAlbum("Marker", image->GetTexture(), false);
    if (engine::RectTransform* toast = p->SavedMarkerToast.Get()) {
        toast->GetSceneObject()->SetActive(true);
        // A Ref, since the toast may be destroyed while it moves. It travels to 0 in 0.5, rests
        // for 2 and returns to 221 in 0.5, which makes 3 in all.
        engine::Ref<engine::RectTransform> watched = toast;
        tween::AnchorPosY(*toast, 0, 0.5).SetEase(tween::Ease::OutBounce).OnComplete([watched] {
            if (engine::RectTransform* live = watched.Get()) tween::AnchorPosY(*live, 221, 0.5).SetEase(tween::Ease::InBounce).SetDelay(2);
        });
    }
}

void DetailPageController::SwitchRoute(bool _isOut) {
    auto* rect = dynamic_cast<engine::RectTransform*>(GetTransform());
    if (!rect) return;
    if (!_isOut) {
        // Shown again before the slide-out ended ("Back", then at once the next entry): the
        // detail that was left is reset now, before the next one arrives, and the slide-out's
        // end no longer hides the page in front.
        if (slideOut.IsActive()) {
            slideOut.Kill();
            ResetPage(false);
        }
        tween::LocalMoveX(*rect, 0, AnimateDuration);
        return;
    }
    std::weak_ptr<bool> watch = alive;
    // The contents are reset at the end of the slide, so they stay visible while the page moves
    // out by its own width; a page 1080 wide ends at x = 1080. The handle is kept so that a quick
    // return can cancel it.
    slideOut = tween::LocalMoveX(*rect, rect->GetSize().x, AnimateDuration).OnComplete([this, watch] {
        if (Helper::Live(watch)) ResetPage(true);
    });
}

void DetailPageController::ResetPage(bool _hide) {
    // Stopped first, because the player sits on one of the HeadImages destroyed below.
    VideoController(true);
    DetailPagePresenter* p = presenter.Get();
    if (!p) return;
    // Replies and downloads still under way belong to the detail that was left: they must not
    // fill the emptied page, nor the next detail shown on it.
    *alive = false;
    // The next detail needs a live flag of its own; weak copies of the old one do not see it.
    alive = std::make_shared<bool>(true);
    for (auto& object : p->MarkerList) if (object) engine::Destroy(object.Get());
    for (auto& object : p->HeadImages) if (object) engine::Destroy(object.Get());
    Helper::SetShown(p->Buttons, false);
    Helper::SetShown(p->TextGroup, false);
    if (auto* t = p->DescriptText.Get()) t->SetText("");
    if (auto* t = p->TitleText.Get()) t->SetText("");
    p->arExperienceDetailData.reset();
    p->MarkerList.clear();
    // Must be emptied together with MarkerList: Display skips addresses found here, so the same
    // detail opened again would come up without its markers.
    p->MarkerMark.clear();
    p->HeadImages.clear();
    Helper::SetShown(p->Blocker, true);
    // Display faded this group to 0, and activating the cover alone would leave it invisible.
    if (engine::SceneObject* blocker = p->Blocker.Get())
        if (auto* group = blocker->GetComponent<ui::CanvasGroup>()) group->SetAlpha(1.f);
    Helper::SetShown(p->LeftArrowBanner, false);
    Helper::SetShown(p->RightArrowBanner, false);
    Helper::SetShown(p->LeftArrowMarker, false);
    Helper::SetShown(p->RightArrowMaker, false);
    if (engine::SceneObject* object = self.Get(); object && _hide) object->SetActive(false);
}

} // namespace UI::RuntimeUI

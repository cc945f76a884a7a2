// The drawn detail page from the built-in catalog on a 1080 x 2340 phone, against tessel-server
// with its sample seed. Rendered in English and in Chinese: the presenter finds every element,
// the media strip holds the video first and then the pictures, the marker strip its 468 x 300
// "Maker" objects, and no label of the page is cut; each state is kept as a PNG under the
// build tree (out/pages/) for a person to look at. Saving a marker and its notice; a detail
// reply that comes after the page is gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "capture/Screenshot.h"
#include "pages/DetailPageController.h"
#include "pages/DetailPagePresenter.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/json/Codec.h"
#include "platform/localization/LocalizationSystem.h"
#include "platform/media/VideoPlayer.h"
#include "platform/render/Camera.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/ImageCodec.h"
#include "platform/render/ScreenCapture.h"
#include "platform/render/Texture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"
#include "server/ClientRequest/ClientSignInRequest.h"
#include "server/ClientRequest/Gateway.h"
#include "server/ClientRequest/GeneralServerRequest.h"
#include "server/Data/SignUpData.h"
#include "support/NetworkFixture.h"
#include "support/TesselServerProcess.h"
#include "support/TestPhone.h"
#include "ui_framework/Common/UILayerId.h"
#include "ui_framework/Managements/MainCanvas.h"
#include "ui_framework/Managements/UILayerManager.h"
#include "ui_framework/Util/NotificationCenter.h"

namespace tessel_test {
namespace {

using UI::RuntimeUI::DetailPageController;
using UI::RuntimeUI::DetailPagePresenter;
using UILayerId = Kiln_UIFramework::Runtime::Common::UILayerId;
namespace Request = Networking::Runtime::ClientRequest;

// The seed's media paths of the two samples shown here. The packed samples' own files are
// served where they exist; the others get the sample pictures and clip, so the strips show
// real pictures either way. The third picture of "solar" is left out: its download fails.
const std::vector<std::string> kMediaPaths = {"images/castle/detail-1.png", "images/castle/detail-2.png",
                                              "images/castle/marker.png",   "images/dino/detail-1.png",
                                              "images/dino/marker.png",     "images/dino/preview.mp4",
                                              "images/solar/detail-1.png",  "images/solar/detail-2.png"};

// The type is chosen from the path alone: images/dino/preview.mp4 gets the clip,
// images/castle/marker.png the flyer, and images/castle/detail-1.png the poster.
std::filesystem::path StandIn(const std::string& _path) {
    if (_path.ends_with(".mp4")) return std::filesystem::path(TESSEL_SAMPLES_CONTENT) / "media/gallery.mp4";
    const bool marker = _path.find("marker") != std::string::npos;
    return std::filesystem::path(TESSEL_SAMPLE_PICTURES) / (marker ? "flyer.png" : "poster.png");
}

std::filesystem::path MakeContent() {
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("tessel-detail-content-" + std::to_string(::getpid()));
    for (const std::string& path : kMediaPaths) {
        const std::filesystem::path packed = std::filesystem::path(TESSEL_SAMPLES_CONTENT) / path;
        // copy_file does not create folders, so the parent has to exist first.
        std::filesystem::create_directories((folder / path).parent_path());
        // Overwriting lets the copy succeed when a run with the same process id left its folder
        // behind.
        std::filesystem::copy_file(std::filesystem::exists(packed) ? packed : StandIn(path), folder / path,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    return folder;
}

// One server process serves the whole suite, while the phone, the canvas and the page manager are
// made new for each test.
class DetailPageServerTest : public NetworkTest {
protected:
    static void SetUpTestSuite() {
        // The folder is filled before the server starts, since the server is given it as its
        // content.
        content = MakeContent();
        server = new TesselServerProcess();
        // The fault routes are switched on for the test that delays replies. Plain HTTP is off, so
        // the client must know the server's certificate authority, which SetUp configures.
        server->Start({.PlainHttp = false, .Faults = true, .Content = content});
    }
    static void TearDownTestSuite() {
        // The server goes first, so that nothing is still reading from the folder when it is
        // removed.
        delete server;
        server = nullptr;
        // With an error code, remove_all reports a failed clean-up here instead of throwing.
        std::error_code ignored;
        std::filesystem::remove_all(content, ignored);
    }

    void SetUp() override {
        device::DeviceProfile profile;
        profile.Screen.Width = 1080;
        profile.Screen.Height = 2340;
        // The last number is a height, not an edge: 2340 - 48 - 110 = 2182 remain between the two
        // bars.
        profile.Screen.SafeArea = {0, 48, 1080, 2340 - 48 - 110};  // status bar and gesture bar
        InstallPhone(phone, engine, profile, tempRoot / "tall-phone");
        config.Set("BaseUrl", server->Origin());
        config.Set("AnalyticsUrl", server->Origin() + "/api/behavior");
        config.SetList("ExtraCaCertificates", {server->CaCertificate().string()});
        // Comes after all the settings above, so that they take effect together before the first
        // request.
        ApplySettings();
        auto builtin = engine.GetSubsystem<catalog::CatalogSystem>().AddLocalCatalog(TESSEL_BUILTIN_CATALOG);
        ASSERT_TRUE(builtin) << builtin.Error();
        auto* camera = engine::SceneObject::Create("UICamera")->AddComponent<render::Camera>();
        camera->BackgroundColor = {0.f, 0.f, 0.f, 1.f};
        auto* canvasObject = engine::SceneObject::Create("Canvas", nullptr, engine::TransformKind::Rect);
        auto* canvas = canvasObject->AddComponent<ui::Canvas>();
        // The same as the phone's screen, so sizes in the drawn page can be compared without
        // scaling.
        canvas->ReferenceResolution = {1080.f, 2340.f};
        manager.SetPageRoot(static_cast<engine::RectTransform*>(canvasObject->GetTransform()));
        // The static holder gets a pointer to a member of this fixture, which is why TearDown has
        // to clear it: the manager is gone after the test.
        Kiln_UIFramework::Runtime::Managements::MainCanvas::SetPageManager(&manager);
        manager.AddPage(UILayerId::HomePage);  // the page the detail page returns to
    }
    void TearDown() override { Kiln_UIFramework::Runtime::Managements::MainCanvas::SetPageManager(nullptr); }

    // The interface in _language, and the server answering in it: the detail request carries
    // no language, so the server uses the signed-in user's last one.
    void SpeakIn(const std::string& _code, const std::string& _locale) {
        // The language is stored before the texts are initialised, and the locale is selected only
        // once they are ready.
        Store("Language", _code);
        auto& texts = engine.GetSubsystem<localization::LocalizationSystem>();
        texts.Initialize();
        ASSERT_TRUE(StepUntil([&] { return texts.IsInitialized(); }));
        ASSERT_TRUE(texts.SelectLocale(_locale));
        bool signedIn = false;
        // Both callbacks end the wait. The passport is stored only from a reply that decodes, and
        // the requests that follow rely on it.
        Request::ClientSignInRequest signIn(
            [&](const std::string& _text) {
                auto reply = json::Decode<::Kiln_UIFramework::Runtime::Common::Data::SignUpData>(_text);
                if (reply) Store("passport", reply.Value().data.passport);
                signedIn = true;
            },
            [&](const std::string&, Request::RequestState) { signedIn = true; });
        signIn.Execute();
        ASSERT_TRUE(StepUntil([&] { return signedIn; }));
        bool answered = false;
        // The answer does not matter here: the request is made for its lang parameter, which gives
        // the server this user's last language.
        Request::GeneralServerRequest remember(server->Origin() + "/api/getAd?position=camera&lang=" + _code,
                                               [&](const std::string&) { answered = true; },
                                               [&](const std::string&, Request::RequestState) { answered = true; });
        remember.SendRequest(http::Method::Get, std::nullopt);
        ASSERT_TRUE(StepUntil([&] { return answered; }));
    }

    // The page is opened before the notification is posted, so that it is there to receive the id;
    // the id travels as text. Null means no detail page came up.
    DetailPageController* Show(int _operateId) {
        auto task = manager.AddPage(UILayerId::DetailPage);
        EXPECT_TRUE(StepUntil([&] { return task.IsDone(); }));
        auto* page = dynamic_cast<DetailPageController*>(std::move(task).Get().Get());
        if (!page) return nullptr;
        Kiln_UIFramework::Runtime::Util::NotificationCenter::GetNotificationCenter().PostNotification(
            DetailPageController::DetailNotification, {std::to_string(_operateId)});
        return page;
    }

    // The whole log as one text, for the message of a wait that ran out.
    std::string LogText() const {
        std::string text;
        for (const auto& entry : log.Entries()) text += entry.Text + "\n";
        return text;
    }
    // Gathers the labels whose laid-out text does not fit, so that a test can name each of them
    // instead of stopping at the first.
    static std::vector<ui::Text*> CutLabels(engine::SceneObject& _page) {
        std::vector<ui::Text*> cut;
        for (ui::Text* label : _page.GetComponentsInChildren<ui::Text>(false))
            if (!label->GetLayout().Fits()) cut.push_back(label);
        return cut;
    }

    void Capture(const std::string& _name) {
        // One more frame, so that what the test has just changed is drawn before the screen is
        // read.
        engine.Step();
        std::unique_ptr<render::Texture> screen = render::ScreenCapture::CaptureScreenshotAsTexture();
        ASSERT_TRUE(screen);
        const std::filesystem::path folder = TESSEL_PAGES_OUT_DIR;
        std::filesystem::create_directories(folder);
        auto png = render::ImageCodec::EncodePng(*screen);
        ASSERT_TRUE(png) << png.Error();
        std::ofstream(folder / (_name + ".png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    }

    // The album's files whose names start with _prefix.
    static size_t AlbumFiles(const std::string& _prefix) {
        // With an error code, an album folder that does not exist yet counts as zero files instead
        // of throwing.
        size_t count = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(RecordCapture::Runtime::Screenshot::GetScreenShot().albumPath, error))
            if (entry.path().filename().string().rfind(_prefix, 0) == 0) ++count;
        return count;
    }
    // Counts by prefix, so instances with something added to the name are found too.
    static size_t CountNamed(const std::string& _name) {
        size_t count = 0;
        for (auto* transform : engine::SceneObject::FindObjectsOfType<engine::Transform>(true))
            if (transform->GetSceneObject()->GetName().rfind(_name, 0) == 0) ++count;
        return count;
    }

    static inline TesselServerProcess* server = nullptr;
    static inline std::filesystem::path content;
    Kiln_UIFramework::Runtime::Managements::UILayerManager manager;
};

TEST_F(DetailPageServerTest, TheSampleDetailsFillTheDrawnPageInBothLanguages) {
    // The test reads drawn screens back, so without a graphics device it is skipped, not failed.
    if (auto available = render::GraphicsDevice::CheckAvailable(); !available) GTEST_SKIP() << available.Error();
    struct Case {
        const char* Code;
        const char* Locale;
        int OperateId;
        const char* Project;
        const char* Title;  // the seed's title in that language
        bool Video;
        size_t Pictures, Markers;
        size_t Missing = 0;  // pictures the server does not have
    };
    // "solar" has a null title, which leaves the title unchecked, and one of its three pictures is
    // missing on the server. "dino" runs in both languages, so the same page is also measured with
    // Chinese text.
    const std::vector<Case> cases = {
        {"en", "English (en)", 1002, "dino", "Dino Walk", true, 1, 1},
        {"en", "English (en)", 1001, "castle", "Paper Castle", false, 2, 1},
        {"zh-cn", "Chinese (Simplified) (zh)", 1002, "dino", "恐龙来了", true, 1, 1},
        {"zh-cn", "Chinese (Simplified) (zh)", 1003, "solar", nullptr, false, 3, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Project) + " in " + c.Code);
        SpeakIn(c.Code, c.Locale);
        // The assertions in SpeakIn return only from SpeakIn, so the loop has to stop by itself.
        if (HasFatalFailure()) return;
        DetailPageController* page = Show(c.OperateId);
        ASSERT_TRUE(page && page->presenter);
        DetailPagePresenter& p = *page->presenter;
        // The references are turned into plain flags, so one loop can check that each of them was
        // bound by the template.
        for (bool bound : {bool(p.TextGroup), bool(p.Blocker), bool(p.TitleText), bool(p.DescriptText), bool(p.BundleSizeText),
                           bool(p.ViewText), bool(p.Buttons), bool(p.DetailListRoot), bool(p.MarkerListRoot),
                           bool(p.LeftArrowBanner), bool(p.RightArrowBanner), bool(p.LeftArrowMarker),
                           bool(p.RightArrowMaker), bool(p.SavedMarkerToast), bool(p.ErrorPage), bool(p.GUIDViewer)})
            ASSERT_TRUE(bound) << "an element of the presenter is missing from the template";

        // The strip holds the video and the pictures: "dino" has 1 + 1 = 2 elements, "solar" 0 + 3
        // = 3.
        const size_t media = size_t(c.Video) + c.Pictures;
        ASSERT_TRUE(StepUntil(
            [&] {
                // All parts load separately, so none of them alone means that the page is
                // complete. The player is asked for only in the cases that have a video.
                return p.Buttons->IsActiveSelf() && !p.Blocker->IsActiveSelf() && p.HeadImages.size() == media &&
                       p.MarkerList.size() == c.Markers && (!c.Video || (p.VideoPlayer && p.VideoPlayer->IsPrepared()));
            },
            20.0))
            << "the detail never showed in full: buttons " << p.Buttons->IsActiveSelf() << ", cover "
            << p.Blocker->IsActiveSelf() << ", media " << p.HeadImages.size() << ", markers " << p.MarkerList.size()
            << ", video " << (p.VideoPlayer && p.VideoPlayer->IsPrepared()) << "\n" << LogText();
        if (c.Title) EXPECT_EQ(p.TitleText->GetText(), c.Title);
        EXPECT_FALSE(p.DescriptText->GetText().empty());
        // Compared with the case's flag, so a player on the first element fails a case without a
        // video as well.
        EXPECT_EQ(p.HeadImages.front()->GetComponent<media::VideoPlayer>() != nullptr, c.Video) << "the video comes first";
        if (c.Video) {
            EXPECT_NE(p.HeadImages.front()->GetComponent<ui::RawImage>()->GetTexture(), nullptr)
                << "the element shows the player's picture";
            EXPECT_TRUE(p.HeadImages.front()->GetTransform()->GetChild(0)->GetSceneObject()->IsActiveSelf())
                << "the overlay shows while the video does not play";
        }
        // Skips the video element, which is not counted as a picture.
        const size_t first = c.Video ? 1 : 0;
        auto shownPictures = [&] {
            size_t shown = 0;
            // A picture counts once its sprite is valid; an element whose download failed stays in
            // the strip but is not counted.
            for (size_t i = first; i < p.HeadImages.size(); ++i)
                if (const auto* picture = p.HeadImages[i]->GetComponent<ui::Image>(); picture && picture->GetSprite().IsValid()) ++shown;
            return shown;
        };
        // For "solar" 3 - 1 = 2 pictures must come, and for the others all of them.
        ASSERT_TRUE(StepUntil([&] { return shownPictures() == c.Pictures - c.Missing; }, 10.0));
        StepFor(0.3);  // a failing download has answered too
        for (size_t i = first; i < p.HeadImages.size(); ++i) {
            const ui::Image* picture = p.HeadImages[i]->GetComponent<ui::Image>();
            ASSERT_NE(picture, nullptr);
            // A picture that did not come must not draw a blank block over the strip.
            EXPECT_EQ(picture->Color.a, picture->GetSprite().IsValid() ? 1.f : 0.f) << "picture " << i;
        }
        for (const auto& marker : p.MarkerList) {
            EXPECT_EQ(marker->GetName(), "Maker");
            EXPECT_EQ(static_cast<engine::RectTransform*>(marker->GetTransform())->GetSize(), glm::vec2(468.f, 300.f));
        }
        // Runs in each language, since a label that fits in one may be too long in the other.
        for (ui::Text* label : CutLabels(*page->GetSceneObject()))
            ADD_FAILURE() << "cut label " << label->GetSceneObject()->GetPath() << ": \"" << label->GetText() << "\"";
        Capture(std::string("detail-") + c.Project + "-" + c.Code);
        if (c.Video) {
            // The inline error panel and the saved-marker notice, shown in place.
            p.ErrorPage->SetActive(true);
            const glm::vec2 rest = p.SavedMarkerToast->GetAnchoredPosition();
            // A y of 0 is the notice's place in view. The old position is kept and put back below,
            // because the page object may be used again by the next case.
            p.SavedMarkerToast->SetAnchoredPosition({rest.x, 0.f});
            for (ui::Text* label : CutLabels(*page->GetSceneObject()))
                ADD_FAILURE() << "cut label " << label->GetSceneObject()->GetPath() << ": \"" << label->GetText() << "\"";
            Capture(std::string("detail-panels-") + c.Code);
            p.ErrorPage->SetActive(false);
            p.SavedMarkerToast->SetAnchoredPosition(rest);
        }

        manager.HidePage(1);
        // The next case starts only when this page is really inactive, so its waits cannot be met
        // by what is still on display.
        ASSERT_TRUE(StepUntil([&] { return !page->GetSceneObject()->IsActiveSelf(); }));
    }
}

TEST_F(DetailPageServerTest, SavingTheMarkerInViewSlidesTheNoticeInAndOutWithoutAMarkerNothingHappens) {
    // Asked for before any marker is saved, since saving writes to the album.
    phone->GetPermissions().RequestUserPermission(RecordCapture::Runtime::Screenshot::STORAGE_PERMISSION);
    SpeakIn("en", "English (en)");
    struct Case {
        int OperateId;
        size_t Markers;
        bool Saved;
    };
    // The first sample has a marker to save and the second has none, so the same click is tried
    // both ways.
    for (const Case& c : {Case{1001, 1, true}, Case{1003, 0, false}}) {
        SCOPED_TRACE(c.OperateId);
        DetailPageController* page = Show(c.OperateId);
        ASSERT_TRUE(page);
        DetailPagePresenter& p = *page->presenter;
        ASSERT_TRUE(StepUntil([&] { return p.Buttons->IsActiveSelf() && p.MarkerList.size() == c.Markers; }, 10.0));
        engine::RectTransform& toast = *p.SavedMarkerToast;
        const float rest = toast.GetAnchoredPosition().y;
        ASSERT_EQ(rest, 221.f) << "the notice waits out of view";
        // Counted before the click, so files already in the album do not matter.
        const size_t before = AlbumFiles("Marker");

        p.OnClick("DownloadMarker");
        // No frame is stepped in between: the file has to be there when the click returns.
        EXPECT_EQ(AlbumFiles("Marker"), before + (c.Saved ? 1 : 0));
        if (!c.Saved) {
            // Time in which a notice could wrongly start to move.
            StepFor(0.5);
            EXPECT_EQ(toast.GetAnchoredPosition().y, rest) << "no notice without a marker";
        } else {
            EXPECT_TRUE(toast.GetSceneObject()->IsActiveSelf());
            ASSERT_TRUE(StepUntil([&] { return toast.GetAnchoredPosition().y == 0.f; })) << "the notice never slid in";
            // Sixty steps make one second, about half of the time the notice stays, so it must not
            // have begun to leave.
            for (int frame = 0; frame < 60; ++frame) engine.Step();  // a second of stepped time
            EXPECT_EQ(toast.GetAnchoredPosition().y, 0.f) << "it stays in view for two seconds";
            ASSERT_TRUE(StepUntil([&] { return toast.GetAnchoredPosition().y == 221.f; }, 8.0)) << "the notice never slid out";
            // After sliding out the notice is only out of view: it is moved, not deactivated.
            EXPECT_TRUE(toast.GetSceneObject()->IsActiveSelf());
        }
        manager.HidePage(1);
        ASSERT_TRUE(StepUntil([&] { return !page->GetSceneObject()->IsActiveSelf(); }));
    }
}

TEST_F(DetailPageServerTest, ADetailReplyAfterThePageIsGoneTouchesNothing) {
    // Done before the delay is set, because the sign-in and the language request would be slowed
    // down as well.
    SpeakIn("en", "English (en)");
    config.Set("BaseUrl", server->Origin() + "/_fault/delay=1500");  // every API reply 1.5 s late
    ApplySettings();
    DetailPageController* page = Show(1002);
    ASSERT_TRUE(page);
    StepFor(0.3);
    // The cover proves that the request is still open. If it were gone, the page would be
    // destroyed after its reply and the test would show nothing.
    ASSERT_TRUE(page->presenter->Blocker->IsActiveSelf()) << "the reply is not there yet";
    // The manager lets go of the page before the object is destroyed, so it is not left holding a
    // page that no longer exists.
    manager.RemovePage();
    engine::Destroy(page->GetSceneObject());
    // One frame for the destruction to be carried out before the reply comes.
    engine.Step();
    // About 1.2 of the 1.5 seconds are left at this point, so the reply arrives well within this
    // wait and has time to do harm.
    StepFor(2.5);
    EXPECT_EQ(CountNamed("Detail-"), 0u) << "no media element was made for the destroyed page";
    EXPECT_EQ(CountNamed("Maker"), 0u);
    // The late reply must also be dropped quietly, without an error in the log.
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

} // namespace
} // namespace tessel_test

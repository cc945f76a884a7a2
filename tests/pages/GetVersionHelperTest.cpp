// The version check against tessel-server, whose seed publishes build 12: optional on Android,
// forced on the other platforms.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "pages/GetVersionHelper.h"
#include "pages/NewVersionWindowElement.h"
#include "pages/HomePagePresenter.h"
#include "pages/SettingsController.h"
#include "ui_framework/Common/LocaleSettings.h"
#include "ui_framework/Common/UILayerId.h"
#include "ui_framework/Managements/UILayerManager.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "support/NetworkFixture.h"
#include "support/TesselServerProcess.h"

namespace {

using UI::RuntimeUI::GetVersionHelper;
using UI::RuntimeUI::NewVersionWindowElement;

// Counts the rows whose event and value both match, over a read-only connection of its own to the
// server's SQLite file. A failure to open, prepare or step gives 0, the same as no matching row;
// inside a polling wait that only means another round.
int CountEvents(const std::filesystem::path& _database, const std::string& _event, const std::string& _value) {
    sqlite3* db = nullptr;
    int count = 0;
    if (sqlite3_open_v2(_database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM events WHERE event = ? AND event_value = ?", -1, &statement, nullptr) ==
            SQLITE_OK) {
            // Parameters are numbered from 1, while the result column read below is numbered from
            // 0.
            sqlite3_bind_text(statement, 1, _event.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 2, _value.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW) count = sqlite3_column_int(statement, 0);
        }
        // Also reached when the prepare failed, as finalizing a null statement does nothing. It
        // has to come before the close, because sqlite3_close refuses to close a connection that
        // still has an unfinalized statement.
        sqlite3_finalize(statement);
    }
    // Outside the condition because sqlite3_open_v2 can hand back a connection even when it fails,
    // and that one must be closed too.
    sqlite3_close(db);
    return count;
}

// Each test gets its own page manager and canvas, but the server process and its database serve
// the whole suite. Events recorded by one test are therefore still there for the next one.
class GetVersionHelperTest : public tessel_test::NetworkTest {
protected:
    static void SetUpTestSuite() {
        server = new tessel_test::TesselServerProcess();
        server->Start({.Content = TESSEL_SAMPLES_CONTENT});  // the avatar pictures
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // The suite's server is already running here, so its origin and certificate can be read. The
    // configuration is filled before ApplySettings passes it on; a test that changes a value later
    // has to call ApplySettings again.
    GetVersionHelperTest() {
        config.Set("AllowLocalContent", "true");
        config.Set("BaseUrl", server->Origin());
        config.Set("AnalyticsUrl", server->Origin() + "/api/behavior");
        config.SetList("ExtraCaCertificates", {server->CaCertificate().string()});
        ApplySettings();
        auto builtin = engine.GetSubsystem<catalog::CatalogSystem>().AddLocalCatalog(TESSEL_BUILTIN_CATALOG);
        EXPECT_TRUE(builtin) << builtin.Error();
        // Root for the pages, and also the parent under which the version windows are expected.
        canvasObject = engine::SceneObject::Create("Canvas", nullptr, engine::TransformKind::Rect);
        canvasObject->AddComponent<ui::Canvas>();
        manager.SetPageRoot(static_cast<engine::RectTransform*>(canvasObject->GetTransform()));
    }

    // Opens the settings page and waits twice: for the manager's task, then for the version check
    // the page makes by itself. On return the version marker shows that check's answer. The result
    // is null if the page is of another type.
    UI::RuntimeUI::SettingsController* OpenSettings() {
        auto task = manager.AddPage(Kiln_UIFramework::Runtime::Common::UILayerId::SettingPage);
        EXPECT_TRUE(StepUntil([&] { return task.IsDone(); }));
        auto* page = dynamic_cast<UI::RuntimeUI::SettingsController*>(std::move(task).Get().Get());
        if (page) page->pages = &manager;
        EXPECT_TRUE(StepUntil([] { return GetVersionHelper::PendingCalls() == 0; }));
        return page;
    }

    // Has to run before the check or the page that reads these values. _build is the installed
    // build, compared with the server's 12, and _ignore is the build the user skipped, with 0 for
    // none.
    void PrepareStore(std::int64_t _build, std::int64_t _ignore) {
        Store("Language", "en");
        phone->GetStore().App().SetInt("BuildVersion", _build);
        phone->GetStore().App().SetInt("Ignore", _ignore);
    }
    // Runs one check to its end: what the callback was told, and the window it showed.
    std::optional<bool> Check(bool _isIgnore, bool _displayWindow) {
        // Stays empty unless the callback runs, which keeps a failed request (nullopt) apart from
        // the answer "not newer" (false). The callback writes to this local by reference, so the
        // wait for pending calls must come before the return.
        std::optional<bool> told;
        GetVersionHelper::GetVersion(_isIgnore, _displayWindow, [&](bool _newer) { told = _newer; });
        EXPECT_TRUE(StepUntil([] { return GetVersionHelper::PendingCalls() == 0; }));
        engine.Step();
        return told;
    }
    // Finds a single window, or null; a test that expects several walks the canvas's children
    // instead.
    static NewVersionWindowElement* Window() { return engine::SceneObject::FindObjectOfType<NewVersionWindowElement>(); }

    static inline tessel_test::TesselServerProcess* server = nullptr;
    Kiln_UIFramework::Runtime::Managements::UILayerManager manager;
    engine::SceneObject* canvasObject = nullptr;
};

TEST_F(GetVersionHelperTest, TheBuildComparisonAndTheSkippedBuildDecideTheWindow) {
    struct Case {
        std::int64_t Build, Ignore;
        bool IsIgnore, DisplayWindow;
        bool Newer, Window;
    };
    // The skipped build affects the window, not the answer. With build 11 and 12 skipped, the
    // callback hears true in both rows, since 12 is newer than 11; the window is held back only
    // where IsIgnore is true.
    const std::vector<Case> cases = {
        {12, 0, true, true, false, false},    // same build
        {11, 0, false, false, true, false},   // newer, but no window asked for
        {11, 12, true, true, true, false},    // the home page's check respects the skipped build
        {11, 12, false, true, true, true},    // the settings page's check shows it again
        {11, 0, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(&c - cases.data()));
        PrepareStore(c.Build, c.Ignore);
        EXPECT_EQ(Check(c.IsIgnore, c.DisplayWindow), std::optional<bool>(c.Newer));
        NewVersionWindowElement* window = Window();
        EXPECT_EQ(window != nullptr, c.Window);
        if (window) {
            EXPECT_EQ(window->GetTransform()->GetParent(), canvasObject->GetTransform());
            // Window() searches by type, so a window left over from this case would be found by
            // the next one.
            engine::DestroyImmediate(window->GetSceneObject());
        }
    }
}

TEST_F(GetVersionHelperTest, SkippingStoresTheBuildSendsOneEventAndClosesOnlyThatWindow) {
    PrepareStore(11, 0);
    Check(false, true);
    // Two windows are needed to show that skipping closes the clicked one and leaves the other
    // open.
    Check(false, true);
    std::vector<NewVersionWindowElement*> windows;
    engine::Transform* canvas = canvasObject->GetTransform();
    for (size_t i = 0; i < canvas->GetChildCount(); ++i)
        if (auto* element = canvas->GetChild(i)->GetSceneObject()->GetComponent<NewVersionWindowElement>()) windows.push_back(element);
    ASSERT_EQ(windows.size(), 2u) << "a check run twice shows two windows";
    NewVersionWindowElement* window = windows[0];
    EXPECT_TRUE(window->ButtonOptions->IsActiveSelf());
    EXPECT_FALSE(window->ButtonForce->IsActiveSelf());
    EXPECT_EQ(window->Title->GetText(), "New version") << "the server's title";

    // Earlier tests may have left such events in the shared database, so the click is measured as
    // a difference: from 0 to 1, or from 3 to 4.
    const int before = CountEvents(server->DatabaseFile(), "app_noupdate", "12");
    engine::Ref<NewVersionWindowElement> first(window), second(windows[1]);
    window->IgnoreBtn->Click();
    EXPECT_EQ(phone->GetStore().App().GetInt("Ignore"), 12);
    ASSERT_TRUE(StepUntil([&] { return CountEvents(server->DatabaseFile(), "app_noupdate", "12") == before + 1; }));
    // A second event could arrive shortly after the first, so some more time passes before the
    // count is taken again.
    StepFor(0.2);
    EXPECT_EQ(CountEvents(server->DatabaseFile(), "app_noupdate", "12"), before + 1);
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
}

TEST_F(GetVersionHelperTest, AForcedUpdateOffersOnlyTheUpdateButton) {
    UsePlatform(device::RuntimePlatform::LinuxPlayer);
    ApplySettings();
    // Build 0 is below 12, so an update is due, and with nothing skipped the IsIgnore argument
    // below holds no window back.
    PrepareStore(0, 0);
    EXPECT_EQ(Check(true, true), std::optional<bool>(true));
    NewVersionWindowElement* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->ButtonOptions->IsActiveSelf());
    EXPECT_TRUE(window->ButtonForce->IsActiveSelf());
}

TEST_F(GetVersionHelperTest, AFailedRequestLogsAndCallsNothing) {
    // Only the base address is redirected to the server's fault path; the rest of the
    // configuration stays as the constructor set it.
    config.Set("BaseUrl", server->Origin() + "/_fault/reset");
    ApplySettings();
    PrepareStore(11, 0);
    // Check also expects the pending count to fall to zero, so a failed request must count as
    // finished although its callback is not called.
    EXPECT_EQ(Check(false, true), std::nullopt);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Can not found new version."));
}

TEST_F(GetVersionHelperTest, TheSettingsPagesExplicitCheckShowsASkippedBuild) {
    PrepareStore(11, 12);
    UI::RuntimeUI::SettingsController* page = OpenSettings();
    ASSERT_TRUE(page && page->presenter && page->presenter->VersionTips);
    EXPECT_TRUE(page->presenter->VersionTips->IsActiveSelf()) << "the marker tells of build 12";
    EXPECT_EQ(Window(), nullptr) << "the page's own check shows no window";
    // The same situation as the table's row {11, 12, false, true}: build 12 was skipped, but an
    // explicit request shows it anyway.
    page->presenter->OnClick("GetVersion");
    EXPECT_TRUE(StepUntil([] { return GetVersionHelper::PendingCalls() == 0; }));
    EXPECT_NE(Window(), nullptr);
}

TEST_F(GetVersionHelperTest, TheSettingsPageShowsTheSignedInUsersAvatarAndName) {
    using UI::RuntimeUI::HomePagePresenter;
    PrepareStore(12, 0);
    // The record is static and outlives the page, so it is emptied here and again at the end;
    // otherwise the user of one test would appear in another.
    HomePagePresenter::UserData = {};
    UI::RuntimeUI::SettingsController* page = OpenSettings();
    ASSERT_TRUE(page && page->presenter && page->presenter->HeadImage && page->presenter->NickNameText);
    auto& view = *page->presenter;
    // Passing false brings the page to the front, and passing true sends it to the back.
    page->SwitchRoute(false);
    StepFor(0.2);
    EXPECT_FALSE(view.NickNameText->GetText().empty()) << "the template's label while no one signed in";
    EXPECT_FALSE(view.HeadImage->GetSprite().IsValid());

    // The account page's message signs in again: the shared record, its avatar and name.
    page->SignInAgain();
    ASSERT_TRUE(StepUntil([&] { return view.HeadImage->GetSprite().IsValid(); }));
    const auto& user = HomePagePresenter::UserData.data;
    EXPECT_NE(user.headimg.find("/content/images/avatar-default.png"), std::string::npos) << user.headimg;
    ASSERT_FALSE(user.nickname.empty());
    EXPECT_EQ(view.NickNameText->GetText(), user.nickname);
    EXPECT_EQ(view.HeadImage->GetSprite().GetRect().Width, 256.f) << "the server's default avatar";

    // Coming to the front shows the record as it is then.
    HomePagePresenter::UserData.data.nickname = "Ada";
    // Going back and then to the front makes the page read the shared record again, which is how
    // the changed name reaches the label.
    page->SwitchRoute(true);
    page->SwitchRoute(false);
    EXPECT_EQ(view.NickNameText->GetText(), "Ada");
    HomePagePresenter::UserData = {};
}

TEST_F(GetVersionHelperTest, AReSignInReplyWithoutAPassportKeepsTheStoredToken) {
    using UI::RuntimeUI::HomePagePresenter;
    PrepareStore(12, 0);
    HomePagePresenter::UserData = {};
    UI::RuntimeUI::SettingsController* page = OpenSettings();
    ASSERT_TRUE(page);
    page->SignInAgain();
    ASSERT_TRUE(StepUntil([&] { return !HomePagePresenter::UserData.data.nickname.empty(); }));
    const std::string token = phone->GetStore().App().GetString("passport");
    ASSERT_FALSE(token.empty());
    // A copy, not a reference: after the second reply the shared record would otherwise be
    // compared with itself.
    const auto user = HomePagePresenter::UserData.data;

    // A 200 whose envelope carries no passport: every later request must still send the token.
    config.Set("BaseUrl", server->Origin() + "/_fault/status=200");
    ApplySettings();
    page->SignInAgain();
    // The expected outcome is that nothing changes, which leaves no condition to wait for, so a
    // fixed second is stepped.
    StepFor(1.0);
    EXPECT_EQ(phone->GetStore().App().GetString("passport"), token);
    EXPECT_EQ(HomePagePresenter::UserData.data.nickname, user.nickname);
    HomePagePresenter::UserData = {};
}

TEST_F(GetVersionHelperTest, CNStoresTheLanguageAtOnceAndTheMarkerIsCheckedAgainAfterTheSwitch) {
    using UI::Kiln_UIFramework::Runtime::Common::LocaleSettings;
    PrepareStore(11, 0);
    UI::RuntimeUI::SettingsController* page = OpenSettings();
    ASSERT_TRUE(page && page->presenter && page->presenter->VersionTips);
    ASSERT_TRUE(page->presenter->VersionTips->IsActiveSelf());
    int changes = 0;
    std::string storedAtSwitch;
    // Reads the store inside the handler to catch what it holds at the moment of the switch, not
    // some time afterwards.
    LocaleSettings::OnChangedLanguage.Add(*canvasObject, [&] {
        ++changes;
        storedAtSwitch = phone->GetStore().App().GetString("Language");
    });
    // Written after the page's first check, which saw build 11 and lit the marker. The marker can
    // go out only if a new check compares 12 with 12.
    phone->GetStore().App().SetInt("BuildVersion", 12);  // up to date from now on

    page->presenter->OnClick("CN");
    ASSERT_TRUE(StepUntil([&] { return changes == 1; }));
    EXPECT_EQ(storedAtSwitch, "zh-cn") << "stored before the switch completes";
    EXPECT_TRUE(StepUntil([&] { return !page->presenter->VersionTips->IsActiveSelf(); })) << "checked again after the switch";
    EXPECT_TRUE(page->presenter->Chinese->GetIsOn());
    EXPECT_FALSE(page->presenter->English->GetIsOn());
    // The event is static while the listener refers to this test's locals, so it is removed before
    // they go out of scope.
    LocaleSettings::OnChangedLanguage.Clear();
}

} // namespace

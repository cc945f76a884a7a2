/*
 * Starts the application root on a simulated phone and checks what start-up decides: the language,
 * the first page, the storage permission and which root is in charge. Inputs are the phone's
 * system language and values in its key-value store; results are read from the store, the selected
 * locale and the page manager's stack. The root, the language and the page manager are static
 * state of MainCanvas, so ShutDown must reset them between cases that share one test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/device/Device.h"
#include "platform/engine/Scene.h"
#include "platform/localization/LocalizationSystem.h"
#include "support/TestPhone.h"
#include "ui_framework/Common/LocaleSettings.h"
#include "ui_framework/Managements/MainCanvas.h"
#include "ui_framework/support/PageTestSupport.h"

namespace {

using Kiln_UIFramework::Runtime::Managements::MainCanvas;
using UI::Kiln_UIFramework::Runtime::Common::LocaleSettings;

class MainCanvasTest : public tessel_test::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // The introduction page is not in the shared stand-in catalog; registered before the
        // built-in catalog, whose FeaturesPage is EmptyPage standing in.
        AddTemplateCatalog("FeaturesPage", "features", "Features.template.json", tessel_test::JournalPageTemplate("FeaturesPage"));
        auto builtin = system.AddLocalCatalog(TESSEL_BUILTIN_CATALOG);
        ASSERT_TRUE(builtin) << builtin.Error();
        // Must be set before a root awakes, since the root opens its first page on this manager.
        MainCanvas::SetPageManager(pages.get());
        LocaleSettings::OnChangedLanguage.Add(*canvasObject, [this] { ++changes; });
    }
    void TearDown() override {
        ShutDown();
        // ShutDown has just registered a fresh manager that this fixture owns; the static pointer
        // must not outlive it.
        MainCanvas::SetPageManager(nullptr);
        LocaleSettings::OnChangedLanguage.Clear();
    }
    // Ends the root and forgets the process-wide start-up state, for the next case.
    void ShutDown() {
        // The root goes first, while the manager that holds its pages still exists: its shutdown
        // releases them there.
        if (rootObject) engine::DestroyImmediate(rootObject);
        rootObject = nullptr;
        // Only the first root acts, so a leftover entry could keep the root of the next case from
        // starting up.
        MainCanvas::Root = nullptr;
        // Cases with a stored language expect this to be empty, and would otherwise see the value
        // of the case before.
        MainCanvas::Language.clear();
        pages = std::make_unique<UILayerManager>();  // a fresh stack
        MainCanvas::SetPageManager(pages.get());
        // Empties the store, so that the language and launch flag of one case do not decide the
        // next. A test that installed no phone has no store.
        if (phone) Store().DeleteAll();
    }

    void InstallPhone(const std::string& _systemLanguage) {
        device::DeviceProfile profile;
        profile.SystemLanguage = _systemLanguage;
        tessel_test::InstallPhone(phone, engine, profile, dir / "phone");
    }
    device::KeyValueTable& Store() { return phone->GetStore().App(); }

    // A root component on its own object, with its fields set before it awakes.
    MainCanvas* StartRoot(const std::string& _name = "Root") {
        auto* object = engine::SceneObject::Create(_name, nullptr, engine::TransformKind::Rect);
        // Kept inactive while the fields are set, because start-up reads them as soon as the
        // component awakes.
        object->SetActive(false);
        auto* canvas = object->AddComponent<MainCanvas>();
        canvas->RectTransform = root;
        canvas->BuildVersion = 42;
        object->SetActive(true);
        // Remembers the first root only; a second one started in the same test is not destroyed by
        // ShutDown.
        if (!rootObject) rootObject = object;
        return canvas;
    }
    std::string Selected() {
        const auto* locale = engine.GetSubsystem<localization::LocalizationSystem>().GetSelectedLocale();
        return locale ? locale->Name : "(none)";
    }

    // Steps until _page is on top of the root's stack.
    void AwaitFirstPage(const UILayerId& _page) {
        // The stack holds pointers to layer ids and the comparison is by address, so pass the
        // shared UILayerId constant; a copy with the same text would never match.
        ASSERT_TRUE(StepUntil([&] { return !pages->GetRuntimeLayerStack().empty() && pages->GetRuntimeLayerStack().back() == &_page; }))
            << _page.AssetPath << " never reached the top";
    }

    using UILayerManager = Kiln_UIFramework::Runtime::Managements::UILayerManager;
    std::unique_ptr<UILayerManager> pages = std::make_unique<UILayerManager>();
    std::unique_ptr<device::Device> phone;
    engine::SceneObject* rootObject = nullptr;
    int changes = 0;
};

TEST_F(MainCanvasTest, TheLanguageComesFromTheStoreOrTheSystem) {
    struct Case {
        const char* system;
        const char* stored;
        const char* storedAfter;
        const char* locale;
        const char* language;  // MainCanvas::Language
    };
    // With nothing stored, a Chinese system language gives zh-cn and every other one in the table
    // gives en, which is then stored. A stored code wins over the system: "ChineseSimplified" with
    // stored "en" stays English, and MainCanvas::Language remains empty because nothing was
    // derived.
    const Case cases[] = {
        {"ChineseTraditional", "", "zh-cn", "Chinese (Simplified) (zh)", "zh-cn"},
        {"Chinese", "", "zh-cn", "Chinese (Simplified) (zh)", "zh-cn"},
        {"English", "", "en", "English (en)", "en"},
        {"Japanese", "", "en", "English (en)", "en"},
        {"ChineseSimplified", "en", "en", "English (en)", ""},
        {"English", "zh-cn", "zh-cn", "Chinese (Simplified) (zh)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.system) + " / stored '" + c.stored + "'");
        InstallPhone(c.system);
        // An empty entry means that the key is not written at all, as on a first start.
        if (*c.stored) {
            ASSERT_TRUE(Store().SetString("Language", c.stored));
        }
        changes = 0;
        StartRoot();
        // The event comes at the end of the switch, so the locale and the store are read only
        // after it.
        ASSERT_TRUE(StepUntil([&] { return changes == 1; })) << "no language switch";
        EXPECT_EQ(Store().GetString("Language"), c.storedAfter);
        EXPECT_EQ(Selected(), c.locale);
        EXPECT_EQ(MainCanvas::Language, c.language);
        EXPECT_EQ(Store().GetInt("BuildVersion"), 42);
        AwaitFirstPage(UILayerId::FeaturesPage);  // ShutDown replaces the manager its AddPage runs on
        ShutDown();
    }
}

TEST_F(MainCanvasTest, AnUnknownStoredCodeSwitchesNothing) {
    InstallPhone("English");
    ASSERT_TRUE(Store().SetString("Language", "fr"));
    StartRoot();
    AwaitFirstPage(UILayerId::FeaturesPage);
    // Gives a late switch a few more frames to show up before its absence is checked.
    engine.StepFrames(5);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(Store().GetString("Language"), "fr");
}

TEST_F(MainCanvasTest, TheFirstPageFollowsFirstLaunchedOrdinally) {
    // Only the exact text "true" leads to the home page. "True" differs in case and counts as not
    // launched, like a missing value.
    const std::pair<const char*, const UILayerId*> cases[] = {
        {"true", &UILayerId::HomePage}, {"True", &UILayerId::FeaturesPage}, {"", &UILayerId::FeaturesPage}};
    for (auto [stored, page] : cases) {
        SCOPED_TRACE(std::string("FirstLaunched '") + stored + "'");
        InstallPhone("English");
        if (*stored) {
            ASSERT_TRUE(Store().SetString("FirstLaunched", stored));
        }
        StartRoot();
        AwaitFirstPage(*page);
        // The first page is the only one: the features page is not left beneath the home page, or
        // the other way round.
        EXPECT_EQ(pages->GetRuntimeLayerStack().size(), 1u);
        ASSERT_NE(pages->GetPage(*page), nullptr);
        EXPECT_EQ(pages->GetPage(*page)->GetTransform()->GetParent(), root);
        ShutDown();
    }
}

TEST_F(MainCanvasTest, StartUpAsksForTheStoragePermissionWhenItIsMissing) {
    InstallPhone("English");
    auto& permissions = phone->GetPermissions();
    // Makes sure that the phone starts without the permission; otherwise the final check would
    // prove nothing.
    ASSERT_FALSE(permissions.HasUserAuthorizedPermission(MainCanvas::StoragePermission));
    StartRoot();
    engine.StepFrames(2);
    EXPECT_TRUE(permissions.HasUserAuthorizedPermission(MainCanvas::StoragePermission));  // the phone grants it
}

TEST_F(MainCanvasTest, OnlyTheFirstRootActsAndItsShutDownReleasesThePages) {
    InstallPhone("English");
    MainCanvas* first = StartRoot();
    AwaitFirstPage(UILayerId::FeaturesPage);
    EXPECT_EQ(MainCanvas::Root.Get(), first);
    EXPECT_EQ(pages->GetPageRoot(), root);

    MainCanvas* second = StartRoot("Second");
    // Time for the second root to open a page or take over, if it were going to.
    engine.StepFrames(3);
    EXPECT_EQ(MainCanvas::Root.Get(), first);
    EXPECT_EQ(pages->GetRuntimeLayerStack().size(), 1u);  // no second first page
    // Disabling a root that is not in charge must leave the registered root and its page parent
    // alone.
    second->GetSceneObject()->SetActive(false);
    EXPECT_EQ(MainCanvas::Root.Get(), first);
    EXPECT_EQ(pages->GetPageRoot(), root);

    // Taken before the shutdown, since the manager can no longer be asked for the page afterwards.
    // The reference turns null when the object is destroyed.
    engine::Ref<engine::SceneObject> page(pages->GetPage(UILayerId::FeaturesPage)->GetSceneObject());
    first->GetSceneObject()->SetActive(false);
    EXPECT_EQ(MainCanvas::Root.Get(), nullptr);
    EXPECT_EQ(pages->GetPageRoot(), nullptr);
    EXPECT_EQ(pages->PageCount(), 0u);
    // The manager forgets its pages at once, but the check for the destroyed page object waits for
    // one frame.
    engine.Step();
    EXPECT_TRUE(page.IsNull());
}

} // namespace

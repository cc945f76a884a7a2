#pragma once
// Stand-in page templates in a local catalog, a root canvas on the default phone's screen
// whose rectangle is the page root of a test's own page manager, and a page controller that
// writes its transitions to a journal.
#include <any>
#include <string>
#include <vector>

#include "platform/catalog/CatalogTestSupport.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Task.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/GraphicRaycaster.h"
#include "ui_framework/Common/TemplateController.h"
#include "ui_framework/Common/UIBaseController.h"
#include "ui_framework/Managements/UILayerManager.h"

namespace tessel_test {

// "<page> in" / "<page> out" for every SwitchRoute(false / true), across pages.
inline std::vector<std::string>& PageJournal() {
    static std::vector<std::string> journal;
    return journal;
}

class JournalPage : public Kiln_UIFramework::Runtime::Common::UIBaseController {
    TESSEL_COMPONENT(JournalPage)
public:
    void SwitchRoute(bool _isOut) override { PageJournal().push_back(GetSceneObject()->GetName() + (_isOut ? " out" : " in")); }
};
inline void JournalPage::DescribeType(engine::TypeBuilder<JournalPage>& _type) { _type.Base<UIBaseController>(); }

// A template page whose commands are written to the journal as "<command>/<argument count>".
class CommandController : public Kiln_UIFramework::Runtime::Common::TemplateController {
    TESSEL_COMPONENT(CommandController)
public:
    void OnUserInput(const std::string& _command, const std::vector<std::any>& _args) override {
        PageJournal().push_back(_command + "/" + std::to_string(_args.size()));
    }
};
inline void CommandController::DescribeType(engine::TypeBuilder<CommandController>& _type) { _type.Base<TemplateController>(); }

// A page root rectangle of 800 x 600 at (10, 20), scaled by half, with a fade group.
inline std::string JournalPageTemplate(const std::string& _name) {
    return R"({"format": "tessel-template", "version": 1, "root": {"name": ")" + _name + R"(",
      "rectTransform": {"anchoredPosition": {"x": 10, "y": 20}, "sizeDelta": {"x": 800, "y": 600},
                        "scale": {"x": 0.5, "y": 0.5, "z": 0.5}},
      "components": [{"type": "CanvasGroup"}, {"type": "JournalPage"}]}})";
}

// A full-screen page with a centred "Play" button bound to its presenter's OnClick.
inline const std::string kCommandPageTemplate = R"({"format": "tessel-template", "version": 1, "root": {
  "name": "CommandPage", "rectTransform": {"sizeDelta": {"x": 1080, "y": 2400}},
  "components": [{"type": "CommandController"}, {"type": "TemplatePresenter"}],
  "children": [{"name": "Play", "rectTransform": {"sizeDelta": {"x": 300, "y": 120}},
    "components": [{"type": "Image"}, {"type": "Button", "fields": {"OnClick": [
      {"Target": ".", "Component": "TemplatePresenter", "Method": "OnClick", "Argument": "Play"}]}}]}]}})";

class PageTest : public CatalogTest {
protected:
    using UILayerId = Kiln_UIFramework::Runtime::Common::UILayerId;
    using UIBaseController = Kiln_UIFramework::Runtime::Common::UIBaseController;

    // Pages of the stand-in catalog; AlertWindow has no template in it.
    static constexpr const char* kPages[] = {"HomePage", "ContentPage", "DetailPage", "LoadingPage"};

    void SetUp() override {
        PageJournal().clear();
        using catalog::PackageFile;
        std::vector<PackageFile> files;
        catalog::CatalogDocument document;
        for (const char* page : kPages) {
            files.push_back(PackageFile::FromText(std::string(page) + ".template.json", JournalPageTemplate(page)));
            document.Assets.push_back({page, "template", "pages", std::string(page) + ".template.json"});
        }
        files.push_back(PackageFile::FromText("Command.template.json", kCommandPageTemplate));
        document.Assets.push_back({"CommandPage", "template", "pages", "Command.template.json"});
        // ErrorPage: no interface rectangle; SettingPage: no page controller.
        files.push_back(PackageFile::FromText("Plain.template.json", R"({"format": "tessel-template", "version": 1, "root": {"name": "ErrorPage", "components": [{"type": "JournalPage"}]}})"));
        document.Assets.push_back({"ErrorPage", "template", "pages", "Plain.template.json"});
        files.push_back(PackageFile::FromText("Bare.template.json", R"({"format": "tessel-template", "version": 1, "root": {"name": "SettingPage", "rectTransform": {}}})"));
        document.Assets.push_back({"SettingPage", "template", "pages", "Bare.template.json"});
        document.Packages = {BuildPackage(dir / "pages", "pages", std::move(files))};
        auto added = system.AddLocalCatalog(WriteCatalog(dir / "pages" / "catalog.json", document));
        ASSERT_TRUE(added) << added.Error();

        canvasObject = engine::SceneObject::Create("Canvas", nullptr, engine::TransformKind::Rect);
        canvasObject->AddComponent<ui::Canvas>();
        canvasObject->AddComponent<ui::GraphicRaycaster>();
        root = static_cast<engine::RectTransform*>(canvasObject->GetTransform());
        manager.SetPageRoot(root);
    }

    // Registers a local catalog of one package _package holding the template _key (file _file).
    void AddTemplateCatalog(const std::string& _key, const std::string& _package, const std::string& _file,
                            const std::string& _text) {
        catalog::CatalogDocument document;
        document.Assets.push_back({_key, "template", _package, _file});
        document.Packages = {BuildPackage(dir / _package, _package, {catalog::PackageFile::FromText(_file, _text)})};
        auto added = system.AddLocalCatalog(WriteCatalog(dir / _package / "catalog.json", document));
        ASSERT_TRUE(added) << added.Error();
    }

    // Steps the engine until the task is done and gives its result (rethrowing its failure).
    template <class T>
    T Await(engine::Task<T> _task) {
        EXPECT_TRUE(StepUntil([&] { return _task.IsDone(); })) << "the task never completed";
        return std::move(_task).Get();
    }
    // Steps until the stack's top is _page (SwitchRoute cannot be awaited).
    void AwaitTop(const UILayerId& _page) {
        ASSERT_TRUE(StepUntil([&] { return !manager.GetRuntimeLayerStack().empty() && manager.GetRuntimeLayerStack().back() == &_page; }))
            << _page.AssetPath << " never reached the top";
    }
    std::vector<const UILayerId*> Stack() const { return manager.GetRuntimeLayerStack(); }

    Kiln_UIFramework::Runtime::Managements::UILayerManager manager;
    engine::SceneObject* canvasObject = nullptr;
    engine::RectTransform* root = nullptr;
};

} // namespace tessel_test

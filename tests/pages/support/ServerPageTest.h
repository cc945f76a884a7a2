#pragma once
// Pages on a test's own page manager, from a local catalog of templates the test gives,
// against the suite's in-test HTTP server (EchoTest): usage events and requests are read
// from what the server received.
#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/catalog/CatalogSystem.h"
#include "platform/catalog/CatalogTestSupport.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "support/EchoFixture.h"
#include "ui_framework/Managements/MainCanvas.h"
#include "ui_framework/Managements/UILayerManager.h"

namespace tessel_test {

// A page template with only the page base: the pages a page under test navigates to.
inline std::string BarePage(const std::string& _name) {
    return R"({"format": "tessel-template", "version": 1, "root": {"name": ")" + _name +
           R"(", "rectTransform": {}, "components": [{"type": "UIBaseController"}]}})";
}

class ServerPageTest : public EchoTest {
protected:
    using UILayerId = Kiln_UIFramework::Runtime::Common::UILayerId;

    // Registers the templates (catalog key -> text) and the root canvas the pages go under;
    // with _builtin the app's own templates serve every key the given ones do not have.
    void SetUpPages(const std::map<std::string, std::string>& _templates, bool _builtin = false) {
        ApplySettings();
        catalog::CatalogDocument document;
        std::vector<catalog::PackageFile> files;
        for (const auto& [key, text] : _templates) {
            files.push_back(catalog::PackageFile::FromText(key + ".template.json", text));
            document.Assets.push_back({key, "template", "pages", key + ".template.json"});
        }
        auto& system = engine.GetSubsystem<catalog::CatalogSystem>();
        system.SetCacheFolders(dir / "cache/packages", dir / "cache/tmp");
        document.Packages = {BuildPackage(dir / "pages", "pages", std::move(files))};
        auto added = system.AddLocalCatalog(WriteCatalog(dir / "pages" / "catalog.json", document));
        ASSERT_TRUE(added) << added.Error();
#ifdef TESSEL_BUILTIN_CATALOG
        if (_builtin) {
            auto builtin = system.AddLocalCatalog(TESSEL_BUILTIN_CATALOG);
            ASSERT_TRUE(builtin) << builtin.Error();
        }
#else
        ASSERT_FALSE(_builtin) << "link tessel_builtin_catalog_path for the app's templates";
#endif
        auto* canvas = engine::SceneObject::Create("Canvas", nullptr, engine::TransformKind::Rect);
        canvas->AddComponent<ui::Canvas>();
        manager.SetPageRoot(static_cast<engine::RectTransform*>(canvas->GetTransform()));
        Kiln_UIFramework::Runtime::Managements::MainCanvas::SetPageManager(&manager);
    }
    void TearDown() override { Kiln_UIFramework::Runtime::Managements::MainCanvas::SetPageManager(nullptr); }

    template <class Page>
    Page* Open(const UILayerId& _id) {
        auto task = manager.AddPage(_id);
        EXPECT_TRUE(StepUntil([&] { return task.IsDone(); }));
        auto* page = dynamic_cast<Page*>(std::move(task).Get().Get());
        EXPECT_NE(page, nullptr);
        return page;
    }
    std::vector<ReceivedRequest> Requests(const std::string& _path) {
        auto all = echo->Requests();
        std::vector<ReceivedRequest> found;
        std::copy_if(all.begin(), all.end(), std::back_inserter(found), [&](const auto& _r) { return _r.Path == _path; });
        return found;
    }
    // Usage events named _event, as "event_value" texts in arrival order.
    std::vector<std::string> Events(const std::string& _event) {
        std::vector<std::string> values;
        for (const auto& request : Requests("/api/behavior")) {
            std::string name, value;
            for (const auto& [key, field] : request.Form) {
                if (key == "event") name = field;
                if (key == "event_value") value = field;
            }
            if (name == _event) values.push_back(value);
        }
        return values;
    }

    TempDir dir;
    Kiln_UIFramework::Runtime::Managements::UILayerManager manager;
};

} // namespace tessel_test

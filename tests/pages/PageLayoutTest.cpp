// Every page and window template of the built-in catalog, laid out on a 1080 x 2340 phone and
// on a 1170 x 2532 phone with a notch, in English and in Chinese: no text is clipped by its
// rectangle, nothing interactive reaches outside the safe area, and no two sibling texts or
// buttons overlap. The templates are read from assets/templates/pages (and .../elements), so
// a page drawn later is checked as soon as it lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/catalog/CatalogTestSupport.h"
#include "platform/catalog/TemplateAsset.h"
#include "platform/device/Device.h"
#include "platform/device/DeviceProfile.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/localization/LocalizationSystem.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/LocalizedText.h"
#include "platform/ui/SafeAreaFitter.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"
#include "support/TestPhone.h"
#include "ui_framework/Common/SafeArea.h"

namespace tessel_test {
namespace {

namespace fs = std::filesystem;

struct Layout {
    const char* Phone;     // the profile: "tall" (1080 x 2340) or a file of assets/device
    const char* Language;  // a locale name of assets/localization
};

std::string LayoutName(const ::testing::TestParamInfo<Layout>& _info) {
    return std::string(_info.param.Phone[0] == 't' ? "Tall" : "Notch") + (_info.param.Language[0] == 'E' ? "English" : "Chinese");
}

device::DeviceProfile Profile(const std::string& _phone) {
    if (_phone == "tall") {
        device::DeviceProfile tall;
        tall.Screen.Width = 1080;
        tall.Screen.Height = 2340;
        tall.Screen.SafeArea = {0, 0, 1080, 2250};  // below a 90-pixel camera cut-out
        return tall;
    }
    auto loaded = device::DeviceProfile::Load(fs::path(TESSEL_SOURCE_DIR) / "assets/device" / _phone);
    if (!loaded) throw std::runtime_error(loaded.Error());
    return loaded.Value();
}

// The page and window templates' keys, from the source folders.
std::vector<std::string> TemplateKeys() {
    std::vector<std::string> keys;
    for (const char* folder : {"assets/templates/pages", "assets/templates/elements"}) {
        std::error_code missing;
        for (const auto& entry : fs::directory_iterator(fs::path(TESSEL_SOURCE_DIR) / folder, missing)) {
            const std::string name = entry.path().filename().string();
            const std::string suffix = ".template.json";
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                keys.push_back(name.substr(0, name.size() - suffix.size()));
        }
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// An object's rectangle in screen pixels (origin bottom-left).
engine::Rect ScreenRect(const engine::RectTransform& _rect) {
    const auto corners = _rect.GetLocalCorners();
    const glm::mat4 toScreen = ui::LocalToScreenMatrix(_rect);
    glm::vec2 low(1e9f), high(-1e9f);
    for (const glm::vec3& corner : corners) {
        const glm::vec2 point(toScreen * glm::vec4(corner, 1.f));
        low = glm::min(low, point);
        high = glm::max(high, point);
    }
    return {low.x, low.y, high.x - low.x, high.y - low.y};
}

float OverlapArea(const engine::Rect& _a, const engine::Rect& _b) {
    const glm::vec2 low = glm::max(_a.Min(), _b.Min()), high = glm::min(_a.Max(), _b.Max());
    return std::max(0.f, high.x - low.x) * std::max(0.f, high.y - low.y);
}

std::string Describe(const engine::Rect& _r) {
    return "(" + std::to_string(int(_r.X)) + ", " + std::to_string(int(_r.Y)) + ", " + std::to_string(int(_r.Width)) + " x " +
           std::to_string(int(_r.Height)) + ")";
}

class PageLayoutTest : public CatalogTest, public ::testing::WithParamInterface<Layout> {
protected:
    void SetUp() override {
        InstallPhone(phone, engine, Profile(GetParam().Phone), dir / "phone");
        auto builtin = system.AddLocalCatalog(TESSEL_BUILTIN_CATALOG);
        ASSERT_TRUE(builtin) << builtin.Error();
        auto& texts = localization::LocalizationSystem::Current();
        texts.Initialize();
        ASSERT_TRUE(StepUntil([&] { return texts.IsInitialized(); }));
        ASSERT_TRUE(texts.SelectLocale(GetParam().Language));
        // The app's root canvas: reference resolution 1080 x 2340, matched on width.
        canvas = engine::SceneObject::Create("RootCanvas", nullptr, engine::TransformKind::Rect);
        auto* scaler = canvas->AddComponent<ui::Canvas>();
        scaler->ReferenceResolution = {1080.f, 2340.f};
        scaler->MatchWidthOrHeight = 0.f;
        scaler->UpdateRootRect();
        // Templates are laid out under an inactive holder: their controllers do not start
        // (no requests, no navigation), only the safe areas and the texts are applied.
        holder = engine::SceneObject::Create("Holder", canvas->GetTransform(), engine::TransformKind::Rect);
        auto* rect = static_cast<engine::RectTransform*>(holder->GetTransform());
        rect->SetAnchorMin({0.f, 0.f});
        rect->SetAnchorMax({1.f, 1.f});
        rect->SetSizeDelta({0.f, 0.f});
        holder->SetActive(false);
    }

    // The faults of one template, one line each.
    std::vector<std::string> Check(const std::string& _key) {
        auto load = system.LoadAssetAsync<catalog::TemplateAsset>(_key);
        if (!StepUntil([&] { return load.IsDone(); }) || !load.Result()) return {"did not load: " + load.OperationException()};
        engine::SceneObject* page = load.Result()->GetTemplate().Instantiate(holder->GetTransform());
        std::vector<engine::SceneObject*> objects;
        Collect(page, objects);
        for (engine::SceneObject* object : objects)
            if (auto* safe = object->GetComponent<Kiln_UIFramework::Runtime::Common::SafeArea>()) {
                safe->Panel = static_cast<engine::RectTransform*>(object->GetTransform());
                safe->Refresh();
            }
        for (engine::SceneObject* object : objects)
            if (auto* localized = object->GetComponent<ui::LocalizedText>()) localized->Refresh();

        std::vector<std::string> faults;
        const engine::Rect safe = ui::GetSafeArea();
        const glm::vec2 screen = ui::GetScreenSize();
        for (engine::SceneObject* object : objects) {
            auto* rect = dynamic_cast<engine::RectTransform*>(object->GetTransform());
            if (!rect) continue;
            const engine::Rect on = ScreenRect(*rect);
            if (auto* text = object->GetComponent<ui::Text>(); text && !text->GetText().empty()) {
                const ui::TextLayout& layout = text->GetLayout();
                const glm::vec2 box = rect->GetSize();
                if (!layout.Fits() || layout.PreferredSize.x > box.x + 1.f || layout.PreferredSize.y > box.y + 1.f)
                    faults.push_back(object->GetPath() + ": \"" + text->GetText() + "\" needs " + std::to_string(int(layout.PreferredSize.x)) +
                                     " x " + std::to_string(int(layout.PreferredSize.y)) + " in " + std::to_string(int(box.x)) + " x " +
                                     std::to_string(int(box.y)));
            }
            // Controls parked wholly off the screen slide in later; one across the edge of the
            // safe area is in the notch or under the home indicator. A template's root is placed
            // by whoever shows it (a page fills the screen, an element its slot in a strip).
            const bool onScreen = OverlapArea(on, {0.f, 0.f, screen.x, screen.y}) > 0.f;
            if (object != page && object->GetComponent<ui::Selectable>() && onScreen &&
                (on.X < safe.X - 0.5f || on.Y < safe.Y - 0.5f || on.Max().x > safe.Max().x + 0.5f || on.Max().y > safe.Max().y + 0.5f))
                faults.push_back(object->GetPath() + ": interactive " + Describe(on) + " outside the safe area " + Describe(safe));
        }
        // Siblings shown together (active in the template) that are texts or controls.
        for (engine::SceneObject* object : objects) {
            std::vector<std::pair<engine::SceneObject*, engine::Rect>> shown;
            for (size_t i = 0; i < object->GetTransform()->GetChildCount(); ++i) {
                engine::SceneObject* child = object->GetTransform()->GetChild(i)->GetSceneObject();
                auto* rect = dynamic_cast<engine::RectTransform*>(child->GetTransform());
                if (!rect || !child->IsActiveSelf() || !(child->GetComponent<ui::Text>() || child->GetComponent<ui::Selectable>()))
                    continue;
                shown.emplace_back(child, ScreenRect(*rect));
            }
            for (size_t i = 0; i < shown.size(); ++i)
                for (size_t j = i + 1; j < shown.size(); ++j)
                    if (OverlapArea(shown[i].second, shown[j].second) > 1.f)
                        faults.push_back(shown[i].first->GetPath() + " " + Describe(shown[i].second) + " overlaps " +
                                         shown[j].first->GetName() + " " + Describe(shown[j].second));
        }
        engine::DestroyImmediate(page);
        load.Release();
        return faults;
    }

    static void Collect(engine::SceneObject* _object, std::vector<engine::SceneObject*>& _into) {
        _into.push_back(_object);
        for (size_t i = 0; i < _object->GetTransform()->GetChildCount(); ++i)
            Collect(_object->GetTransform()->GetChild(i)->GetSceneObject(), _into);
    }

    std::unique_ptr<device::Device> phone;
    engine::SceneObject* canvas = nullptr;
    engine::SceneObject* holder = nullptr;
};

TEST_P(PageLayoutTest, NothingIsClippedOverlappingOrOutsideTheSafeArea) {
    const std::vector<std::string> keys = TemplateKeys();
    ASSERT_GE(keys.size(), 8u) << "the page templates were not found";
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        for (const std::string& fault : Check(key)) ADD_FAILURE() << fault;
    }
}

INSTANTIATE_TEST_SUITE_P(Phones, PageLayoutTest,
                         ::testing::Values(Layout{"tall", "English (en)"}, Layout{"tall", "Chinese (Simplified) (zh)"},
                                           Layout{"notch-profile.json", "English (en)"},
                                           Layout{"notch-profile.json", "Chinese (Simplified) (zh)"}),
                         LayoutName);

} // namespace
} // namespace tessel_test

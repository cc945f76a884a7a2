/*
 * Builds a page from a JSON template through the page manager and turns its pager with a simulated
 * pointer drag. The fixture registers the template in a catalog. The test then awaits the page,
 * steps one frame so that the pager initializes, and only afterwards attaches its listener and
 * drags.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/PointerInput.h"
#include "ui_framework/support/PageTestSupport.h"
#include "ui_framework/Common/GUIDViewerController.h"

namespace {

using UI::Kiln_UIFramework::Runtime::Common::GUIDViewerController;
using Kiln_UIFramework::Runtime::Common::UILayerId;

// Carries the same text as the first argument of AddTemplateCatalog in SetUp, which ties AddPage
// to this template.
const UILayerId kBannerPage("BannerPage");

// A full-screen page whose "Strip" pager holds three full-screen slides and starts on page 1.
const std::string kBannerTemplate = R"({"format": "tessel-template", "version": 1, "root": {
  "name": "BannerPage", "rectTransform": {"sizeDelta": {"x": 1080, "y": 2400}},
  "components": [{"type": "UIBaseController"}],
  "children": [{"name": "Strip", "rectTransform": {"sizeDelta": {"x": 1080, "y": 2400}},
    "components": [{"type": "GUIDViewerController", "fields": {"currentShowIndex": 1}}],
    "children": [
      {"name": "Slide0", "rectTransform": {"sizeDelta": {"x": 1080, "y": 2400}}, "components": [{"type": "Image"}]},
      {"name": "Slide1", "rectTransform": {"sizeDelta": {"x": 1080, "y": 2400}}, "components": [{"type": "Image"}]},
      {"name": "Slide2", "rectTransform": {"sizeDelta": {"x": 1080, "y": 2400}}, "components": [{"type": "Image"}]}]}]}})";

class GUIDViewerTemplateTest : public tessel_test::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        AddTemplateCatalog("BannerPage", "banner", "Banner.template.json", kBannerTemplate);
    }
};

TEST_F(GUIDViewerTemplateTest, APagerFromAPageTemplateStartsWhereTheTemplateSaysAndTurnsOnADrag) {
    engine::Ref<UIBaseController> page = Await(manager.AddPage(kBannerPage));
    ASSERT_TRUE(page.Get());
    auto* pager = page->GetSceneObject()->GetComponentInChildren<GUIDViewerController>();
    ASSERT_NE(pager, nullptr);
    engine.Step();  // Start: Init
    ASSERT_TRUE(pager->isInit);
    EXPECT_EQ(pager->currentShowIndex, 1);
    // Three slides of 1080 leave two page widths to travel: -(3 - 1) * 1080 = -2160. The last
    // slide sits at 2 * 1080.
    EXPECT_FLOAT_EQ(pager->minX, -2160.f);
    EXPECT_FLOAT_EQ(static_cast<engine::RectTransform*>(pager->self->GetChild(2))->GetAnchoredPosition().x, 2160.f);

    std::vector<int> slided;
    // Attached after Init, so the report of the start page is not collected and the list holds the
    // drag's result alone.
    pager->Slided = [&](int _index) { slided.push_back(_index); };
    // Six moves cover 600 pixels to the left, more than half of the 1080-wide page, which is
    // enough to turn it.
    ui::PointerInput::Current().Drag({900.f, 1200.f}, {300.f, 1200.f}, 6);
    // The snap runs over several frames and reports at its end, so time has to pass before the
    // checks.
    engine.StepSeconds(0.2);
    EXPECT_EQ(pager->currentShowIndex, 2);
    EXPECT_FLOAT_EQ(pager->self->GetAnchoredPosition().x, -1080.f);
    // The report counts from 0 while currentShowIndex counts from 1, so page 2 arrives as 1.
    EXPECT_EQ(slided, std::vector<int>{1});
}

} // namespace

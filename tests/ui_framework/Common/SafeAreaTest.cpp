/*
 * Installs simulated phones with chosen safe areas and checks that the component turns them into
 * anchors on its rectangle. Each component is configured while inactive, so it awakes with its
 * final settings. Changing the phone afterwards shows which components follow, and the log count
 * shows how often an area was applied.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/catalog/CatalogTestSupport.h"
#include "platform/device/Device.h"
#include "platform/engine/Log.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/SceneObject.h"
#include "support/EngineFixture.h"
#include "support/TestPhone.h"
#include "ui_framework/Common/SafeArea.h"

namespace {

using Kiln_UIFramework::Runtime::Common::SafeArea;

class SafeAreaTest : public tessel_test::EngineTest {
protected:
    // The body runs before the members are destroyed, so the current device is cleared while the
    // phone still exists.
    ~SafeAreaTest() override { device::Device::SetCurrent(nullptr); }
    // May be called again within a test: the new phone then takes the place of the old one, which
    // is how a changed safe area is simulated.
    void UsePhone(device::ScreenRect _safeArea) {
        device::DeviceProfile profile;
        profile.Screen.Width = 1080;
        profile.Screen.Height = 2340;
        profile.Screen.SafeArea = _safeArea;
        tessel_test::InstallPhone(phone, engine, profile, dir.Path());
    }
    SafeArea* MakeSafeArea(bool _autoRefresh) {
        auto* object = engine::SceneObject::Create("Safe", nullptr, engine::TransformKind::Rect);
        object->SetActive(false);
        auto* safe = object->AddComponent<SafeArea>();
        safe->AutoRefresh = _autoRefresh;
        object->SetActive(true);  // awakes with AutoRefresh as set
        return safe;
    }

    tessel_test::TempDir dir;
    std::unique_ptr<device::Device> phone;
};

TEST_F(SafeAreaTest, FitsItsRectangleToTheSafeAreaAndLogsIt) {
    UsePhone({0, 63, 1080, 2214.5f});
    SafeArea* safe = MakeSafeArea(false);
    auto* panel = safe->Panel.Get();
    ASSERT_EQ(panel, safe->GetTransform());
    // Anchors are fractions of the full screen: the bottom is 63 / 2340, the top (63 + 2214.5) /
    // 2340, and the full width of 1080 gives 1.
    EXPECT_FLOAT_EQ(panel->GetAnchorMin().y, 63.f / 2340.f);
    EXPECT_FLOAT_EQ(panel->GetAnchorMax().x, 1.f);
    EXPECT_FLOAT_EQ(panel->GetAnchorMax().y, 2277.5f / 2340.f);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info,
                             "New safe area applied to Safe: x=0, y=63, w=1080, h=2214.5 on full extents w=1080, h=2340"));
    safe->Refresh();  // unchanged: not applied again
    EXPECT_EQ(log.Count(engine::LogLevel::Info), 1u);
}

TEST_F(SafeAreaTest, FollowsAChangedSafeAreaOnlyWithAutoRefresh) {
    UsePhone({0, 0, 1080, 2340});
    SafeArea* following = MakeSafeArea(true);
    SafeArea* fixed = MakeSafeArea(false);
    UsePhone({0, 90, 1080, 2250});
    engine.StepFrames(2);
    EXPECT_EQ(following->GetLastSafeArea(), (engine::Rect{0, 90, 1080, 2250}));
    EXPECT_EQ(fixed->GetLastSafeArea(), (engine::Rect{0, 0, 1080, 2340}));
    // One line for each component at its start and one more for the change that only the
    // refreshing component applied.
    EXPECT_EQ(log.Count(engine::LogLevel::Info), 3u);
}

} // namespace

/*
 * Base fixture for tests that open real pages and wait for them frame by frame. SetUp installs the
 * phone, adds the catalog and gives the manager its page root, all before a test can call Open.
 * Open passes the manager's task to Await, which steps the engine until the task is done, while
 * AwaitTop waits for navigation that has no task to hold.
 */
#pragma once
// The app's pages from the built-in catalog under a root canvas on the default phone's screen,
// driven by the test's own page manager.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/catalog/CatalogTestSupport.h"
#include "platform/device/Device.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Task.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/GraphicRaycaster.h"
#include "ui_framework/Common/UIBaseController.h"
#include "ui_framework/Common/UILayerId.h"
#include "support/TestPhone.h"
#include "ui_framework/Managements/UILayerManager.h"

namespace tessel_test {

class AppPageTest : public CatalogTest {
protected:
    using UILayerId = Kiln_UIFramework::Runtime::Common::UILayerId;
    using UIBaseController = Kiln_UIFramework::Runtime::Common::UIBaseController;

    void SetUp() override {
        tessel_test::InstallPhone(phone, engine, device::DeviceProfile{}, dir / "phone");
        auto builtin = system.AddLocalCatalog(TESSEL_BUILTIN_CATALOG);
        ASSERT_TRUE(builtin) << builtin.Error();
        canvasObject = engine::SceneObject::Create("Canvas", nullptr, engine::TransformKind::Rect);
        canvasObject->AddComponent<ui::Canvas>();
        canvasObject->AddComponent<ui::GraphicRaycaster>();
        manager.SetPageRoot(static_cast<engine::RectTransform*>(canvasObject->GetTransform()));
    }

    template <class T>
    T Await(engine::Task<T> _task) {
        EXPECT_TRUE(StepUntil([&] { return _task.IsDone(); })) << "the task never completed";
        // Moves the result out of the task, which is why the task is taken by value and awaited
        // once.
        return std::move(_task).Get();
    }
    // The page's controller of type C, shown on top of the stack.
    template <class C>
    C* Open(const UILayerId& _page) {
        engine::Ref<UIBaseController> page = Await(manager.AddPage(_page));
        C* controller = page ? dynamic_cast<C*>(page.Get()) : nullptr;
        // Only records the failure and still returns null, so a caller must check the pointer
        // before using it.
        EXPECT_NE(controller, nullptr) << _page.AssetPath << " has no controller of the expected type";
        return controller;
    }
    void AwaitTop(const UILayerId& _page) {
        // Compares addresses, so pass the UILayerId constant itself and not a copy. A timeout ends
        // this helper only; the calling test carries on.
        ASSERT_TRUE(StepUntil([&] { return manager.GetCurrentLayerId() == &_page; })) << _page.AssetPath << " never came on top";
    }

    device::KeyValueTable& Store() { return phone->GetStore().App(); }

    std::unique_ptr<device::Device> phone;
    Kiln_UIFramework::Runtime::Managements::UILayerManager manager;
    engine::SceneObject* canvasObject = nullptr;
};

} // namespace tessel_test

#pragma once
// UILayerManager: the page manager. It creates pages from their templates in the asset
// catalog (by UILayerId::AssetPath) under the root canvas's rectangle, keeps every live page
// in a dictionary and the order of shown pages on a stack, and moves between pages: add on
// top (AddPage), switch the top (SwitchRoute), take pages off (RemovePage, HidePage).
//
// Threading: main thread only (every entry point checks). AddPage and SwitchRoute continue
// in a later frame, once the catalog has instantiated the template; start one navigation at
// a time or wait for AddPage's task.
// Ownership: the manager owns the page objects from Create until RemovePage forgets one or
// ReleaseAll releases them through the catalog. A page is kept as an engine::Ref, so a page
// that destroyed itself reads as no page at all (a later AddPage creates it again).
// Lifetime: the app uses the single manager of GetMainUiManager(), never torn down; other
// instances are independent (tests).
// Failures: a catalog failure (unknown key, broken template), a template whose root has no
// interface rectangle, or no page root fails Create's task (the instance it made is
// released); Create of a template without a UIBaseController yields none. AddPage and
// SwitchRoute also refuse a page without a UIBaseController (releasing its instance), and
// register nothing when they fail. AddPage's task fails the same
// way and leaves stack and dictionary as they were; SwitchRoute's failure (after it popped
// and hid the old top) is logged as an unhandled error of an asynchronous step.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/engine/RectTransform.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Task.h"
#include "ui_framework/Common/UIBaseController.h"
#include "ui_framework/Common/UILayerId.h"

namespace Kiln_UIFramework::Runtime::Managements {

class UILayerManager {
public:
    using UILayerId = Common::UILayerId;
    using UIBaseController = Common::UIBaseController;

    UILayerManager() = default;
    UILayerManager(const UILayerManager&) = delete;
    UILayerManager& operator=(const UILayerManager&) = delete;

    static UILayerManager& GetMainUiManager();

    // The rectangle pages are placed under: the root canvas component's RectTransform, set
    // by that component when it starts and cleared when it shuts down.
    void SetPageRoot(engine::RectTransform* _root) { pageRoot = _root; }
    engine::RectTransform* GetPageRoot() const { return pageRoot.Get(); }

    // Instantiates the page's template (tracked by the catalog) under the page root, keeping
    // the template's size delta and local position, at scale 1. Registers nothing.
    engine::Task<engine::Ref<UIBaseController>> Create(const UILayerId& _uiLayerId);
    // Shows the registered page again, or creates and registers it, then pushes _uiLayerId
    // (also when it is on the stack already). The page below stays visible.
    engine::Task<engine::Ref<UIBaseController>> AddPage(const UILayerId& _uiLayerId);
    // Hides and pops the top page (kept for reuse), then shows _uiLayerId as AddPage does.
    // Not awaitable.
    void SwitchRoute(const UILayerId& _uiLayerId);
    UIBaseController* GetPage(const UILayerId& _uiLayerId) const;
    // Takes the top page off for good: hides it and forgets it (it is not destroyed here).
    void RemovePage();
    // Hides the top _depth pages, kept for reuse.
    void HidePage(std::int32_t _depth);
    // Releases every page object that still exists through the catalog and forgets them all.
    // The stack and the current page are left as they were.
    void ReleaseAll();

    // ---- state (tests and diagnostics) ----
    const std::vector<const UILayerId*>& GetRuntimeLayerStack() const { return runtimeLayerStack; }
    const UILayerId* GetCurrentLayerId() const { return currentLayerId; }
    size_t PageCount() const { return totalLayerDict.size(); }

private:
    // Create without the controller look-up: the placed instance.
    engine::Task<engine::Ref<engine::SceneObject>> CreateInstance(const UILayerId& _uiLayerId);
    engine::Task<void> SwitchRouteAsync(const UILayerId& _uiLayerId);
    // Steps 1 and 2 of AddPage: reuse or create and register, then Show().
    engine::Task<engine::Ref<UIBaseController>> ShowPage(const UILayerId& _uiLayerId);
    UIBaseController* Find(const UILayerId* _uiLayerId) const;
    void Push(const UILayerId& _uiLayerId);
    const UILayerId* PopTop();
    void CurrentToTop();

    std::vector<const UILayerId*> runtimeLayerStack;  // most recent last
    std::unordered_map<const UILayerId*, engine::Ref<UIBaseController>> totalLayerDict;
    const UILayerId* currentLayerId = nullptr;
    engine::Ref<engine::RectTransform> pageRoot;
};

} // namespace Kiln_UIFramework::Runtime::Managements

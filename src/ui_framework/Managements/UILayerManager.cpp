/*
 * Builds pages from catalog templates and moves between them, using a dictionary from layer id to
 * page and a stack of the ids shown. Adding and switching share one path: look the page up,
 * instantiate and place it if there is none, register it, show it, then push its id. Removing and
 * hiding run the other way, popping an id, finding its page and telling that page to leave. Ids
 * are kept by address, so a caller's UILayerId must outlive the manager's use of it.
 */
#include "ui_framework/Managements/UILayerManager.h"

#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Errors.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/SceneObject.h"

#include <utility>
#include <vector>

namespace Kiln_UIFramework::Runtime::Managements {

namespace {

UILayerManager* INSTANCE = nullptr;

// Releases a tracked instance and fails the page creation that made it.
[[noreturn]] void Refuse(engine::SceneObject* _instance, const std::string& _why) {
    // Released before the throw, so a failed creation leaves no instance tracked in the catalog.
    catalog::CatalogSystem::Current().ReleaseInstance(_instance);
    throw engine::PreconditionError("UILayerManager.Create: " + _why);
}

} // namespace

UILayerManager& UILayerManager::GetMainUiManager() {
    engine::RequireMainThread("UILayerManager::GetMainUiManager");
    if (!INSTANCE) INSTANCE = new UILayerManager();  // lives for the process
    return *INSTANCE;
}

engine::Task<engine::Ref<Common::UIBaseController>> UILayerManager::Create(const UILayerId& _uiLayerId) {
    engine::RequireMainThread("UILayerManager::Create");
    engine::Ref<engine::SceneObject> instance = co_await CreateInstance(_uiLayerId);
    co_return engine::Ref<UIBaseController>(instance->GetComponent<UIBaseController>());
}

namespace {

// The anchored positions of every interface rectangle below _rect, parents before children.
std::vector<std::pair<engine::RectTransform*, glm::vec3>> DescendantLayout(const engine::Transform& _rect) {
    // Filled depth first: for a rectangle with children A and B, where A holds A1, the result is
    // A, A1, B. A child that is no RectTransform adds no entry, but its own children are still
    // visited.
    std::vector<std::pair<engine::RectTransform*, glm::vec3>> layout;
    for (size_t i = 0; i < _rect.GetChildCount(); ++i) {
        engine::Transform* child = _rect.GetChild(i);
        if (auto* element = dynamic_cast<engine::RectTransform*>(child)) layout.emplace_back(element, element->GetAnchoredPosition3D());
        auto below = DescendantLayout(*child);
        layout.insert(layout.end(), below.begin(), below.end());
    }
    return layout;
}

} // namespace

engine::Task<engine::Ref<engine::SceneObject>> UILayerManager::CreateInstance(const UILayerId& _uiLayerId) {
    auto handle = catalog::CatalogSystem::Current().InstantiateAsync(_uiLayerId.AssetPath, nullptr, false, true);
    engine::Ref<engine::SceneObject> instance = co_await handle.Task();
    engine::SceneObject* object = instance.Get();
    // The Ref is read after the wait, since the object can be destroyed between its instantiation
    // and this step. There is nothing to release then, so this throws without Refuse.
    if (!object)
        throw engine::PreconditionError("UILayerManager.Create: the page '" + _uiLayerId.AssetPath +
                                        "' was destroyed before it was placed");
    auto* rect = dynamic_cast<engine::RectTransform*>(object->GetTransform());
    if (!rect) Refuse(object, "the template '" + _uiLayerId.AssetPath + "' has no interface rectangle at its root");
    // Read after the wait, so a root canvas that started or shut down during the load counts as it
    // stands now.
    engine::RectTransform* root = pageRoot.Get();
    if (!root) Refuse(object, "no page root to place '" + _uiLayerId.AssetPath + "' under (the root canvas has not started)");

    const glm::vec2 size = rect->GetSizeDelta();
    const glm::vec3 position = rect->GetLocalPosition();
    // Rectangles store local positions: the page's elements were laid out in the template's
    // root without a parent (size 0) and would keep those under a root that now has the page
    // root's size. Their anchored positions are the template's; they are set again below.
    const auto layout = DescendantLayout(*rect);
    rect->SetParent(root, false);
    rect->SetSizeDelta(size);
    rect->SetLocalScale({1.f, 1.f, 1.f});
    rect->SetLocalPosition(position);
    for (const auto& [element, anchored] : layout) element->SetAnchoredPosition3D(anchored);
    co_return instance;
}

engine::Task<engine::Ref<Common::UIBaseController>> UILayerManager::ShowPage(const UILayerId& _uiLayerId) {
    // Find gives null both for an id that is not registered and for a page that has been
    // destroyed. In the second case a new instance is made and the assignment below replaces the
    // dead entry.
    engine::Ref<UIBaseController> page = Find(&_uiLayerId);
    if (!page) {
        engine::Ref<engine::SceneObject> instance = co_await CreateInstance(_uiLayerId);
        page = instance->GetComponent<UIBaseController>();
        if (!page) Refuse(instance.Get(), "the page '" + _uiLayerId.AssetPath + "' has no UIBaseController at its root");
        // Registered after the controller check, so a refused page leaves no entry. The wait lies
        // between the look-up and this line, which is why two navigations to one id must not
        // overlap.
        totalLayerDict[&_uiLayerId] = page;
    }
    page->Show();
    co_return page;
}

engine::Task<engine::Ref<Common::UIBaseController>> UILayerManager::AddPage(const UILayerId& _uiLayerId) {
    engine::RequireMainThread("UILayerManager::AddPage");
    engine::Ref<UIBaseController> page = co_await ShowPage(_uiLayerId);
    Push(_uiLayerId);
    co_return page;
}

void UILayerManager::SwitchRoute(const UILayerId& _uiLayerId) {
    engine::RequireMainThread("UILayerManager::SwitchRoute");
    SwitchRouteAsync(_uiLayerId);  // fire and forget: a failure is logged by the task
}

engine::Task<void> UILayerManager::SwitchRouteAsync(const UILayerId& _uiLayerId) {
    // With the stack [A, B] and B current, a switch to C hides B, leaves [A] and no current page
    // during the wait, then pushes C for [A, C]. With no current page, nothing is popped and this
    // acts like AddPage.
    if (currentLayerId) {
        const UILayerId* top = PopTop();
        UIBaseController* leaving = Find(top);
        if (!leaving) co_return;
        leaving->SwitchRoute(true);
        currentLayerId = nullptr;
    }
    co_await ShowPage(_uiLayerId);
    Push(_uiLayerId);
}

Common::UIBaseController* UILayerManager::GetPage(const UILayerId& _uiLayerId) const {
    engine::RequireMainThread("UILayerManager::GetPage");
    return Find(&_uiLayerId);
}

void UILayerManager::RemovePage() {
    engine::RequireMainThread("UILayerManager::RemovePage");
    if (!currentLayerId) return;
    const UILayerId* top = PopTop();
    UIBaseController* page = Find(top);
    if (!page) return;
    page->SwitchRoute(true);
    // Drops the dictionary's Ref, so the next AddPage of this id builds a new page, whereas
    // HidePage keeps the entry for reuse.
    totalLayerDict.erase(top);
    CurrentToTop();
}

void UILayerManager::HidePage(std::int32_t _depth) {
    engine::RequireMainThread("UILayerManager::HidePage");
    // With the stack [A, B, C], a depth of 2 hides C, then B, and makes A current. A depth beyond
    // the stack's size stops once it is empty, and a zero or negative depth does nothing.
    for (std::int32_t i = 0; i < _depth; ++i) {
        if (runtimeLayerStack.empty()) return;
        const UILayerId* top = PopTop();
        UIBaseController* page = Find(top);
        if (!page) return;
        page->SwitchRoute(true);
        CurrentToTop();
    }
}

void UILayerManager::ReleaseAll() {
    engine::RequireMainThread("UILayerManager::ReleaseAll");
    // Moved to a local first, so a call back into the manager while pages are released finds an
    // empty dictionary, not the one being iterated. The clear() is needed because a moved-from map
    // is in an unspecified state.
    auto pages = std::move(totalLayerDict);
    totalLayerDict.clear();
    for (auto& [id, page] : pages)
        if (UIBaseController* controller = page.Get())
            catalog::CatalogSystem::Current().Release(controller->GetSceneObject()->GetInstanceID());
}

Common::UIBaseController* UILayerManager::Find(const UILayerId* _uiLayerId) const {
    auto found = totalLayerDict.find(_uiLayerId);
    return found == totalLayerDict.end() ? nullptr : found->second.Get();
}

void UILayerManager::Push(const UILayerId& _uiLayerId) {
    currentLayerId = &_uiLayerId;
    runtimeLayerStack.push_back(&_uiLayerId);
}

// The top of the stack, popped; the current page when the stack is empty (a removal that
// found no page leaves the current page set after popping the last entry).
const Common::UILayerId* UILayerManager::PopTop() {
    if (runtimeLayerStack.empty()) return currentLayerId;
    const UILayerId* top = runtimeLayerStack.back();
    runtimeLayerStack.pop_back();
    return top;
}

void UILayerManager::CurrentToTop() { currentLayerId = runtimeLayerStack.empty() ? nullptr : runtimeLayerStack.back(); }

} // namespace Kiln_UIFramework::Runtime::Managements

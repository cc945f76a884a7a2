/*
 * Gives the pages null-tolerant access to the device, its store, the page manager and scene
 * objects. Nothing is kept between calls; each one looks up what it needs again.
 */
#include "pages/Helper.h"

#include "platform/device/Device.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "ui_framework/Managements/UILayerManager.h"

namespace UI::RuntimeUI {

bool Helper::IsChinese() {
    const device::Device* phone = device::Device::Current();
    if (!phone) return false;
    const std::string& language = phone->SystemLanguage();
    return language == "Chinese" || language == "ChineseSimplified" || language == "ChineseTraditional";
}

// The table belongs to the device, so callers use the pointer at once and do not keep or delete
// it.
device::KeyValueTable* Helper::AppStore() {
    device::Device* phone = device::Device::Current();
    return phone ? &phone->GetStore().App() : nullptr;
}

::Kiln_UIFramework::Runtime::Managements::UILayerManager& Helper::Pages(::Kiln_UIFramework::Runtime::Managements::UILayerManager* _chosen) {
    return _chosen ? *_chosen : ::Kiln_UIFramework::Runtime::Managements::UILayerManager::GetMainUiManager();
}

// False in two cases: the flag's owner is gone, so the lock fails, or the flag still exists but
// was set to false.
bool Helper::Live(const std::weak_ptr<bool>& _watch) {
    auto flag = _watch.lock();
    return flag && *flag;
}

void Helper::SetShown(const engine::Ref<engine::SceneObject>& _object, bool _shown) {
    if (engine::SceneObject* object = _object.Get()) object->SetActive(_shown);
}

void Helper::PlaceUnder(engine::SceneObject& _object, engine::RectTransform& _parent, bool _fill) {
    engine::Transform* transform = _object.GetTransform();
    transform->SetParent(&_parent, false);
    transform->SetLocalScale(glm::vec3(1.f));
    transform->SetLocalPosition(glm::vec3(0.f));
    // The size delta is measured against the anchors, so zero makes the rectangle exactly as large
    // as the area they span. A plain Transform has no such size and is left alone.
    if (auto* rect = dynamic_cast<engine::RectTransform*>(transform); rect && _fill) rect->SetSizeDelta(glm::vec2(0.f));
}

void Helper::DropStale(const engine::Ref<engine::SceneObject>& _instance) {
    if (engine::SceneObject* object = _instance.Get()) engine::Destroy(object);
}

} // namespace UI::RuntimeUI

/*
 * Passes button commands from a page to its registered controller and places the page's rectangle.
 * RegisterIController has to come first, as OnClick drops commands until then.
 */
#include "ui_framework/Common/PagePresenter.h"

#include <any>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

namespace Kiln_UIFramework::Runtime::Common {

void PagePresenter::DescribeType(engine::TypeBuilder<PagePresenter>& _type) {
    _type.Method("OnClick", &PagePresenter::OnClick);
}

engine::RectTransform* PagePresenter::GetRectTransform() {
    if (rectTransform.IsNull()) rectTransform = dynamic_cast<engine::RectTransform*>(GetTransform());
    return rectTransform.Get();
}

void PagePresenter::OnClick(const std::string& _command) {
    // A set identity with a null reference means the controller was an engine object and is gone.
    // A controller of another kind has no identity and is still called.
    if (!controller || (controllerObject.Identity() && controllerObject.IsNull())) return;
    // The trace of what a tap did: pages whose controller ignores a command show nothing else.
    engine::Log::Info("Page command '" + _command + "' on " + GetSceneObject()->GetName());
    controller->OnUserInput(_command, std::vector<std::any>{});
}

void PagePresenter::RegisterIController(IController* _controller) {
    controller = _controller;
    controllerObject = dynamic_cast<engine::Object*>(_controller);
}

void PagePresenter::SetParentAndPosition(engine::Transform* _parent, glm::vec2 _localPosition) {
    engine::RectTransform* rect = GetRectTransform();
    if (!rect) return;
    // The local position is relative to the parent, so the parent is set first.
    rect->SetParent(_parent);
    rect->SetLocalPosition({_localPosition.x, _localPosition.y, 0.f});
}

} // namespace Kiln_UIFramework::Runtime::Common

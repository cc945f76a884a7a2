#pragma once
// PagePresenter: what the presenters of the simple page pairs (Template, Empty) share. Its
// OnClick(command) is what the page's buttons bind to in the template; it forwards the command
// to the controller with an empty argument array, logging "Page command '<command>' on <object>"
// (nothing happens before a controller is registered or after it is destroyed). Not a component type of its own: a presenter derives
// from it and registers it with _type.Base<PagePresenter>(). Main thread.
#include <string>

#include <glm/glm.hpp>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Ref.h"
#include "ui_framework/Common/IPresenter.h"

namespace Kiln_UIFramework::Runtime::Common {

class PagePresenter : public engine::Behaviour, public IPresenter {
public:
    IController* controller = nullptr;
    engine::Ref<engine::RectTransform> rectTransform;

    static void DescribeType(engine::TypeBuilder<PagePresenter>& _type);

    // The object's interface rectangle, fetched on first use and cached in rectTransform.
    engine::RectTransform* GetRectTransform();
    void OnClick(const std::string& _command);
    void RegisterIController(IController* _controller) override;
    void SetParentAndPosition(engine::Transform* _parent, glm::vec2 _localPosition) override;

private:
    // Watches the controller when it is an engine object, so a destroyed one is not called.
    engine::Ref<engine::Object> controllerObject;
};

} // namespace Kiln_UIFramework::Runtime::Common

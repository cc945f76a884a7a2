#pragma once
// IPresenter: the page presenter's side of the controller/presenter pattern: it holds the
// page's widgets and knows its controller.
#include <glm/glm.hpp>

#include "platform/engine/Transform.h"
#include "ui_framework/Common/IController.h"

namespace Kiln_UIFramework::Runtime::Common {

class IPresenter {
public:
    virtual ~IPresenter() = default;
    virtual void RegisterIController(IController* _controller) = 0;
    // Places the presenter's rectangle under _parent at (x, y, 0) local position.
    virtual void SetParentAndPosition(engine::Transform* _parent, glm::vec2 _localPosition) = 0;
};

} // namespace Kiln_UIFramework::Runtime::Common

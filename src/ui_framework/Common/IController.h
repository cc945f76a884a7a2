#pragma once
// IController: the page controller's side of the controller/presenter pattern. The
// presenter turns taps into command texts and hands them here (args empty for taps).
#include <any>
#include <string>
#include <vector>

namespace Kiln_UIFramework::Runtime::Common {

class IController {
public:
    virtual ~IController() = default;
    virtual void OnUserInput(const std::string& _command, const std::vector<std::any>& _args) = 0;
};

} // namespace Kiln_UIFramework::Runtime::Common

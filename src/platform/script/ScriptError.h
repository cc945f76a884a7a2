#pragma once
// script::ScriptError: a failure of the script runtime itself (bad image, missing type or
// method, unloaded domain). script::ManagedException (ManagedException.h) derives from it,
// so one catch covers every script failure.
#include <stdexcept>

namespace script {

class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace script

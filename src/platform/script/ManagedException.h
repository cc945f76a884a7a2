#pragma once
// script::ManagedException: a managed exception thrown by script code, caught at the
// native boundary and rethrown as C++. what() is "TypeName: Message".
#include <string>

#include "platform/script/ScriptError.h"

namespace script {

class ManagedException : public ScriptError {
public:
    ManagedException(std::string _typeName, std::string _message, std::string _stackTrace);

    const std::string& TypeName() const { return typeName; }      // "System.InvalidOperationException"
    const std::string& Message() const { return message; }
    const std::string& StackTrace() const { return stackTrace; }  // managed frames; may be empty

private:
    std::string typeName;
    std::string message;
    std::string stackTrace;
};

} // namespace script

#pragma once
// Exceptions of the platform layer: a broken precondition of a platform API (with context
// that says what to do instead), and the not-implemented error some system operations raise.
#include <stdexcept>
#include <string>

namespace engine {

class PreconditionError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class NotImplementedError : public std::logic_error {
public:
    explicit NotImplementedError(const std::string& _what = "The method or operation is not implemented.")
        : std::logic_error(_what) {}
};

} // namespace engine

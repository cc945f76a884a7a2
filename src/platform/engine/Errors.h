#pragma once
// Exceptions of the platform layer: a broken precondition of a platform API (with context
// that says what to do instead), and the errors some system operations raise by name
// (not implemented, null reference, argument out of range, invalid enumeration value).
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

// A needed object is missing (a lookup that found nothing, a destroyed component).
class NullReferenceError : public std::runtime_error {
public:
    explicit NullReferenceError(const std::string& _what = "Object reference not set to an instance of an object.")
        : std::runtime_error(_what) {}
};

// An argument outside its allowed range (std::out_of_range carries the parameter's name).
class ArgumentOutOfRangeError : public std::out_of_range {
public:
    explicit ArgumentOutOfRangeError(const std::string& _parameter, const std::string& _detail = "")
        : std::out_of_range("Specified argument was out of the range of valid values. (Parameter '" + _parameter + "')" +
                            (_detail.empty() ? "" : " " + _detail)) {}
};

// A value that is not a member of its enumeration.
class InvalidEnumArgumentError : public std::invalid_argument {
public:
    InvalidEnumArgumentError(const std::string& _parameter, int _value, const std::string& _enumName)
        : std::invalid_argument("The value of argument '" + _parameter + "' (" + std::to_string(_value) +
                                ") is invalid for Enum type '" + _enumName + "'.") {}
};

} // namespace engine

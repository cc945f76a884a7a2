#pragma once
// The errors of the strict readers of this project's own documents (device profiles, world
// files): a FieldError names the field by its path ("planes[1].polygon") and says what was
// expected and what was found. Thrown inside a reader only; its Parse turns it into a failed
// Result. For .cpp files only: it includes nlohmann/json.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/json/detail/Document.h"

namespace json::detail {

struct FieldError {
    std::string Text;
};

// How a found value reads in a message: strings quoted, numbers and booleans with their type.
inline std::string Describe(const nlohmann::json& _value) {
    if (_value.is_string()) return "\"" + _value.get<std::string>() + "\"";
    if (_value.is_number() || _value.is_boolean()) return std::string(_value.type_name()) + " " + _value.dump();
    return _value.type_name();
}

[[noreturn]] inline void Fail(const std::string& _field, std::string_view _expected, const nlohmann::json& _got) {
    throw FieldError{"field \"" + _field + "\" must be " + std::string(_expected) + ", got " + Describe(_got)};
}

[[noreturn]] inline void Fail(const std::string& _field, std::string_view _problem) {
    throw FieldError{"field \"" + _field + "\" " + std::string(_problem)};
}

// The path of member _key of the object at _path ("" is the document).
inline std::string Member(const std::string& _path, std::string_view _key) {
    return _path.empty() ? std::string(_key) : _path + "." + std::string(_key);
}

// Parses an outside document for a strict reader; a text it refuses comes back in the readers'
// wording: "not valid JSON: ...", "nested deeper than 512 levels", or a field error for a number
// beyond a double.
template <class Json>
std::optional<std::string> ParseStrict(std::string_view _text, Json& _out) {
    const auto error = ParseDocument(_text, _out);
    if (!error) return std::nullopt;
    switch (error->What) {
    case DocumentError::Kind::TooDeep: return TooDeepText();
    case DocumentError::Kind::NumberOutOfRange:
        return error->Where('"') + " must be a number within the range of a double, got " + error->Text;
    default: return "not valid JSON: " + error->Text;
    }
}

} // namespace json::detail

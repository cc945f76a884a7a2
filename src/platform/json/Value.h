#pragma once
// json::Value: an opaque JSON value of any kind (null by default), for the untyped parts of a
// record. Decoding stores the document's value as it is (object member order included, null
// included); encoding writes it back unchanged. A Value is also a parsed document: decode
// it later with json::Decode<T>(value) once its shape is known.
//
// Plain value semantics: copies are deep; distinct Values may be used from different threads.
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/Result.h"

namespace json {

enum class ValueKind { Null, Bool, Integer, Float, String, Array, Object };

namespace detail {
struct ValueAccess;
}

class Value {
public:
    Value() noexcept;
    Value(const Value& _other);
    Value(Value&& _other) noexcept;
    Value& operator=(const Value& _other);
    Value& operator=(Value&& _other) noexcept;
    ~Value();

    // Fails with "not JSON: <parser message>" (the message gives line and column).
    static engine::Result<Value> Parse(std::string_view _text);

    ValueKind Kind() const;
    bool IsNull() const { return Kind() == ValueKind::Null; }
    // Compact by default; pretty output indents by two spaces. Invalid UTF-8 in strings is
    // written as U+FFFD.
    std::string Dump(bool _pretty = false) const;

    friend bool operator==(const Value& _a, const Value& _b);

private:
    friend struct detail::ValueAccess;
    struct Impl;
    std::unique_ptr<Impl> impl;  // null while the value is JSON null: records hold many empty Values
};

} // namespace json

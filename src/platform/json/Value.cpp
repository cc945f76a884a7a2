/*
 * Keeps a JSON node behind a pointer, where an empty pointer stands for null, and builds parsing,
 * copying, comparing and dumping on it. The ValueAccess functions at the end link a Value to its
 * node: Read looks, Write fills in place and Adopt wraps a finished node. Parse turns a
 * ParseDocument error into the message of a failed Result.
 */
#include "platform/json/Value.h"

#include "platform/json/detail/Document.h"
#include "platform/json/detail/ValueAccess.h"

namespace json {

namespace {

const Node& NullNode()
{
    // Shared by all empty values, hence const; Write allocates a node instead of exposing this
    // one.
    static const Node null;
    return null;
}

} // namespace

Value::Value() noexcept = default;
Value::Value(const Value& _other) : impl(_other.impl ? std::make_unique<Impl>(*_other.impl) : nullptr) {}
Value::Value(Value&& _other) noexcept = default;
Value& Value::operator=(Value&& _other) noexcept = default;
Value::~Value() = default;

Value& Value::operator=(const Value& _other)
{
    // The copy is finished before the old content is released, so a failed allocation leaves this
    // value unchanged.
    if (this != &_other) impl = _other.impl ? std::make_unique<Impl>(*_other.impl) : nullptr;
    return *this;
}

engine::Result<Value> Value::Parse(std::string_view _text)
{
    Node node;
    const auto error = detail::ParseDocument(_text, node);
    if (!error) return engine::Result<Value>::Success(detail::ValueAccess::Adopt(std::move(node)));
    switch (error->What) {
    case detail::DocumentError::Kind::TooDeep: return engine::Result<Value>::Failure("document: " + detail::TooDeepText());
    case detail::DocumentError::Kind::NumberOutOfRange:
        return engine::Result<Value>::Failure(error->Where() + ": number " + error->Text + " is out of range");
    default: return engine::Result<Value>::Failure("not JSON: " + error->Text);
    }
}

ValueKind Value::Kind() const
{
    return detail::KindOf(detail::ValueAccess::Read(*this));
}

ValueKind detail::KindOf(const Node& _node)
{
    switch (_node.type()) {
    case Node::value_t::boolean: return ValueKind::Bool;
    case Node::value_t::number_integer:
    case Node::value_t::number_unsigned: return ValueKind::Integer;
    case Node::value_t::number_float: return ValueKind::Float;
    case Node::value_t::string: return ValueKind::String;
    case Node::value_t::array: return ValueKind::Array;
    case Node::value_t::object: return ValueKind::Object;
    default: return ValueKind::Null;  // null, discarded; binary never comes from text
    }
}

std::string Value::Dump(bool _pretty) const
{
    // An indent of -1 gives one compact line. The replace handler writes U+FFFD for invalid UTF-8,
    // where the default handler would throw.
    return detail::ValueAccess::Read(*this).dump(_pretty ? 2 : -1, ' ', false, Node::error_handler_t::replace);
}

bool operator==(const Value& _a, const Value& _b)
{
    // Going through Read makes an empty value equal to one whose node holds null.
    return detail::ValueAccess::Read(_a) == detail::ValueAccess::Read(_b);
}

namespace detail {

const Node& ValueAccess::Read(const Value& _value)
{
    return _value.impl ? _value.impl->Json : NullNode();
}

Node& ValueAccess::Write(Value& _value)
{
    if (!_value.impl) _value.impl = std::make_unique<Value::Impl>();
    return _value.impl->Json;
}

Value ValueAccess::Adopt(Node&& _node)
{
    Value value;
    // A null node needs no allocation, as the empty pointer already means null.
    if (!_node.is_null()) value.impl = std::make_unique<Value::Impl>(Value::Impl{std::move(_node)});
    return value;
}

} // namespace detail
} // namespace json

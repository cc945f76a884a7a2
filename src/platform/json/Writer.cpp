/*
 * Builds a JSON tree in place: a Writer points at one node, and each write assigns that node,
 * replacing what it held. Containers take two steps, first an empty object or array, then child
 * Writers that point at nodes stored inside it, so a codec descends the tree by writing through
 * those children.
 */
#include "platform/json/Writer.h"

#include <charconv>
#include <cmath>
#include <string>

#include "platform/engine/Errors.h"
#include "platform/json/detail/ValueAccess.h"

namespace json {

namespace {

Node& NodeOf(void* _node)
{
    return *static_cast<Node*>(_node);
}

} // namespace

Writer::Writer(Value& _target) : node(&detail::ValueAccess::Write(_target)) {}

void Writer::WriteNull()
{
    NodeOf(node) = nullptr;
}

void Writer::WriteBool(bool _value)
{
    NodeOf(node) = _value;
}

void Writer::WriteSigned(std::int64_t _value)
{
    NodeOf(node) = _value;
}

void Writer::WriteUnsigned(std::uint64_t _value)
{
    NodeOf(node) = _value;
}

void Writer::WriteDouble(double _value)
{
    NodeOf(node) = _value;
}

void Writer::WriteFloat(float _value)
{
    // A float widened as is prints as 0.10000000149011612; going through its shortest text
    // gives the double that prints as 0.1 and still reads back as the same float.
    if (!std::isfinite(_value)) {
        NodeOf(node) = static_cast<double>(_value);
        return;
    }
    // The shortest form of a finite float takes far fewer than 32 characters, so to_chars cannot
    // run out of room here.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, _value).ptr;
    double widened = 0;
    std::from_chars(text, end, widened);
    NodeOf(node) = widened;
}

void Writer::WriteString(std::string_view _value)
{
    NodeOf(node) = std::string(_value);
}

void Writer::WriteValue(const Value& _value)
{
    NodeOf(node) = detail::ValueAccess::Read(_value);
}

void Writer::BeginObject()
{
    NodeOf(node) = Node::object();
}

Writer Writer::Member(std::string_view _key)
{
    Node& json = NodeOf(node);
    if (!json.is_object())
        throw engine::PreconditionError("json::Writer::Member('" + std::string(_key) +
                                        "'): the node is not an object; call BeginObject first");
    // A new key is appended as null. A key already present yields its existing node, so a second
    // write replaces the value and keeps its place.
    return Writer(&json[std::string(_key)]);
}

void Writer::BeginArray(std::size_t _expectedItems)
{
    Node& json = NodeOf(node);
    json = Node::array();
    json.get_ref<Node::array_t&>().reserve(_expectedItems);
}

Writer Writer::Item()
{
    Node& json = NodeOf(node);
    if (!json.is_array())
        throw engine::PreconditionError("json::Writer::Item(): the node is not an array; call BeginArray first");
    // The null is a placeholder for the child to overwrite; an item that is never written stays
    // null.
    json.push_back(nullptr);
    return Writer(&json.back());
}

} // namespace json

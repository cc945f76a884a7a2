/*
 * Checks parsed JSON nodes against the kind and range a caller asks for and hands back C++ values,
 * throwing DecodeError with the node's path on a mismatch. Work starts at a root reader; Member
 * and Item make child readers that point back to their parent, and Path follows those links upward
 * when a message needs them. The consuming mode is set at the root and inherited by children, so
 * strings and subtrees are moved out instead of copied. ExpectObject has to succeed before Member,
 * and ExpectArray before Item.
 */
#include "platform/json/Reader.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/json/detail/ValueAccess.h"

namespace json {

namespace {

// Undoes the header's type erasure. The cast holds because the constructors are only ever given
// the address of a Node.
const Node& NodeOf(const void* _node)
{
    return *static_cast<const Node*>(_node);
}

const char* Described(const Node& _node)
{
    switch (_node.type()) {
    case Node::value_t::boolean: return "a boolean";
    case Node::value_t::number_integer:
    case Node::value_t::number_unsigned:
    case Node::value_t::number_float: return "a number";
    case Node::value_t::string: return "a string";
    case Node::value_t::array: return "an array";
    case Node::value_t::object: return "an object";
    default: return "null";
    }
}

std::string NumberText(double _value, std::chars_format _format = std::chars_format::general)
{
    char text[400];  // fixed notation of the largest double needs 309 digits
    const auto end = std::to_chars(text, text + sizeof text, _value, _format).ptr;
    return std::string(text, end);
}

// The bounds have different types so that one text serves both readers: a negative int64 minimum
// and the full uint64 maximum fit. The value comes as text because a rejected double may fit
// neither type.
std::string RangeProblem(const std::string& _value, std::int64_t _min, std::uint64_t _max)
{
    return "integer " + _value + " is out of range [" + std::to_string(_min) + ", " + std::to_string(_max) + "]";
}

// Fixed notation keeps the message readable as an integer: 1e20 is reported as
// 100000000000000000000.
std::string WholeText(double _value)
{
    return NumberText(_value, std::chars_format::fixed);
}

// A whole number, whatever its JSON spelling (3, 3.0, 3e0).
bool IsWhole(double _value)
{
    return std::isfinite(_value) && std::trunc(_value) == _value;
}

} // namespace

Reader::Reader(const Value& _document)
    : Reader(&detail::ValueAccess::Read(_document), nullptr, {}, 0)
{
}

Reader::Reader(const void* _node, const Reader* _parent, std::string_view _key, std::size_t _index)
    : node(_node), parent(_parent), key(_key), index(_index), consuming(_parent && _parent->consuming)
{
}

Reader Reader::Consuming(Value& _document)
{
    // A root has no parent to inherit the flag from, so it is set by hand below. Write also gives
    // an empty document a node of its own, so the shared null node is never the one moved from.
    Reader reader(&detail::ValueAccess::Write(_document), nullptr, {}, 0);
    reader.consuming = true;
    return reader;
}

ValueKind Reader::Kind() const
{
    return detail::KindOf(NodeOf(node));
}

bool Reader::ReadBool() const
{
    const Node& json = NodeOf(node);
    if (!json.is_boolean()) FailKind("a boolean");
    return json.get<bool>();
}

std::int64_t Reader::ReadSigned(std::int64_t _min, std::int64_t _max) const
{
    const Node& json = NodeOf(node);
    // Keeps its value only for a non-negative _max, which the maximum of any signed integer type
    // is.
    const auto max = static_cast<std::uint64_t>(_max);
    switch (json.type()) {
    case Node::value_t::number_integer: {
        const auto value = json.get<std::int64_t>();
        if (value < _min || value > _max) Fail(RangeProblem(std::to_string(value), _min, max));
        return value;
    }
    case Node::value_t::number_unsigned: {
        const auto value = json.get<std::uint64_t>();
        // Compared as unsigned, before the cast: 9223372036854775808 would turn negative as an
        // int64 and seem to be in range.
        if (value > max) Fail(RangeProblem(std::to_string(value), _min, max));
        return static_cast<std::int64_t>(value);
    }
    // Example for an 8-bit field: 3e2 is the whole number 300 and fits int64, but exceeds 127, so
    // it fails with "integer 300 is out of range [-128, 127]".
    case Node::value_t::number_float: {
        const auto value = json.get<double>();
        if (!IsWhole(value)) Fail("expected an integer, got a fractional number");
        // -2^63 is exact in a double; 2^63 is the first value above the int64 range.
        if (value < -9223372036854775808.0 || value >= 9223372036854775808.0 ||
            static_cast<std::int64_t>(value) < _min || static_cast<std::int64_t>(value) > _max)
            Fail(RangeProblem(WholeText(value), _min, max));
        return static_cast<std::int64_t>(value);
    }
    default: FailKind("an integer");
    }
}

std::uint64_t Reader::ReadUnsigned(std::uint64_t _max) const
{
    const Node& json = NodeOf(node);
    switch (json.type()) {
    case Node::value_t::number_integer: {
        const auto value = json.get<std::int64_t>();
        // The sign is tested first because -1 cast to uint64 becomes the largest value and would
        // pass a 64-bit _max.
        if (value < 0 || static_cast<std::uint64_t>(value) > _max) Fail(RangeProblem(std::to_string(value), 0, _max));
        return static_cast<std::uint64_t>(value);
    }
    case Node::value_t::number_unsigned: {
        const auto value = json.get<std::uint64_t>();
        if (value > _max) Fail(RangeProblem(std::to_string(value), 0, _max));
        return value;
    }
    case Node::value_t::number_float: {
        const auto value = json.get<double>();
        if (!IsWhole(value)) Fail("expected an integer, got a fractional number");
        // The limit is 2^64 with >=, since the largest uint64 has no exact double. The tests
        // before the cast must stay first: converting a double outside the target's range is
        // undefined behaviour. -0.0 passes and gives 0.
        if (value < 0 || value >= 18446744073709551616.0 || static_cast<std::uint64_t>(value) > _max)
            Fail(RangeProblem(WholeText(value), 0, _max));
        return static_cast<std::uint64_t>(value);
    }
    default: FailKind("an integer");
    }
}

double Reader::ReadDouble() const
{
    const Node& json = NodeOf(node);
    if (!json.is_number()) FailKind("a number");
    // Integer nodes are converted too; beyond 2^53 the result may be rounded to a neighbouring
    // double.
    return json.get<double>();
}

float Reader::ReadFloat() const
{
    const double value = ReadDouble();
    // Halfway between the largest float and 2^128: from there on the conversion rounds to infinity.
    // Below it, numbers such as the largest float's shortest text (3.4028235e+38) still fit.
    if (std::abs(value) >= 0x1.ffffffp+127)
        Fail("number " + NumberText(value) + " is out of range for a float");
    return static_cast<float>(value);
}

std::string_view Reader::ReadString() const
{
    const Node& json = NodeOf(node);
    if (!json.is_string()) FailKind("a string");
    return json.get_ref<const std::string&>();
}

void Reader::ReadStringInto(std::string& _out) const
{
    const Node& json = NodeOf(node);
    if (!json.is_string()) FailKind("a string");
    // A consuming reader's document was made writable by its owner (Consuming).
    if (consuming)
        _out = std::move(const_cast<Node&>(json).get_ref<std::string&>());
    else
        _out.assign(json.get_ref<const std::string&>());
}

Value Reader::ReadValue() const
{
    // Moving leaves a null node in its place, so the parent keeps its size and its other members
    // or items can still be read by key or index.
    if (consuming) return detail::ValueAccess::Adopt(std::move(const_cast<Node&>(NodeOf(node))));
    return detail::ValueAccess::Adopt(Node(NodeOf(node)));
}

void Reader::ExpectObject() const
{
    if (!NodeOf(node).is_object()) FailKind("an object");
}

std::optional<Reader> Reader::Member(std::string_view _key) const
{
    const Node& json = NodeOf(node);
    if (!json.is_object())
        throw engine::PreconditionError("json::Reader::Member('" + std::string(_key) + "') at '" + Path() +
                                        "': the node is not an object; call ExpectObject first");
    // Ordered objects search linearly; starting after the last hit makes declaration-ordered
    // documents cost one comparison per field.
    const auto& members = json.get_ref<const Node::object_t&>();
    const std::size_t count = members.size();
    // Tries each member once, wrapping past the end. With members a, b, c, a hit on a sets
    // nextMember to 1, so b is found at once; after c it is 3, which wraps to 0. A missing key
    // costs a full pass and leaves the start where it was. An empty object skips the loop, so the
    // modulo never divides by zero.
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t at = (nextMember + step) % count;
        const auto& member = *(members.begin() + static_cast<std::ptrdiff_t>(at));
        if (member.first == _key) {
            nextMember = at + 1;
            return Reader(&member.second, this, _key, 0);
        }
    }
    return std::nullopt;
}

std::size_t Reader::ExpectArray() const
{
    const Node& json = NodeOf(node);
    if (!json.is_array()) FailKind("an array");
    return json.size();
}

Reader Reader::Item(std::size_t _index) const
{
    const Node& json = NodeOf(node);
    // A wrong call is the calling code's mistake, not the document's, so it throws
    // PreconditionError, which the Decode functions do not turn into a failed Result.
    if (!json.is_array() || _index >= json.size())
        throw engine::PreconditionError("json::Reader::Item(" + std::to_string(_index) + ") at '" + Path() +
                                        "': not an array or index past the end; call ExpectArray first");
    return Reader(&json[_index], this, {}, _index);
}

void Reader::Fail(std::string_view _problem) const
{
    const std::string path = Path();
    if (path.empty()) throw DecodeError("document: " + std::string(_problem));
    throw DecodeError("field '" + path + "': " + std::string(_problem));
}

void Reader::FailKind(const char* _expected) const
{
    Fail(std::string("expected ") + _expected + ", got " + Described(NodeOf(node)));
}

std::string Reader::Path() const
{
    std::vector<const Reader*> chain;
    // Collects readers from this one up to, but not including, the root, then the loop below walks
    // them backwards. For data.items[2].id the chain is id, item 2, items, data.
    for (const Reader* at = this; at->parent; at = at->parent) chain.push_back(at);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Reader& step = **it;
        // An empty key alone does not prove an array item, because "" is a legal member name; the
        // parent's kind decides.
        if (step.key.empty() && step.parent && NodeOf(step.parent->node).is_array()) {
            path += '[';
            path += std::to_string(step.index);
            path += ']';
        } else {
            if (!path.empty()) path += '.';
            path += step.key;
        }
    }
    return path;
}

} // namespace json

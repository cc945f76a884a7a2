#pragma once
// Internal to the codec's .cpp files: the nlohmann node behind a json::Value. Object members
// keep their document order (ordered_json), which both Value round trips and the encoder's
// declaration order rely on.
#include <nlohmann/json.hpp>

#include "platform/json/Value.h"

namespace json {

using Node = nlohmann::ordered_json;

struct Value::Impl {
    Node Json;
};

namespace detail {

struct ValueAccess {
    static const Node& Read(const Value& _value);
    // Creates the node on first write.
    static Node& Write(Value& _value);
    static Value Adopt(Node&& _node);
};

// The codec's kind of a node (null, and discarded nodes, read as Null).
ValueKind KindOf(const Node& _node);

} // namespace detail
} // namespace json

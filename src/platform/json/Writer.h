#pragma once
// json::Writer: builds one node of a document being encoded into a json::Value. Codec<T>::Write
// implementations use it. Object members keep the order in which they are added.
//
// Lifetime: a Writer points into its target Value. Write depth first: finish a child (Member,
// Item) before adding its next sibling, as the codecs do; a child Writer is invalid once a
// sibling is added.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/json/Value.h"

namespace json {

class Writer {
public:
    // Writing replaces the target's content.
    explicit Writer(Value& _target);

    void WriteNull();
    void WriteBool(bool _value);
    void WriteSigned(std::int64_t _value);
    void WriteUnsigned(std::uint64_t _value);
    void WriteDouble(double _value);   // non-finite numbers are written as null
    void WriteFloat(float _value);     // shortest text that reads back as the same float
    void WriteString(std::string_view _value);
    void WriteValue(const Value& _value);

    void BeginObject();
    Writer Member(std::string_view _key);  // after BeginObject
    void BeginArray(std::size_t _expectedItems = 0);
    Writer Item();                         // after BeginArray; appends

private:
    explicit Writer(void* _node) : node(_node) {}
    void* node;  // the nlohmann node; its type stays in Writer.cpp
};

} // namespace json

#pragma once
// json::Reader: a position in a parsed document (a json::Value), with the path that led to it
// for error messages ("field 'data.items[2].id': expected an integer, got a string").
// Codec<T>::Read implementations use it; the document is never copied while walking it.
//
// Lifetime: a Reader refers to its document and to its parent Reader; children are made on
// the stack by Member/Item and must not outlive them. Reading throws DecodeError, which the
// Decode functions turn into a failed Result; no exception leaves them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/json/Value.h"

namespace json {

// A document that does not have the shape of the type read from it. The message is complete
// (path included) and is what the Decode functions report.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Reader {
public:
    // The document root; its path is empty ("document: ..." in messages).
    explicit Reader(const Value& _document);
    // The same over a document given up to the decoding: strings and values are moved out of
    // it as they are read (ReadStringInto, ReadValue), so each node may be read once only.
    static Reader Consuming(Value& _document);

    ValueKind Kind() const;
    bool IsNull() const { return Kind() == ValueKind::Null; }

    bool ReadBool() const;
    // An integer in [_min, _max]. Whole numbers written with a fraction (3.0, 1e3) count as
    // integers; other fractional numbers do not.
    std::int64_t ReadSigned(std::int64_t _min, std::int64_t _max) const;
    std::uint64_t ReadUnsigned(std::uint64_t _max) const;
    double ReadDouble() const;
    float ReadFloat() const;  // a finite number beyond the float range fails
    std::string_view ReadString() const;  // valid while the document lives
    void ReadStringInto(std::string& _out) const;  // a copy, or the string itself when consuming
    Value ReadValue() const;  // a copy of this node (when consuming, the node), whatever its kind

    // Objects: ExpectObject first. Member lookup is cheapest when keys are asked for in the
    // order the document has them (the usual case: writers use declaration order).
    void ExpectObject() const;
    std::optional<Reader> Member(std::string_view _key) const;  // key must outlive the Reader

    // Arrays: ExpectArray returns the item count.
    std::size_t ExpectArray() const;
    Reader Item(std::size_t _index) const;

    // Throws DecodeError "field '<path>': <problem>" ("document: <problem>" at the root).
    [[noreturn]] void Fail(std::string_view _problem) const;
    std::string Path() const;

private:
    Reader(const void* _node, const Reader* _parent, std::string_view _key, std::size_t _index);
    [[noreturn]] void FailKind(const char* _expected) const;

    const void* node;       // the nlohmann node; its type stays in Reader.cpp
    const Reader* parent;   // null at the root
    std::string_view key;   // member name, or empty for an array item
    std::size_t index;      // array index when key is empty
    mutable std::size_t nextMember = 0;  // where the next member lookup starts
    bool consuming = false;  // the document's nodes may be moved from
};

} // namespace json

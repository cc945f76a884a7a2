#pragma once
// The field-by-name JSON codec: decodes documents into records declared with
// TESSEL_JSON_RECORD (Record.h) and encodes records back.
//
//   auto reply = json::Decode<ProjectReply>(body);      // engine::Result<ProjectReply>
//   if (!reply) engine::Log::Error(reply.Error());      // "field 'data.items[2].id': expected an integer, got a string"
//   std::string text = json::Encode(reply.Value());
//
// Decoding: keys match field names exactly; unknown keys are ignored; a missing key or a null
// keeps the field's current value (its default after construction); nested records and lists
// are value members and always exist. Enumerations are integers. Wrong JSON types, fractional
// numbers for integers and numbers outside the field type's range fail with the field's path.
// Encoding writes every declared field in declaration order.
//
// Field types: bool, integer types, float, double, std::string, enumerations, records,
// std::vector of any of these, glm vectors {"x","y"[,"z"[,"w"]]}, glm quaternions
// {"x","y","z","w"} and json::Value. Other types join by specialising json::Codec<T>.
//
// All functions are reentrant and keep no state.
#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/engine/Result.h"
#include "platform/json/Reader.h"
#include "platform/json/Record.h"
#include "platform/json/Value.h"
#include "platform/json/Writer.h"

namespace json {

// How one C++ type reads from and writes to JSON. Read is never given a null field or list
// item (those keep their value), except for json::Value, which stores the null.
template <class T>
struct Codec {
    static_assert(sizeof(T) == 0, "json::Codec: unsupported type; declare it with TESSEL_JSON_RECORD or specialise json::Codec");
};

namespace detail {

template <class T>
void ReadField(const Reader& _in, T& _out)
{
    if constexpr (!std::is_same_v<T, Value>) {
        if (_in.IsNull()) return;
    }
    Codec<T>::Read(_in, _out);
}

} // namespace detail

template <>
struct Codec<bool> {
    static void Read(const Reader& _in, bool& _out) { _out = _in.ReadBool(); }
    static void Write(Writer _out, bool _value) { _out.WriteBool(_value); }
};

template <class T>
    requires(std::integral<T> && !std::same_as<T, bool>)
struct Codec<T> {
    static void Read(const Reader& _in, T& _out)
    {
        if constexpr (std::is_signed_v<T>)
            _out = static_cast<T>(_in.ReadSigned(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
        else
            _out = static_cast<T>(_in.ReadUnsigned(std::numeric_limits<T>::max()));
    }
    static void Write(Writer _out, T _value)
    {
        if constexpr (std::is_signed_v<T>)
            _out.WriteSigned(_value);
        else
            _out.WriteUnsigned(_value);
    }
};

template <std::floating_point T>
struct Codec<T> {
    static void Read(const Reader& _in, T& _out)
    {
        if constexpr (std::is_same_v<T, float>)
            _out = _in.ReadFloat();
        else
            _out = static_cast<T>(_in.ReadDouble());
    }
    static void Write(Writer _out, T _value)
    {
        if constexpr (std::is_same_v<T, float>)
            _out.WriteFloat(_value);
        else
            _out.WriteDouble(static_cast<double>(_value));
    }
};

template <class T>
    requires std::is_enum_v<T>
struct Codec<T> {
    using Underlying = std::underlying_type_t<T>;
    // Any value of the underlying type is accepted, named or not: callers decide what an
    // unknown mode means.
    static void Read(const Reader& _in, T& _out)
    {
        Underlying raw{};
        Codec<Underlying>::Read(_in, raw);
        _out = static_cast<T>(raw);
    }
    static void Write(Writer _out, T _value) { Codec<Underlying>::Write(_out, static_cast<Underlying>(_value)); }
};

template <>
struct Codec<std::string> {
    static void Read(const Reader& _in, std::string& _out) { _in.ReadStringInto(_out); }
    static void Write(Writer _out, const std::string& _value) { _out.WriteString(_value); }
};

template <>
struct Codec<Value> {
    static void Read(const Reader& _in, Value& _out) { _out = _in.ReadValue(); }
    static void Write(Writer _out, const Value& _value) { _out.WriteValue(_value); }
};

// A list present in the document replaces the field's list; a null item is the element
// type's default.
template <class T, class Allocator>
struct Codec<std::vector<T, Allocator>> {
    static void Read(const Reader& _in, std::vector<T, Allocator>& _out)
    {
        const std::size_t count = _in.ExpectArray();
        std::vector<T, Allocator> items;
        items.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            T item{};
            detail::ReadField(_in.Item(i), item);
            items.push_back(std::move(item));
        }
        _out = std::move(items);
    }
    static void Write(Writer _out, const std::vector<T, Allocator>& _value)
    {
        _out.BeginArray(_value.size());
        for (const T& item : _value) Codec<T>::Write(_out.Item(), item);
    }
};

namespace detail {
inline constexpr const char* kComponentKeys[] = {"x", "y", "z", "w"};
}

// Components absent from the document keep their value, like the fields of a record.
template <glm::length_t N, class T, glm::qualifier Q>
struct Codec<glm::vec<N, T, Q>> {
    static void Read(const Reader& _in, glm::vec<N, T, Q>& _out)
    {
        _in.ExpectObject();
        for (glm::length_t i = 0; i < N; ++i)
            if (auto member = _in.Member(detail::kComponentKeys[i])) detail::ReadField(*member, _out[i]);
    }
    static void Write(Writer _out, const glm::vec<N, T, Q>& _value)
    {
        _out.BeginObject();
        for (glm::length_t i = 0; i < N; ++i) Codec<T>::Write(_out.Member(detail::kComponentKeys[i]), _value[i]);
    }
};

// Always x, y, z, w by name, whatever glm's storage order.
template <class T, glm::qualifier Q>
struct Codec<glm::qua<T, Q>> {
    static void Read(const Reader& _in, glm::qua<T, Q>& _out)
    {
        _in.ExpectObject();
        T* components[] = {&_out.x, &_out.y, &_out.z, &_out.w};
        for (int i = 0; i < 4; ++i)
            if (auto member = _in.Member(detail::kComponentKeys[i])) detail::ReadField(*member, *components[i]);
    }
    static void Write(Writer _out, const glm::qua<T, Q>& _value)
    {
        _out.BeginObject();
        const T components[] = {_value.x, _value.y, _value.z, _value.w};
        for (int i = 0; i < 4; ++i) Codec<T>::Write(_out.Member(detail::kComponentKeys[i]), components[i]);
    }
};

// Present keys change their fields; a nested record decodes into the existing member.
template <Record T>
struct Codec<T> {
    static void Read(const Reader& _in, T& _out)
    {
        _in.ExpectObject();
        VisitFields<T>([&](const char* _key, auto _member) {
            if (auto member = _in.Member(_key)) detail::ReadField(*member, _out.*_member);
        });
    }
    static void Write(Writer _out, const T& _value)
    {
        _out.BeginObject();
        VisitFields<T>([&](const char* _key, auto _member) {
            using Field = std::remove_cvref_t<decltype(_value.*_member)>;
            Codec<Field>::Write(_out.Member(_key), _value.*_member);
        });
    }
};

// ---- Documents ----

namespace detail {

// The decodings below over a reader of the whole document (a plain or a consuming one).
template <class T>
engine::Result<T> DecodeDocument(const Reader& _document)
{
    T value{};
    try {
        Codec<T>::Read(_document, value);
    } catch (const DecodeError& _error) {
        return engine::Result<T>::Failure(_error.what());
    }
    return engine::Result<T>::Success(std::move(value));
}

template <class T>
engine::Result<void> DecodeDocumentInto(const Reader& _document, T& _value)
{
    T updated = _value;
    try {
        Codec<T>::Read(_document, updated);
    } catch (const DecodeError& _error) {
        return engine::Result<void>::Failure(_error.what());
    }
    _value = std::move(updated);
    return engine::Result<void>::Success();
}

} // namespace detail

// Decodes a parsed document. A record's document must be an object; any supported type may be
// the top level (e.g. std::vector<Item> for an array document).
template <class T>
engine::Result<T> Decode(const Value& _document)
{
    return detail::DecodeDocument<T>(Reader(_document));
}

// Fails with "not JSON: <parser message>" when the text does not parse. The parsed document
// is the decoding's own, so its strings are moved into the value rather than copied.
template <class T>
engine::Result<T> Decode(std::string_view _text)
{
    auto document = Value::Parse(_text);
    if (!document) return engine::Result<T>::Failure(document.Error());
    return detail::DecodeDocument<T>(Reader::Consuming(document.Value()));
}

// Decodes over an existing value: only keys present in the document change it. On failure
// _value is left unchanged.
template <class T>
engine::Result<void> DecodeInto(const Value& _document, T& _value)
{
    return detail::DecodeDocumentInto(Reader(_document), _value);
}

template <class T>
engine::Result<void> DecodeInto(std::string_view _text, T& _value)
{
    auto document = Value::Parse(_text);
    if (!document) return engine::Result<void>::Failure(document.Error());
    return detail::DecodeDocumentInto(Reader::Consuming(document.Value()), _value);
}

template <class T>
Value EncodeValue(const T& _value)
{
    Value document;
    Codec<T>::Write(Writer(document), _value);
    return document;
}

template <class T>
std::string Encode(const T& _value, bool _pretty = false)
{
    return EncodeValue(_value).Dump(_pretty);
}

} // namespace json

#pragma once
// TESSEL_JSON_RECORD: declares a record's JSON fields once, next to the struct, at namespace
// scope (header or source). The field names are the JSON keys, exactly; the list order is the
// encoding order, so list the fields in declaration order.
//
//   namespace Networking::Runtime::ClientRequest {
//   struct ProjectItem { int id = 0; std::string name; Kind kind = Kind::A; glm::vec3 offset{0.f}; };
//   TESSEL_JSON_RECORD(ProjectItem, id, name, kind, offset)
//   }
//
// The macro defines one inline function template in the record's namespace, found by
// argument-dependent lookup; it costs nothing until a record is decoded or encoded (include
// "platform/json/Codec.h" there). Fields may be inherited from a base struct. Up to about
// 250 fields per record.

// Field visitation: the visitor receives each field's key and its member pointer, so a
// misspelt field name fails to compile at the macro, not at first use.
#define TESSEL_JSON_RECORD(Type, ...)                                                              \
    template <class TesselJsonVisitor>                                                             \
    [[maybe_unused]] inline void TesselJsonVisitFields(const Type*, TesselJsonVisitor&& _visit)    \
    {                                                                                              \
        TESSEL_JSON_FOR_EACH(TESSEL_JSON_VISIT_FIELD, Type, __VA_ARGS__)                           \
    }

#define TESSEL_JSON_VISIT_FIELD(Type, field) _visit(#field, &Type::field);

// A preprocessor for-each over __VA_ARGS__ (C++20 __VA_OPT__): each expansion pass of
// TESSEL_JSON_EXPAND advances the list by one element, 4^4 passes in all.
#define TESSEL_JSON_PARENS ()
#define TESSEL_JSON_EXPAND(...) TESSEL_JSON_EXPAND3(TESSEL_JSON_EXPAND3(TESSEL_JSON_EXPAND3(TESSEL_JSON_EXPAND3(__VA_ARGS__))))
#define TESSEL_JSON_EXPAND3(...) TESSEL_JSON_EXPAND2(TESSEL_JSON_EXPAND2(TESSEL_JSON_EXPAND2(TESSEL_JSON_EXPAND2(__VA_ARGS__))))
#define TESSEL_JSON_EXPAND2(...) TESSEL_JSON_EXPAND1(TESSEL_JSON_EXPAND1(TESSEL_JSON_EXPAND1(TESSEL_JSON_EXPAND1(__VA_ARGS__))))
#define TESSEL_JSON_EXPAND1(...) __VA_ARGS__
#define TESSEL_JSON_FOR_EACH(macro, context, ...) \
    __VA_OPT__(TESSEL_JSON_EXPAND(TESSEL_JSON_FOR_EACH_STEP(macro, context, __VA_ARGS__)))
#define TESSEL_JSON_FOR_EACH_STEP(macro, context, first, ...) \
    macro(context, first) __VA_OPT__(TESSEL_JSON_FOR_EACH_AGAIN TESSEL_JSON_PARENS(macro, context, __VA_ARGS__))
#define TESSEL_JSON_FOR_EACH_AGAIN() TESSEL_JSON_FOR_EACH_STEP

namespace json {
namespace detail {
struct IgnoreFields {
    template <class Member>
    void operator()(const char*, Member) const {}
};
} // namespace detail

// A type declared with TESSEL_JSON_RECORD.
template <class T>
concept Record = requires { TesselJsonVisitFields(static_cast<const T*>(nullptr), detail::IgnoreFields{}); };

// Calls _visit(key, memberPointer) for each declared field, in declaration order.
template <Record T, class Visitor>
void VisitFields(Visitor&& _visit)
{
    TesselJsonVisitFields(static_cast<const T*>(nullptr), _visit);
}

} // namespace json

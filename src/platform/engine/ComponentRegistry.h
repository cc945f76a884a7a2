#pragma once
// Component registration: one table per component type with its type name, its serialised
// fields and the methods callable by name. Templates, cloning, button bindings and named
// delayed calls all work from this table.
//
//   class Spinner : public engine::Behaviour {
//       TESSEL_COMPONENT(Spinner)
//   public:
//       float Speed = 90.f;
//       engine::Ref<engine::SceneObject> Target;
//       void Reverse() { Speed = -Speed; }
//   };
//   // Spinner.cpp
//   void Spinner::DescribeType(engine::TypeBuilder<Spinner>& _type) {
//       _type.Base<engine::Behaviour>();           // nothing to inherit here; shown for form
//       _type.Field("Speed", &Spinner::Speed).Field("Target", &Spinner::Target).Method("Reverse", &Spinner::Reverse);
//   }
//
// A field may also be a small value record, or a list of them, whose own fields are registered
// the same way (docs/formats.md, "Records"):
//
//   struct Slot {
//       TESSEL_RECORD(Slot)
//       engine::Ref<engine::SceneObject> Target;
//       int Count = 0;
//   };
//   void Slot::DescribeRecord(engine::RecordBuilder<Slot>& _record) {
//       _record.Field("Target", &Slot::Target).Field("Count", &Slot::Count);
//   }
//
// Registration happens during static initialisation (the module libraries are linked whole);
// the field table is built on first use, on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <tuple>
#include <typeindex>
#include <variant>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"

namespace engine {

// A reference to an asset by catalog key or package path; resolved by the asset catalog.
struct AssetKey {
    std::string Key;
    bool IsEmpty() const { return Key.empty(); }
    friend bool operator==(const AssetKey&, const AssetKey&) = default;
};

// A path inside a template: "." is the template root, "A/B" an object below it.
struct ObjectPath {
    std::string Path;
};

enum class FieldKind : uint8_t { Bool, Int, Float, String, Vec2, Vec3, Vec4, Quat, ObjectRef, AssetRef, List, Record };

const char* FieldKindName(FieldKind _kind);

// A field value as a template carries it, already checked against the field's kind.
struct FieldValue {
    std::variant<std::monostate, bool, int64_t, double, std::string, glm::vec4, glm::quat, ObjectPath> Value;
    std::vector<FieldValue> Items;  // lists; records: one per record field, in registration order
    bool Omitted = false;           // a record field the template leaves out: it keeps its value

    bool AsBool() const { return std::get<bool>(Value); }
    int64_t AsInt() const { return std::get<int64_t>(Value); }
    double AsFloat() const { return std::get<double>(Value); }
    const std::string& AsString() const { return std::get<std::string>(Value); }
    glm::vec4 AsVec() const { return std::get<glm::vec4>(Value); }
    glm::quat AsQuat() const { return std::get<glm::quat>(Value); }
    const ObjectPath& AsPath() const { return std::get<ObjectPath>(Value); }
    bool IsNull() const { return std::holds_alternative<std::monostate>(Value); }
};

// Resolves template paths to the objects of the instance being built.
using PathResolver = std::function<SceneObject*(const std::string& _path)>;
// Maps an object of the original hierarchy to its clone (itself when outside the hierarchy).
using CloneRemap = std::function<Object*(Object* _original)>;

struct RecordLayout;

struct FieldInfo {
    std::string Name;
    FieldKind Kind;
    FieldKind ElementKind;  // for lists
    std::function<void(Component&, const FieldValue&, const PathResolver&)> Set;
    std::function<void(const Component&, Component&, const CloneRemap&)> Copy;
    const RecordLayout* Record = nullptr;  // for records and lists of records
};

// The registered fields of a value record type (TESSEL_RECORD), set and copied through an
// untyped pointer to the record.
struct RecordField {
    std::string Name;
    FieldKind Kind;
    FieldKind ElementKind;
    std::function<void(void*, const FieldValue&, const PathResolver&)> Set;
    std::function<void(const void*, void*, const CloneRemap&)> Copy;
    const RecordLayout* Record = nullptr;
};

struct RecordLayout {
    std::string Name;
    std::vector<RecordField> Fields;
    const RecordField* FindField(std::string_view _name) const;
};

template <class R>
class RecordBuilder;

struct MethodInfo {
    std::string Name;
    std::function<void(Component&)> Call;
};

// A method callable by name with one string argument (button bindings with an argument).
struct StringMethodInfo {
    std::string Name;
    std::function<void(Component&, const std::string&)> Call;
};

// A method callable by name with the arguments an event passes its listeners (any other
// parameter list), found by name and argument types: Arguments is
// typeid(std::tuple<parameter types without const and reference>), and Call gets a pointer
// to such a tuple.
struct ArgumentMethodInfo {
    std::string Name;
    std::type_index Arguments;
    std::function<void(Component&, const void*)> Call;
};

struct ComponentType {
    std::string Name;
    std::type_index Type;
    std::function<std::unique_ptr<Component>()> Create;  // empty for abstract types
    std::vector<FieldInfo> Fields;
    std::vector<MethodInfo> Methods;
    std::vector<StringMethodInfo> StringMethods;
    std::vector<ArgumentMethodInfo> ArgumentMethods;

    const FieldInfo* FindField(std::string_view _name) const;
    const MethodInfo* FindMethod(std::string_view _name) const;
    const StringMethodInfo* FindStringMethod(std::string_view _name) const;
    const ArgumentMethodInfo* FindArgumentMethod(std::string_view _name, std::type_index _arguments) const;
};

class ComponentRegistry {
public:
    static ComponentRegistry& Instance();

    using Describe = void (*)(ComponentType&);
    void Register(std::string _name, std::type_index _type, std::function<std::unique_ptr<Component>()> _create,
                  Describe _describe);

    const ComponentType* Find(std::string_view _name);
    const ComponentType* Find(const std::type_info& _type);
    std::vector<std::string> Names() const;

private:
    struct Entry {
        ComponentType Type;
        Describe DescribeFn;
        bool Described = false;
    };
    const ComponentType* Ready(Entry& _entry);
    std::vector<std::unique_ptr<Entry>> entries;
};

// ---- field traits: how a member of type M is set from a template value and cloned ----
namespace detail {

template <class M, class = void>
struct FieldTraits {
    static constexpr bool Supported = false;
};

template <>
struct FieldTraits<bool> {
    static constexpr bool Supported = true;
    static constexpr FieldKind Kind = FieldKind::Bool;
    static void Set(bool& _m, const FieldValue& _v, const PathResolver&) { _m = _v.AsBool(); }
    static void Copy(const bool& _s, bool& _d, const CloneRemap&) { _d = _s; }
};

template <class M>
struct FieldTraits<M, std::enable_if_t<(std::is_integral_v<M> && !std::is_same_v<M, bool>) || std::is_enum_v<M>>> {
    static constexpr bool Supported = true;
    static constexpr FieldKind Kind = FieldKind::Int;
    static void Set(M& _m, const FieldValue& _v, const PathResolver&) { _m = static_cast<M>(_v.AsInt()); }
    static void Copy(const M& _s, M& _d, const CloneRemap&) { _d = _s; }
};

template <class M>
struct FieldTraits<M, std::enable_if_t<std::is_floating_point_v<M>>> {
    static constexpr bool Supported = true;
    static constexpr FieldKind Kind = FieldKind::Float;
    static void Set(M& _m, const FieldValue& _v, const PathResolver&) { _m = static_cast<M>(_v.AsFloat()); }
    static void Copy(const M& _s, M& _d, const CloneRemap&) { _d = _s; }
};

template <>
struct FieldTraits<std::string> {
    static constexpr bool Supported = true;
    static constexpr FieldKind Kind = FieldKind::String;
    static void Set(std::string& _m, const FieldValue& _v, const PathResolver&) { _m = _v.AsString(); }
    static void Copy(const std::string& _s, std::string& _d, const CloneRemap&) { _d = _s; }
};

template <>
struct FieldTraits<AssetKey> {
    static constexpr bool Supported = true;
    static constexpr FieldKind Kind = FieldKind::AssetRef;
    static void Set(AssetKey& _m, const FieldValue& _v, const PathResolver&) { _m.Key = _v.AsString(); }
    static void Copy(const AssetKey& _s, AssetKey& _d, const CloneRemap&) { _d = _s; }
};

template <int N, FieldKind K>
struct VecTraits {
    static constexpr bool Supported = true;
    static constexpr FieldKind Kind = K;
    using V = glm::vec<N, float, glm::defaultp>;
    static void Set(V& _m, const FieldValue& _v, const PathResolver&) {
        const glm::vec4 v = _v.AsVec();
        for (int i = 0; i < N; ++i) _m[i] = v[i];
    }
    static void Copy(const V& _s, V& _d, const CloneRemap&) { _d = _s; }
};
template <> struct FieldTraits<glm::vec2> : VecTraits<2, FieldKind::Vec2> {};
template <> struct FieldTraits<glm::vec3> : VecTraits<3, FieldKind::Vec3> {};
template <> struct FieldTraits<glm::vec4> : VecTraits<4, FieldKind::Vec4> {};

template <>
struct FieldTraits<glm::quat> {
    static constexpr bool Supported = true;
    static constexpr FieldKind Kind = FieldKind::Quat;
    static void Set(glm::quat& _m, const FieldValue& _v, const PathResolver&) { _m = _v.AsQuat(); }
    static void Copy(const glm::quat& _s, glm::quat& _d, const CloneRemap&) { _d = _s; }
};

template <class U>
U* FromSceneObject(SceneObject* _object) {
    if (!_object) return nullptr;
    if constexpr (std::is_same_v<U, SceneObject> || std::is_same_v<U, Object>) return _object;
    else if constexpr (std::is_same_v<U, Transform>) return _object->GetTransform();
    else return _object->GetComponent<U>();
}

template <class U>
struct FieldTraits<Ref<U>> {
    static constexpr bool Supported = true;
    static constexpr FieldKind Kind = FieldKind::ObjectRef;
    static void Set(Ref<U>& _m, const FieldValue& _v, const PathResolver& _resolve) {
        _m = _v.IsNull() ? Ref<U>() : Ref<U>(FromSceneObject<U>(_resolve(_v.AsPath().Path)));
    }
    static void Copy(const Ref<U>& _s, Ref<U>& _d, const CloneRemap& _remap) {
        U* original = _s.Get();
        _d = original ? Ref<U>(dynamic_cast<U*>(_remap(original))) : Ref<U>();
    }
};

template <class R>
struct FieldTraits<R, std::void_t<decltype(&R::DescribeRecord)>> {
    static constexpr bool Supported = true;
    static constexpr FieldKind Kind = FieldKind::Record;
    static const RecordLayout* Layout();
    static void Set(R& _m, const FieldValue& _v, const PathResolver& _resolve) {
        const RecordLayout& layout = *Layout();
        for (size_t i = 0; i < layout.Fields.size() && i < _v.Items.size(); ++i)
            if (!_v.Items[i].Omitted) layout.Fields[i].Set(&_m, _v.Items[i], _resolve);
    }
    static void Copy(const R& _s, R& _d, const CloneRemap& _remap) {
        for (const RecordField& field : Layout()->Fields) field.Copy(&_s, &_d, _remap);
    }
};

template <class Traits>
const RecordLayout* LayoutOf() {
    if constexpr (Traits::Kind == FieldKind::Record) return Traits::Layout();
    else return nullptr;
}

template <class E>
struct FieldTraits<std::vector<E>, std::enable_if_t<FieldTraits<E>::Supported>> {
    static constexpr bool Supported = true;
    static constexpr FieldKind Kind = FieldKind::List;
    static constexpr FieldKind ElementKind = FieldTraits<E>::Kind;
    static const RecordLayout* Layout() { return LayoutOf<FieldTraits<E>>(); }
    static void Set(std::vector<E>& _m, const FieldValue& _v, const PathResolver& _resolve) {
        _m.clear();
        _m.resize(_v.Items.size());
        for (size_t i = 0; i < _v.Items.size(); ++i) FieldTraits<E>::Set(_m[i], _v.Items[i], _resolve);
    }
    static void Copy(const std::vector<E>& _s, std::vector<E>& _d, const CloneRemap& _remap) {
        _d.clear();
        _d.resize(_s.size());
        for (size_t i = 0; i < _s.size(); ++i) FieldTraits<E>::Copy(_s[i], _d[i], _remap);
    }
};

template <class T>
struct AutoRegister {
    explicit AutoRegister(const char* _name) {
        std::function<std::unique_ptr<Component>()> create;
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            create = [] { return std::unique_ptr<Component>(new T()); };
        ComponentRegistry::Instance().Register(_name, typeid(T), std::move(create), &AutoRegister::DescribeAll);
    }
    static void DescribeAll(ComponentType& _type);
};

} // namespace detail

// Fills a ComponentType's table with the members of T (or of a base of the registered type).
template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(ComponentType& _type) : type(_type) {}

    template <class M, class C>
    TypeBuilder& Field(std::string _name, M C::*_member) {
        static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>);
        using Traits = detail::FieldTraits<M>;
        static_assert(Traits::Supported, "unsupported serialised field type");
        FieldInfo info{std::move(_name), Traits::Kind, Traits::Kind, {}, {}};
        if constexpr (Traits::Kind == FieldKind::List) info.ElementKind = Traits::ElementKind;
        if constexpr (Traits::Kind == FieldKind::List || Traits::Kind == FieldKind::Record) info.Record = Traits::Layout();
        info.Set = [_member](Component& _c, const FieldValue& _v, const PathResolver& _r) {
            Traits::Set(static_cast<T&>(_c).*_member, _v, _r);
        };
        info.Copy = [_member](const Component& _s, Component& _d, const CloneRemap& _remap) {
            Traits::Copy(static_cast<const T&>(_s).*_member, static_cast<T&>(_d).*_member, _remap);
        };
        type.Fields.push_back(std::move(info));
        return *this;
    }

    template <class C>
    TypeBuilder& Method(std::string _name, void (C::*_method)()) {
        type.Methods.push_back({std::move(_name), [_method](Component& _c) { (static_cast<T&>(_c).*_method)(); }});
        return *this;
    }
    // A method taking one string (by value or const reference); a name may be registered both
    // without and with an argument.
    template <class C, class S>
        requires std::is_same_v<S, std::string> || std::is_same_v<S, const std::string&>
    TypeBuilder& Method(std::string _name, void (C::*_method)(S)) {
        type.StringMethods.push_back({std::move(_name), [_method](Component& _c, const std::string& _argument) {
                                          (static_cast<T&>(_c).*_method)(_argument);
                                      }});
        return *this;
    }

    // A method taking the arguments of an event (by value or const reference), e.g.
    // void OnPlaced(TapToPlacement*, engine::SceneObject*), for bindings that pass them on.
    template <class C, class... A>
        requires(sizeof...(A) > 1 ||
                 (sizeof...(A) == 1 && !(std::is_same_v<std::remove_cvref_t<A>, std::string> && ...)))
    TypeBuilder& Method(std::string _name, void (C::*_method)(A...)) {
        static_assert(((!std::is_reference_v<A> || std::is_const_v<std::remove_reference_t<A>>) && ...),
                      "event arguments are passed by value or const reference");
        using Arguments = std::tuple<std::remove_cvref_t<A>...>;
        type.ArgumentMethods.push_back({std::move(_name), typeid(Arguments), [_method](Component& _c, const void* _args) {
                                            std::apply([&](const auto&... _values) { (static_cast<T&>(_c).*_method)(_values...); },
                                                       *static_cast<const Arguments*>(_args));
                                        }});
        return *this;
    }

    // Adds the fields and methods a base type declares for itself.
    template <class B>
    TypeBuilder& Base() {
        static_assert(std::is_base_of_v<B, T>);
        if constexpr (requires(TypeBuilder<B>& _b) { B::DescribeType(_b); }) {
            TypeBuilder<B> base(type);
            B::DescribeType(base);
        }
        return *this;
    }

private:
    ComponentType& type;
};

// Fills a RecordLayout with the registered fields of the record type R.
template <class R>
class RecordBuilder {
public:
    explicit RecordBuilder(RecordLayout& _layout) : layout(_layout) {}

    template <class M>
    RecordBuilder& Field(std::string _name, M R::*_member) {
        using Traits = detail::FieldTraits<M>;
        static_assert(Traits::Supported, "unsupported record field type");
        RecordField info{std::move(_name), Traits::Kind, Traits::Kind, {}, {}};
        if constexpr (Traits::Kind == FieldKind::List) info.ElementKind = Traits::ElementKind;
        if constexpr (Traits::Kind == FieldKind::List || Traits::Kind == FieldKind::Record) info.Record = Traits::Layout();
        info.Set = [_member](void* _r, const FieldValue& _v, const PathResolver& _resolve) {
            Traits::Set(static_cast<R*>(_r)->*_member, _v, _resolve);
        };
        info.Copy = [_member](const void* _s, void* _d, const CloneRemap& _remap) {
            Traits::Copy(static_cast<const R*>(_s)->*_member, static_cast<R*>(_d)->*_member, _remap);
        };
        layout.Fields.push_back(std::move(info));
        return *this;
    }

private:
    RecordLayout& layout;
};

template <class R>
const RecordLayout* detail::FieldTraits<R, std::void_t<decltype(&R::DescribeRecord)>>::Layout() {
    static const RecordLayout layout = [] {
        RecordLayout built;
        built.Name = R::TesselRecordName;
        RecordBuilder<R> builder(built);
        R::DescribeRecord(builder);
        return built;
    }();
    return &layout;
}

template <class T>
void detail::AutoRegister<T>::DescribeAll(ComponentType& _type) {
    TypeBuilder<T> builder(_type);
    T::DescribeType(builder);
}

// Calls a method registered by name; false when the type has no such method.
bool CallMethod(Component& _component, std::string_view _method);
// Calls a method registered by name with a string argument; false when there is none.
bool CallMethod(Component& _component, std::string_view _method, const std::string& _argument);
const ArgumentMethodInfo* FindArgumentMethod(Component& _component, std::string_view _method, std::type_index _arguments);
// Calls a method registered by name for exactly these argument types (see
// ArgumentMethodInfo); false when there is none.
template <class... A>
bool CallMethodWith(Component& _component, std::string_view _method, const A&... _args) {
    using Arguments = std::tuple<std::remove_cvref_t<A>...>;
    const ArgumentMethodInfo* method = FindArgumentMethod(_component, _method, typeid(Arguments));
    if (!method) return false;
    const Arguments arguments(_args...);
    method->Call(_component, &arguments);
    return true;
}

} // namespace engine

// Inside a value record's body: declares its field table (see the example at the top).
#define TESSEL_RECORD(Type)                                                    \
public:                                                                        \
    static void DescribeRecord(::engine::RecordBuilder<Type>& _record);       \
    static constexpr const char* TesselRecordName = #Type;

// Inside the class body: declares the type's table and registers it under its class name.
#define TESSEL_COMPONENT(Type)                                                          \
public:                                                                                 \
    static void DescribeType(::engine::TypeBuilder<Type>& _type);                       \
                                                                                        \
private:                                                                                \
    static inline const ::engine::detail::AutoRegister<Type> tesselTypeRegistration{#Type}; \
                                                                                        \
public:

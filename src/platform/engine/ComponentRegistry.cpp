/*
 * Keeps the table of component types and looks up their fields and methods by name. Register
 * stores a type with an empty table and a describe function; the first Find that matches it runs
 * that function through Ready, and later lookups reuse the result. The by-name calls start from a
 * component's runtime type, fetch its table this way, then search it for the method.
 */
#include "platform/engine/ComponentRegistry.h"

#include <algorithm>

#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"

namespace engine {

// The array follows the order of FieldKind, so a new kind needs its text at the same position:
// List is 10 and picks "a list".
const char* FieldKindName(FieldKind _kind) {
    static constexpr const char* names[] = {"a boolean", "an integer",       "a number",          "a string",
                                            "a 2-vector", "a 3-vector",      "a 4-vector",        "a quaternion",
                                            "an object path or null", "an asset reference", "a list",
                                            "a record"};
    return names[static_cast<size_t>(_kind)];
}

const FieldInfo* ComponentType::FindField(std::string_view _name) const {
    for (const FieldInfo& f : Fields)
        if (f.Name == _name) return &f;
    return nullptr;
}

const RecordField* RecordLayout::FindField(std::string_view _name) const {
    for (const RecordField& f : Fields)
        if (f.Name == _name) return &f;
    return nullptr;
}

const MethodInfo* ComponentType::FindMethod(std::string_view _name) const {
    for (const MethodInfo& m : Methods)
        if (m.Name == _name) return &m;
    return nullptr;
}

const StringMethodInfo* ComponentType::FindStringMethod(std::string_view _name) const {
    for (const StringMethodInfo& m : StringMethods)
        if (m.Name == _name) return &m;
    return nullptr;
}

const ArgumentMethodInfo* ComponentType::FindArgumentMethod(std::string_view _name, std::type_index _arguments) const {
    // Argument types must match exactly, with no conversions: a method registered for int isn't
    // found for float.
    for (const ArgumentMethodInfo& m : ArgumentMethods)
        if (m.Name == _name && m.Arguments == _arguments) return &m;
    return nullptr;
}

ComponentRegistry& ComponentRegistry::Instance() {
    // Built on the first call, so registrations made by static initialisers find it ready in
    // whatever order they run.
    static ComponentRegistry registry;
    return registry;
}

void ComponentRegistry::Register(std::string _name, std::type_index _type,
                                 std::function<std::unique_ptr<Component>()> _create, Describe _describe) {
    // The type is compared before the name, because a repeat of one type carries the same name and
    // would otherwise be logged as a clash.
    for (const auto& e : entries) {
        if (e->Type.Type == _type) return;  // the same registration seen from several translation units
        if (e->Type.Name == _name) {
            Log::Error("Component type name '" + _name + "' is registered twice; the second registration is ignored");
            return;
        }
    }
    // Each entry has its own allocation, so pointers handed out by Find stay valid when the vector
    // grows.
    auto entry = std::make_unique<Entry>(Entry{ComponentType{std::move(_name), _type, std::move(_create), {}, {}, {}, {}},
                                               _describe, false});
    entries.push_back(std::move(entry));
}

const ComponentType* ComponentRegistry::Ready(Entry& _entry) {
    if (!_entry.Described) {
        // Set before the call, so a lookup of the same type from inside its describe function
        // doesn't fill the table twice.
        _entry.Described = true;
        if (_entry.DescribeFn) _entry.DescribeFn(_entry.Type);
    }
    return &_entry.Type;
}

const ComponentType* ComponentRegistry::Find(std::string_view _name) {
    for (auto& e : entries)
        if (e->Type.Name == _name) return Ready(*e);
    return nullptr;
}

const ComponentType* ComponentRegistry::Find(const std::type_info& _type) {
    const std::type_index index(_type);
    for (auto& e : entries)
        if (e->Type.Type == index) return Ready(*e);
    return nullptr;
}

std::vector<std::string> ComponentRegistry::Names() const {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e->Type.Name);
    return names;
}

bool CallMethod(Component& _component, std::string_view _method) {
    RequireMainThread("engine::CallMethod");
    // typeid gives the most derived type, so an unregistered subclass finds nothing even if its
    // base is registered.
    const ComponentType* type = ComponentRegistry::Instance().Find(typeid(_component));
    const MethodInfo* method = type ? type->FindMethod(_method) : nullptr;
    if (!method) return false;
    method->Call(_component);
    return true;
}

const ArgumentMethodInfo* FindArgumentMethod(Component& _component, std::string_view _method, std::type_index _arguments) {
    RequireMainThread("engine::CallMethodWith");
    const ComponentType* type = ComponentRegistry::Instance().Find(typeid(_component));
    return type ? type->FindArgumentMethod(_method, _arguments) : nullptr;
}

bool CallMethod(Component& _component, std::string_view _method, const std::string& _argument) {
    RequireMainThread("engine::CallMethod");
    const ComponentType* type = ComponentRegistry::Instance().Find(typeid(_component));
    // Searches only the string methods, so a name registered both ways resolves by whether an
    // argument is given.
    const StringMethodInfo* method = type ? type->FindStringMethod(_method) : nullptr;
    if (!method) return false;
    method->Call(_component, _argument);
    return true;
}

} // namespace engine

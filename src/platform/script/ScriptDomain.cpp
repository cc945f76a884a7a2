/*
 * Creates and unloads a Mono application domain, loads assemblies into it from memory, finds types
 * and methods, and creates managed objects, including handles that carry an engine instance id.
 * The constructor lists the domain in a shared table read by the assembly preload hook, then loads
 * the API assembly, which therefore sits first in the list. Loading, lookup and object creation go
 * through Enter, which checks the thread and disposal and makes the domain current. Found methods
 * are cached and share the alive flag, which Dispose clears before it unloads the domain.
 */
#include "platform/script/ScriptDomain.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include "platform/engine/Errors.h"
#include "platform/engine/Object.h"
#include "platform/script/ObjectHandles.h"
#include "platform/script/ScriptError.h"
#include "platform/script/ScriptRuntime.h"
#include "platform/script/detail/Mono.h"

namespace script {
namespace {

// Live domains by Mono domain, for the preload hook.
std::unordered_map<MonoDomain*, ScriptDomain*>& LiveDomains() {
    static std::unordered_map<MonoDomain*, ScriptDomain*> domains;
    return domains;
}

// References between loaded modules ("Tessel.Api" from a script) resolve to the assembly
// of that name in the current domain, not to a file on disk nor to another domain's copy.
MonoAssembly* PreloadFromCurrentDomain(MonoAssemblyName* _name, char**, void*) {
    // The hook is not told which ScriptDomain is loading, so Mono's current domain selects it.
    // Returning null lets Mono go on with its own search.
    auto it = LiveDomains().find(mono_domain_get());
    if (it == LiveDomains().end()) return nullptr;
    const ManagedAssembly* found = it->second->FindAssembly(mono_assembly_name_get_name(_name));
    return found ? found->Raw() : nullptr;
}

// Only a failed open throws here; an empty file gives an empty vector, which LoadAssembly then
// rejects.
std::vector<std::byte> ReadFile(const std::string& _path) {
    std::ifstream in(_path, std::ios::binary);
    if (!in) throw ScriptError("cannot read the script API assembly \"" + _path + "\"");
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> out(bytes.size());
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

// Counts loads across all domains, so two domains loading the same label still get different image
// names, such as "tessel:1/Tessel.Api.dll" and "tessel:2/Tessel.Api.dll".
std::atomic<int> imageCounter{0};

} // namespace

ScriptDomain::ScriptDomain(std::string _name) : name(std::move(_name)) {
    ScriptRuntime& runtime = ScriptRuntime::Get();
    runtime.RequireScriptThread("ScriptDomain");
    static std::once_flag hookOnce;
    // The hook belongs to the whole Mono runtime, so it is installed once however many domains are
    // created.
    std::call_once(hookOnce, [] { mono_install_assembly_preload_hook(&PreloadFromCurrentDomain, nullptr); });

    domain = mono_domain_create_appdomain(const_cast<char*>(name.c_str()), nullptr);
    if (!domain) throw ScriptError("cannot create the script domain \"" + name + "\"");
    alive = std::make_shared<bool>(true);
    // Listed before the API is loaded, so that references resolved during a load can already find
    // this domain.
    LiveDomains()[domain] = this;
    mono_domain_set(domain, false);
    try {
        const auto api = ReadFile(ScriptRuntime::ApiAssemblyPath());
        LoadAssembly(api, "Tessel.Api.dll");
    } catch (...) {
        // The destructor does not run when a constructor throws, so without this call the domain
        // would stay loaded and LiveDomains would keep a dangling pointer.
        Dispose();
        throw;
    }
}

ScriptDomain::~ScriptDomain() { Dispose(); }

void ScriptDomain::Dispose() {
    if (!domain) return;
    ScriptRuntime::Get().RequireScriptThread("ScriptDomain::Dispose");
    *alive = false;
    // Cached methods and assemblies hold raw Mono pointers that the unload makes invalid, so they
    // are dropped first.
    methods.clear();
    assemblies.clear();
    LiveDomains().erase(domain);
    MonoDomain* unloading = domain;
    // From here on IsDisposed is true and Enter throws, even while the unload is still running.
    domain = nullptr;
    // Unloading must happen from outside the domain.
    mono_domain_set(mono_get_root_domain(), false);
    mono_domain_unload(unloading);
}

void ScriptDomain::Enter(std::string_view _operation) const {
    ScriptRuntime::Get().RequireScriptThread(_operation);
    if (!domain)
        throw engine::PreconditionError(std::string(_operation) + ": the script domain \"" + name +
                                        "\" was disposed");
    // Another ScriptDomain may have made itself current since the last call, so the current domain
    // is checked on each entry and switched only when it differs.
    if (mono_domain_get() != domain) mono_domain_set(domain, false);
}

ManagedAssembly& ScriptDomain::LoadAssembly(std::span<const std::byte> _image, std::string_view _name,
                                            std::span<const std::byte> _symbols) {
    Enter("ScriptDomain::LoadAssembly");
    const std::string label(_name);
    if (_image.empty()) throw ScriptError("cannot load the script module \"" + label + "\": it is empty");
    // A unique image name per load: Mono shares images by name, and a new version of a
    // module under an old name must not pick up the old code.
    const std::string imageName = "tessel:" + std::to_string(++imageCounter) + "/" + label;
    MonoImageOpenStatus status = MONO_IMAGE_OK;
    // The first true makes Mono copy the bytes, so the caller's buffer need not outlive this call.
    MonoImage* image = mono_image_open_from_data_with_name(
        const_cast<char*>(reinterpret_cast<const char*>(_image.data())), static_cast<uint32_t>(_image.size()), true,
        &status, false, imageName.c_str());
    if (!image || status != MONO_IMAGE_OK)
        throw ScriptError("cannot load the script module \"" + label + "\": " + mono_image_strerror(status));
    // Symbols attach to the open image, so this happens while the function still holds its
    // reference to it.
    if (!_symbols.empty())
        mono_debug_open_image_from_memory(image, reinterpret_cast<const mono_byte*>(_symbols.data()),
                                          static_cast<int>(_symbols.size()));
    MonoAssembly* assembly = mono_assembly_load_from_full(image, imageName.c_str(), &status, false);
    mono_image_close(image);  // the assembly holds its own reference
    if (!assembly || status != MONO_IMAGE_OK)
        throw ScriptError("cannot load the script module \"" + label + "\": " + mono_image_strerror(status));
    MonoAssemblyName* aname = mono_assembly_get_name(assembly);
    // Stored under the name in the assembly's own metadata, not under _name, because the preload
    // hook searches by that name. The unique_ptr keeps the returned reference valid when the
    // vector grows; it ends with Dispose.
    assemblies.push_back(std::make_unique<ManagedAssembly>(mono_assembly_name_get_name(aname), assembly));
    return *assemblies.back();
}

// Reads only the list, so it needs no Enter. With two assemblies of one name the earlier load is
// returned, and after Dispose the result is null.
const ManagedAssembly* ScriptDomain::FindAssembly(std::string_view _assemblyName) const {
    for (const auto& assembly : assemblies)
        if (assembly->Name() == _assemblyName) return assembly.get();
    return nullptr;
}

std::vector<std::string> ScriptDomain::LoadedTypeNames() const {
    Enter("ScriptDomain::LoadedTypeNames");
    std::vector<std::string> names;
    for (const auto& assembly : assemblies) {
        auto some = assembly->TypeNames();
        names.insert(names.end(), some.begin(), some.end());
    }
    return names;
}

bool ScriptDomain::HasType(std::string_view _typeFullName) const {
    Enter("ScriptDomain::HasType");
    for (const auto& assembly : assemblies)
        if (assembly->HasType(_typeFullName)) return true;
    return false;
}

// The API assembly is loaded by the constructor and so is searched before other modules; a type in
// an earlier assembly hides one of the same full name in a later one. Callers run Enter first.
MonoClass* ScriptDomain::RequireClass(std::string_view _typeFullName, std::string_view _operation) const {
    // Script modules first (newest last loaded wins nothing: first match in load order).
    for (const auto& assembly : assemblies)
        if (MonoClass* c = assembly->FindClass(_typeFullName)) return c;
    throw ScriptError(std::string(_operation) + ": the type \"" + std::string(_typeFullName) +
                      "\" is not loaded in the script domain \"" + name + "\"");
}

const ManagedMethod* ScriptDomain::FindMethod(std::string_view _typeFullName, std::string_view _name,
                                              int _parameterCount) {
    Enter("ScriptDomain::FindMethod");
    // The count is part of the key, so overloads of different length get separate entries:
    // "Game.Player", "Update" and 1 give "Game.Player::Update/1".
    std::string key = std::string(_typeFullName) + "::" + std::string(_name) + "/" + std::to_string(_parameterCount);
    if (auto it = methods.find(key); it != methods.end()) return it->second.get();
    // A missing type throws before anything is cached, so a later LoadAssembly can still supply
    // it.
    MonoClass* owner = RequireClass(_typeFullName, "ScriptDomain::FindMethod");
    const std::string methodName(_name);
    MonoMethod* found = nullptr;
    // Mono's lookup covers only the class it is given, so the loop climbs the parents; the
    // declaration nearest to the requested type wins.
    for (MonoClass* c = owner; c && !found; c = mono_class_get_parent(c))
        found = mono_class_get_method_from_name(c, methodName.c_str(), _parameterCount);
    std::unique_ptr<ManagedMethod> method;
    // The method keeps the requested type name even when a base class declares it, and shares
    // alive so that it can detect disposal.
    if (found)
        method = std::make_unique<ManagedMethod>(found, domain, alive, std::string(_typeFullName), methodName);
    // A null is stored too, which makes a repeated miss cheap. The map owns the method, so the
    // returned pointer is valid until Dispose.
    return methods.emplace(std::move(key), std::move(method)).first->second.get();
}

ManagedObject* ScriptDomain::InvokeStatic(std::string_view _typeFullName, std::string_view _name,
                                          std::span<void* const> _args) {
    // The argument count selects the overload: two arguments find only a method with two
    // parameters. FindMethod also enters the domain.
    const ManagedMethod* method = FindMethod(_typeFullName, _name, static_cast<int>(_args.size()));
    if (!method)
        throw ScriptError("ScriptDomain::InvokeStatic: " + std::string(_typeFullName) + " has no method \"" +
                          std::string(_name) + "\" with " + std::to_string(_args.size()) + " parameters");
    return method->Invoke(_args);
}

ManagedObject* ScriptDomain::NewString(std::string_view _utf8) {
    Enter("ScriptDomain::NewString");
    // The length is passed in bytes, so the text needs no terminating zero.
    return reinterpret_cast<ManagedObject*>(
        mono_string_new_len(domain, _utf8.data(), static_cast<unsigned>(_utf8.size())));
}

ManagedObject* ScriptDomain::NewObject(std::string_view _typeFullName) {
    Enter("ScriptDomain::NewObject");
    MonoClass* c = RequireClass(_typeFullName, "ScriptDomain::NewObject");
    MonoObject* object = mono_object_new(domain, c);
    if (!object) throw ScriptError("ScriptDomain::NewObject: cannot create a " + std::string(_typeFullName));
    return object;
}

namespace {
// Looked up through the given API assembly because each domain loads its own copy, with its own
// class and field records.
MonoClassField* InstanceIdField(const ManagedAssembly& _api) {
    MonoClass* base = _api.FindClass("Engine.Object");
    return base ? mono_class_get_field_from_name(base, "instanceId") : nullptr;
}
} // namespace

ManagedObject* ScriptDomain::NewObjectHandle(std::string_view _typeFullName, engine::Object* _object) {
    Enter("ScriptDomain::NewObjectHandle");
    // Registration comes before the type check, so a null or destroyed object gives a null handle
    // even when the type name is unknown.
    const int32_t id = ObjectHandles::Register(_object);
    if (id == 0) return nullptr;
    MonoClass* c = RequireClass(_typeFullName, "ScriptDomain::NewObjectHandle");
    // Engine.Object itself passes, since Mono counts a class as a subclass of itself; false leaves
    // interfaces out of the test.
    if (!mono_class_is_subclass_of(c, ApiAssembly().FindClass("Engine.Object"), false))
        throw engine::PreconditionError("ScriptDomain::NewObjectHandle: " + std::string(_typeFullName) +
                                        " is not an Engine.Object handle type");
    MonoObject* handle = mono_object_new(domain, c);
    SetInstanceId(handle, id);
    return handle;
}

int32_t ScriptDomain::InstanceIdOf(ManagedObject* _handle) const {
    Enter("ScriptDomain::InstanceIdOf");
    if (!_handle) return 0;
    // The field belongs to Engine.Object's layout, so reading it from an unrelated type would
    // fetch other memory. The type is therefore checked before the read.
    if (!mono_class_is_subclass_of(mono_object_get_class(_handle), ApiAssembly().FindClass("Engine.Object"), false))
        throw engine::PreconditionError("ScriptDomain::InstanceIdOf: a " + TypeFullName(_handle) +
                                        " is not an Engine.Object handle");
    int32_t id = 0;
    mono_field_get_value(_handle, InstanceIdField(ApiAssembly()), &id);
    return id;
}

// Writes the number only and does not touch ObjectHandles, so the id resolves only if its object
// is registered separately, as NewObjectHandle does.
void ScriptDomain::SetInstanceId(ManagedObject* _handle, int32_t _instanceId) {
    Enter("ScriptDomain::SetInstanceId");
    if (!_handle || !mono_class_is_subclass_of(mono_object_get_class(_handle),
                                               ApiAssembly().FindClass("Engine.Object"), false))
        throw engine::PreconditionError("ScriptDomain::SetInstanceId: needs an Engine.Object handle");
    mono_field_set_value(_handle, InstanceIdField(ApiAssembly()), &_instanceId);
}

} // namespace script

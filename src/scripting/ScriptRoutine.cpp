/*
 * Runs managed iterators as engine coroutines and keeps a list of those still running. Start wraps
 * an iterator in an Entry, lists it by weak pointer and gives the host a coroutine that owns it;
 * that coroutine steps the iterator, then waits on the engine for as long as the yielded object
 * asks. The Stop overloads, StopAll and RunningCount go through the list with ForEachRunning,
 * which drops finished entries first. The list has no lock, so it relies on main thread use.
 */
#include "scripting/ScriptRoutine.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Ref.h"
#include "platform/script/GcHandle.h"
#include "platform/script/ScriptDomain.h"
#include "platform/script/detail/Mono.h"
#include "scripting/AddGetComponent.h"

namespace TesselModule::Runtime::Cores::Common {

namespace {

// One started iterator. The frame of its routine owns it; the registry only looks.
struct Entry {
    std::shared_ptr<script::ScriptDomain> Domain;  // declared first: the handle goes before it
    script::GcHandle Enumerator;
    engine::Ref<engine::Behaviour> Host;
    engine::RoutineHandle Handle;  // invalid while the first step runs inside Start
    bool Stopped = false;  // also asked for during the first step, which no handle can stop
};

// Shared by all hosts and domains. The pointers are weak, so being listed does not keep a
// routine's domain loaded.
std::vector<std::weak_ptr<Entry>>& Registry() {
    static std::vector<std::weak_ptr<Entry>> entries;
    return entries;
}

// Drops the entries whose routine has gone.
void Prune() {
    std::erase_if(Registry(), [](const std::weak_ptr<Entry>& _entry) {
        auto entry = _entry.lock();
        // An entry whose handle is still invalid stays listed: its first step is running, and Stop
        // must be able to find it.
        return !entry || (entry->Handle.IsValid() && !entry->Handle.IsRunning());
    });
}

template <class Visit>
void ForEachRunning(Visit&& _visit) {
    Prune();
    // The strong pointers also keep an entry alive when its visit stops the routine and destroys
    // the frame that owned it.
    std::vector<std::shared_ptr<Entry>> running;  // a visit may stop routines
    for (const auto& weak : Registry())
        if (auto entry = weak.lock(); entry && !entry->Stopped) running.push_back(std::move(entry));
    for (const auto& entry : running) _visit(*entry);
}

void StopEntry(Entry& _entry) {
    // The flag is set before the handle is tested. If an iterator stops itself in its first step,
    // the handle is still invalid, so only the flag is left and Start acts on it after
    // StartRoutine returns.
    _entry.Stopped = true;
    if (engine::Behaviour* host = _entry.Host.Get(); host && _entry.Handle.IsValid()) host->StopRoutine(_entry.Handle);
}

MonoClass* EnumeratorClass() {
    static MonoClass* type = mono_class_from_name(mono_get_corlib(), "System.Collections", "IEnumerator");
    return type;
}

MonoObject* CallInterface(MonoObject* _target, MonoMethod* _method) {
    MonoObject* exception = nullptr;
    // mono_runtime_invoke does no virtual dispatch, so the interface method is first resolved to
    // the implementation in the object's class. The exception is checked before returning because
    // MoveNext unboxes the result at once.
    MonoObject* result = mono_runtime_invoke(mono_object_get_virtual_method(_target, _method), _target, nullptr, &exception);
    script::detail::ThrowIfManaged(exception);
    return result;
}

bool MoveNext(MonoObject* _enumerator) {
    static MonoMethod* method = mono_class_get_method_from_name(EnumeratorClass(), "MoveNext", 0);
    return *static_cast<MonoBoolean*>(mono_object_unbox(CallInterface(_enumerator, method)));
}

MonoObject* Current(MonoObject* _enumerator) {
    static MonoMethod* method = mono_class_get_method_from_name(EnumeratorClass(), "get_Current", 0);
    return CallInterface(_enumerator, method);
}

float SecondsOf(MonoObject* _wait) {
    float seconds = 0.f;
    // The value is copied raw into a float, so the managed field must be a float. A class without
    // the field waits 0 seconds.
    if (MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(_wait), "seconds"))
        mono_field_get_value(_wait, field, &seconds);
    return seconds;
}

// The entry is taken by value so that the coroutine frame owns it; a reference would dangle after
// the first wait.
engine::Routine Run(std::shared_ptr<Entry> _entry) {
    while (true) {
        // Tested in each pass before script code runs, as a stop or a disposal may have come
        // during the wait.
        if (_entry->Stopped || _entry->Domain->IsDisposed()) co_return;
        // Fetched from the handle again in each pass: a collection during the wait may have moved
        // the object.
        MonoObject* enumerator = _entry->Enumerator.Get();
        if (mono_domain_get() != _entry->Domain->Raw()) mono_domain_set(_entry->Domain->Raw(), false);
        if (!MoveNext(enumerator)) co_return;
        MonoObject* yielded = Current(enumerator);
        const std::string kind = yielded ? script::detail::ClassFullName(mono_object_get_class(yielded)) : "";
        if (kind == "Engine.WaitForSeconds")
            co_await engine::WaitForSeconds{SecondsOf(yielded)};
        else if (kind == "Engine.WaitForEndOfFrame")
            co_await engine::EndOfFrame{};
        else
            co_await engine::NextFrame{};
    }
}

} // namespace

engine::RoutineHandle ScriptRoutine::Start(engine::Behaviour& _host, const std::shared_ptr<script::ScriptDomain>& _domain,
                                           script::ManagedObject* _enumerator) {
    if (!_enumerator) return {};
    if (!_domain || _domain->IsDisposed()) throw engine::PreconditionError("ScriptRoutine::Start: no live script domain");
    if (!mono_object_isinst(_enumerator, EnumeratorClass()))
        throw engine::PreconditionError("ScriptRoutine::Start: a " + script::TypeFullName(_enumerator) +
                                        " is not a System.Collections.IEnumerator");
    auto entry = std::make_shared<Entry>();
    entry->Domain = _domain;
    entry->Enumerator = script::GcHandle(_enumerator);
    entry->Host = engine::Ref<engine::Behaviour>(&_host);
    Prune();
    // Listed before the first step runs, so that a Stop or StopAll called from that step finds the
    // entry.
    Registry().push_back(entry);
    // The routine runs up to its first yield inside StartRoutine; the handle comes after.
    entry->Handle = _host.StartRoutine(Run(entry));
    if (entry->Stopped) _host.StopRoutine(entry->Handle);  // asked for during the first step
    return entry->Handle;
}

engine::RoutineHandle ScriptRoutine::Start(engine::Behaviour& _host, script::ManagedObject* _enumerator) {
    // Tested before CallingDomain, which throws when no host serves the caller; a null iterator
    // gives an invalid handle even then.
    if (!_enumerator) return {};
    return Start(_host, AddGetComponent::CallingDomain(), _enumerator);
}

void ScriptRoutine::Stop(engine::Behaviour& _host, const engine::RoutineHandle& _routine) {
    ForEachRunning([&](Entry& _entry) {
        // An invalid _routine is turned away first, as it could otherwise match an entry in its
        // first step, whose handle is invalid too.
        if (_routine.IsValid() && _entry.Host.Get() == &_host && _entry.Handle.Id() == _routine.Id()) StopEntry(_entry);
    });
}

void ScriptRoutine::Stop(engine::Behaviour& _host, script::ManagedObject* _enumerator) {
    if (!_enumerator) return;
    ForEachRunning([&](Entry& _entry) {
        if (_entry.Host.Get() == &_host && _entry.Enumerator.Get() == _enumerator) StopEntry(_entry);
    });
}

void ScriptRoutine::StopAll(const script::ScriptDomain& _domain) {
    ForEachRunning([&](Entry& _entry) {
        if (_entry.Domain.get() == &_domain) StopEntry(_entry);
    });
}

int ScriptRoutine::RunningCount() {
    int count = 0;
    ForEachRunning([&](Entry&) { ++count; });
    return count;
}

} // namespace TesselModule::Runtime::Cores::Common

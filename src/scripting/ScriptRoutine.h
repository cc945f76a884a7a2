#pragma once
// ScriptRoutine: runs a script iterator (a managed System.Collections.IEnumerator, what a C#
// method with `yield return` gives) as an engine routine of a host behaviour. Each frame
// step calls MoveNext and waits for what the iterator yielded:
//   null                        -> the next frame
//   Engine.WaitForSeconds(s)    -> s seconds of engine time
//   Engine.WaitForEndOfFrame    -> the end of the frame (after rendering)
//   anything else               -> the next frame
// The routine ends when MoveNext gives false, when it throws (the engine logs it), when it
// is stopped (also from inside its first step, before Start gave its handle), when its host
// is disabled or destroyed, or when its script domain is disposed.
// A running routine keeps its domain loaded (it holds the iterator by a handle that must
// go first); TesselHook::Dispose stops its domain's routines. Main thread only.
#include <memory>

#include "platform/engine/Routine.h"
#include "platform/script/ManagedObject.h"

namespace engine {
class Behaviour;
}
namespace script {
class ScriptDomain;
}

namespace TesselModule::Runtime::Cores::Common {

class ScriptRoutine {
public:
    ScriptRoutine() = delete;

    // Starts _enumerator on _host; it runs at once up to its first yield. The iterator must
    // belong to _domain. A null _enumerator starts nothing (an invalid handle).
    // PreconditionError for an object that is no IEnumerator.
    static engine::RoutineHandle Start(engine::Behaviour& _host, const std::shared_ptr<script::ScriptDomain>& _domain,
                                       script::ManagedObject* _enumerator);
    // The same for script code calling in through an internal call: the domain is the one the
    // calling script runs in (script::ScriptError when no host serves it).
    static engine::RoutineHandle Start(engine::Behaviour& _host, script::ManagedObject* _enumerator);

    // Stops one routine; stale handles and routines of other hosts are ignored.
    static void Stop(engine::Behaviour& _host, const engine::RoutineHandle& _routine);
    // Stops every routine of _host that runs _enumerator (the same managed object).
    static void Stop(engine::Behaviour& _host, script::ManagedObject* _enumerator);
    // Stops every routine of the domain, on any host.
    static void StopAll(const script::ScriptDomain& _domain);

    // Routines started here that are still running (tests).
    static int RunningCount();
};

} // namespace TesselModule::Runtime::Cores::Common

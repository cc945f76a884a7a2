#pragma once
// ScriptCallback: a script delegate held by native code that calls it later — a completion
// the script API was given, or the target of an engine callback (DelegateShapes wraps one
// per converted delegate). It shares the script's domain, so the domain stays loaded while
// the callback exists, and it lets go of the delegate before the domain. Once the domain is
// disposed, or without a delegate (an omitted callback), Invoke does nothing. A script
// exception inside the callback is logged as an error, "A script callback failed: ...": the
// engine is the caller and must not be unwound. Shared, so that engine completions can copy
// it. Main thread only.
#include <initializer_list>
#include <memory>
#include <span>

#include "platform/script/ManagedDelegate.h"
#include "platform/script/ManagedObject.h"

namespace script {
class ScriptDomain;
}

namespace TesselModule::Runtime::Cores::API {

class ScriptCallback {
public:
    // _delegate may be null (an omitted callback). Called inside an internal call, so the
    // calling script's domain is the current one (script::ScriptError when no host serves it).
    static std::shared_ptr<const ScriptCallback> Of(script::ManagedObject* _delegate);

    ScriptCallback() = default;
    // _delegate of _domain; PreconditionError when it is no delegate.
    ScriptCallback(std::shared_ptr<script::ScriptDomain> _domain, script::ManagedObject* _delegate);
    ~ScriptCallback();
    ScriptCallback(const ScriptCallback&) = delete;
    ScriptCallback& operator=(const ScriptCallback&) = delete;

    explicit operator bool() const { return static_cast<bool>(callback); }
    // A delegate whose domain is still loaded: a call would reach the script.
    bool IsLive() const;
    // The domain the delegate belongs to (only while there is one).
    script::ScriptDomain& Domain() const { return *domain; }

    // Arguments in Mono's convention (pointers to values, objects as they are).
    void Invoke(std::initializer_list<void*> _args = {}) const {
        Invoke(std::span<void* const>(_args.begin(), _args.size()));
    }
    void Invoke(std::span<void* const> _args) const;

private:
    std::shared_ptr<script::ScriptDomain> domain;  // declared first: released last
    script::ManagedDelegate callback;
};

} // namespace TesselModule::Runtime::Cores::API

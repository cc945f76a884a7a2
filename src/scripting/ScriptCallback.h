#pragma once
// ScriptCallback: a delegate a script handed to the script API (a completion, a result
// callback), kept until the engine calls it later. It holds the script's domain too, so the
// domain stays loaded while an answer is pending, and it lets go of the delegate before the
// domain. A script exception inside the callback is logged as an error (the engine is the
// caller). Shared, so that engine completions can copy it. Main thread only.
#include <initializer_list>
#include <memory>

#include "platform/script/ManagedDelegate.h"
#include "platform/script/ManagedObject.h"

namespace script {
class ScriptDomain;
}

namespace TesselModule::Runtime::Cores::API {

class ScriptCallback {
public:
    // _delegate may be null (an omitted callback): Invoke then does nothing. Called inside an
    // internal call, so the calling script's domain is the current one.
    static std::shared_ptr<const ScriptCallback> Of(script::ManagedObject* _delegate);

    explicit operator bool() const { return static_cast<bool>(callback); }
    // Arguments in Mono's convention (pointers to values, objects as they are).
    void Invoke(std::initializer_list<void*> _args = {}) const;

private:
    std::shared_ptr<script::ScriptDomain> domain;  // declared first: released last
    script::ManagedDelegate callback;
};

} // namespace TesselModule::Runtime::Cores::API

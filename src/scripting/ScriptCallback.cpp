/*
 * Pairs a script delegate with shared ownership of its domain, so that native code can call it
 * later. Of builds the pair during a script call, and Invoke tests it again each time because the
 * domain can be disposed in between.
 */
#include "scripting/ScriptCallback.h"

#include <exception>

#include "platform/engine/Log.h"
#include "platform/script/ScriptDomain.h"
#include "scripting/AddGetComponent.h"

namespace TesselModule::Runtime::Cores::API {

std::shared_ptr<const ScriptCallback> ScriptCallback::Of(script::ManagedObject* _delegate) {
    // A missing delegate still gives a non-null object, so callers can use Invoke without a null
    // check.
    if (!_delegate) return std::make_shared<ScriptCallback>();
    return std::make_shared<ScriptCallback>(Common::AddGetComponent::CallingDomain(), _delegate);
}

ScriptCallback::ScriptCallback(std::shared_ptr<script::ScriptDomain> _domain, script::ManagedObject* _delegate)
    : domain(std::move(_domain)), callback(_delegate) {}

ScriptCallback::~ScriptCallback() { callback = script::ManagedDelegate(); }

bool ScriptCallback::IsLive() const { return callback && domain && !domain->IsDisposed(); }

void ScriptCallback::Invoke(std::span<void* const> _args) const {
    if (!IsLive()) return;
    try {
        callback.Invoke(_args);
    } catch (const std::exception& _error) {
        engine::Log::Error(std::string("A script callback failed: ") + _error.what());
    }
}

} // namespace TesselModule::Runtime::Cores::API

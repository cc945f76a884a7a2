#include "scripting/ScriptCallback.h"

#include "platform/engine/Log.h"
#include "platform/script/ScriptDomain.h"
#include "platform/script/ScriptError.h"
#include "scripting/AddGetComponent.h"

namespace TesselModule::Runtime::Cores::API {

std::shared_ptr<const ScriptCallback> ScriptCallback::Of(script::ManagedObject* _delegate) {
    auto made = std::make_shared<ScriptCallback>();
    if (_delegate) {
        made->domain = Common::AddGetComponent::CallingDomain();
        made->callback = script::ManagedDelegate(_delegate);
    }
    return made;
}

void ScriptCallback::Invoke(std::initializer_list<void*> _args) const {
    if (!callback || !domain || domain->IsDisposed()) return;
    try {
        callback.Invoke(_args);
    } catch (const script::ScriptError& _error) {
        engine::Log::Error(std::string("A script callback failed: ") + _error.what());
    }
}

} // namespace TesselModule::Runtime::Cores::API

// The script API's routines: a script iterator run by the engine on the scene's experience
// entry component (ARAlgorithmEntry), through the routine adaptor (ScriptRoutine).
#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"
#include "runtime/ARAlgorithmEntry.h"
#include "scripting/ApiMarshal.h"
#include "scripting/ScriptRoutine.h"

namespace TesselModule::Runtime::Cores::API {
namespace {

using detail::Guarded;

ARAlgorithmEntry& Entry(const char* _operation) {
    auto* entry = engine::SceneObject::FindObjectOfType<ARAlgorithmEntry>();
    if (!entry) throw engine::PreconditionError(std::string(_operation) + ": no experience entry component in the scene");
    return *entry;
}

void InvokeCoroutine(MonoObject* _routine) {
    Guarded([&] { Common::ScriptRoutine::Start(Entry("Tessel.InvokeCoroutine"), _routine); });
}

void StopCoroutine(MonoObject* _routine) {
    Guarded([&] { Common::ScriptRoutine::Stop(Entry("Tessel.StopCoroutine"), _routine); });
}

} // namespace

TESSEL_API_CALL(InvokeCoroutine);
TESSEL_API_CALL(StopCoroutine);

} // namespace TesselModule::Runtime::Cores::API

// Internal calls behind Engine.ParticleSystem (managed/src/ParticleSystem.cs). A dead or
// unknown id does nothing (the managed side checks liveness first).
#include "platform/render/ParticleSystem.h"
#include "platform/script/InternalCalls.h"
#include "platform/script/ObjectHandles.h"

namespace script {
namespace {

void ParticleSystemEmit(int32_t _id, int32_t _count) {
    if (auto* system = ObjectHandles::ResolveAs<render::ParticleSystem>(_id)) system->Emit(_count);
}
void ParticleSystemPlay(int32_t _id) {
    if (auto* system = ObjectHandles::ResolveAs<render::ParticleSystem>(_id)) system->Play();
}
int32_t ParticleSystemGetParticleCount(int32_t _id) {
    auto* system = ObjectHandles::ResolveAs<render::ParticleSystem>(_id);
    return system ? int32_t(system->ParticleCount()) : 0;
}

} // namespace

TESSEL_INTERNAL_CALL("Engine.Native::ParticleSystem_Emit", &ParticleSystemEmit);
TESSEL_INTERNAL_CALL("Engine.Native::ParticleSystem_Play", &ParticleSystemPlay);
TESSEL_INTERNAL_CALL("Engine.Native::ParticleSystem_GetParticleCount", &ParticleSystemGetParticleCount);

} // namespace script

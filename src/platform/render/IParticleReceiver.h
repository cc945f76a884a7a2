#pragma once
// render::IParticleReceiver: a behaviour derives it to hear about the particles of a
// render::ParticleSystem. Called after the particle system's fixed step, only while the
// behaviour is active and enabled:
//  - OnParticleCollision(other) on the particle system's object, once per fixed step for each
//    scene object whose (solid) collider its particles hit, with that object; and on the hit
//    object, with the particle system's object;
//  - OnParticleTrigger() on the particle system's object, once per fixed step in which one or
//    more of its particles entered a trigger collider.
// The argument is live for the call.
namespace engine {
class SceneObject;
}

namespace render {

class IParticleReceiver {
public:
    virtual void OnParticleCollision(engine::SceneObject& _other) { (void)_other; }
    virtual void OnParticleTrigger() {}

protected:
    ~IParticleReceiver() = default;
};

} // namespace render

#pragma once
// render::ParticleSystem: emits, moves and ages particles in world space, drawn as
// camera-facing billboards by the particle pass of every camera whose culling mask has the
// object's layer (after the camera's meshes, depth-tested, not depth-written).
//
// Simulation: in FixedUpdate, one fixed step at a time (the engine clock's FixedDeltaTime),
// so stepped runs advance it exactly. Each step: the emission (rate per second and bursts at
// times within the cycle of Duration seconds, looping or once), then every particle ages,
// gains Gravity and moves; with Collision on, its path of the step is cast against the physics
// world: a solid collider reflects it (Bounce scales the speed, LifetimeLoss takes that
// fraction of its lifetime, 1 kills it), a trigger it enters is noted and passed through.
// After the step the hits are reported to the IParticleReceiver behaviours (see there).
// No particle is made while MaxParticles are alive.
//
// Randomness comes from the system's own generator, seeded at Play from RandomSeed; a seed of
// 0 means "any" — a fresh seed in real-time mode, a fixed one in stepped mode — so a stepped
// run, or any run with a non-zero seed, repeats exactly.
//
// Template fields: the public fields below except Texture (set in code; null draws a soft
// round dot). Main thread only.
#include <cstdint>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "platform/render/Texture.h"

namespace render {

struct ParticleBurst {
    TESSEL_RECORD(ParticleBurst)
    float Time = 0.f;  // seconds into the cycle
    int Count = 10;
};

struct Particle {
    glm::vec3 Position{0.f};
    glm::vec3 Velocity{0.f};
    glm::vec4 StartColor{1.f};
    float StartSize = 1.f;
    float Age = 0.f;
    float Lifetime = 1.f;

    float NormalizedAge() const { return Lifetime > 0.f ? Age / Lifetime : 1.f; }
};

class ParticleSystem : public engine::Behaviour {
    TESSEL_COMPONENT(ParticleSystem)
public:
    // ---- emission ----
    bool PlayOnAwake = true;
    bool Looping = true;
    float Duration = 5.f;                 // seconds of one emission cycle
    float EmissionRate = 10.f;            // particles per second
    std::vector<ParticleBurst> Bursts;
    int MaxParticles = 1000;
    int RandomSeed = 0;
    // ---- each particle's start (uniform in [x, y]; colours per channel between the two) ----
    glm::vec2 StartLifetime{5.f, 5.f};
    glm::vec2 StartSpeed{5.f, 5.f};
    glm::vec2 StartSize{1.f, 1.f};
    glm::vec4 StartColorMin{1.f};
    glm::vec4 StartColorMax{1.f};
    float ConeAngle = 25.f;               // degrees around the object's up (+Y)
    float ShapeRadius = 0.f;              // emitted from a disc of this radius across +Y
    glm::vec3 Gravity{0.f};               // world acceleration, m/s²
    // ---- over the lifetime (linear from birth to death) ----
    glm::vec2 SizeOverLifetime{1.f, 1.f};  // size multiplier at birth, at death
    glm::vec4 ColorOverLifetimeStart{1.f};
    glm::vec4 ColorOverLifetimeEnd{1.f};
    // ---- drawing ----
    bool Additive = false;                // additive instead of alpha blending
    engine::Ref<render::Texture> Texture;
    // ---- collision ----
    bool Collision = false;
    float Bounce = 0.5f;
    float LifetimeLoss = 0.f;
    int CollidesWith = -1;                // layer mask (bit 1 << layer)

    void Awake() override;
    void FixedUpdate() override;

    // Starts (or restarts) the emission cycle and reseeds the generator.
    void Play();
    // Stops emitting; live particles finish their lives unless _clear.
    void Stop(bool _clear = false);
    void Clear() { particles.clear(); }
    // Emits _count particles now (a burst from code), within the cap.
    void Emit(int _count);

    bool IsEmitting() const { return emitting; }
    // Emitting, or particles still alive.
    bool IsPlaying() const { return emitting || !particles.empty(); }
    size_t ParticleCount() const { return particles.size(); }
    std::span<const Particle> GetParticles() const { return particles; }

    // The size and colour of a particle at its age, as drawn.
    float SizeOf(const Particle& _particle) const;
    glm::vec4 ColorOf(const Particle& _particle) const;

private:
    struct Hits;
    float Random01();
    float Range(const glm::vec2& _range) { return _range.x + (_range.y - _range.x) * Random01(); }
    void EmitOne();
    void Move(Particle& _particle, float _dt, Hits& _hits);
    void Report(const Hits& _hits);

    std::vector<Particle> particles;
    uint64_t randomState = 0;
    float cycleTime = 0.f;
    float emissionCredit = 0.f;
    bool emitting = false;
    bool seeded = false;
};

} // namespace render

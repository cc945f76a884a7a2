/*
 * Simulates particles on the fixed step: bursts and rate emit new ones, then each particle ages,
 * moves and is dropped when its lifetime is over. Particles are placed in world space at birth, so
 * moving the object later does not drag them along. Random draws share one state that Play()
 * seeds, which makes a run with a fixed seed and the same settings repeatable. Hits are gathered
 * during the particle loop and reported after it, because a receiver may emit or clear and so
 * change the vector being walked.
 */
#include "platform/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <glm/gtc/constants.hpp>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/detail/Guarded.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/IParticleReceiver.h"

namespace render {

namespace {

// The seed of a stepped run whose RandomSeed is 0 ("any"): fixed, so the run repeats.
constexpr uint64_t SteppedSeed = 0x5EED5EEDull;
// How far a particle is set off a surface it hit, so the next step's cast starts outside.
constexpr float SurfaceOffset = 1e-3f;
// How far behind the particle each step's first cast starts (beyond Bullet's box margin).
constexpr float CastBacktrack = 0.05f;
// Surfaces passed within one step before the rest of the path is taken without casting.
constexpr int MaxCastsPerStep = 6;

// Advances the state by a fixed odd step and returns a scrambled copy, so a seed of zero works as
// well as another.
uint64_t SplitMix64(uint64_t& _state) {
    uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

void ParticleBurst::DescribeRecord(engine::RecordBuilder<ParticleBurst>& _record) {
    _record.Field("Time", &ParticleBurst::Time).Field("Count", &ParticleBurst::Count);
}

void ParticleSystem::DescribeType(engine::TypeBuilder<ParticleSystem>& _type) {
    _type.Field("PlayOnAwake", &ParticleSystem::PlayOnAwake)
        .Field("Looping", &ParticleSystem::Looping)
        .Field("Duration", &ParticleSystem::Duration)
        .Field("EmissionRate", &ParticleSystem::EmissionRate)
        .Field("Bursts", &ParticleSystem::Bursts)
        .Field("MaxParticles", &ParticleSystem::MaxParticles)
        .Field("RandomSeed", &ParticleSystem::RandomSeed)
        .Field("StartLifetime", &ParticleSystem::StartLifetime)
        .Field("StartSpeed", &ParticleSystem::StartSpeed)
        .Field("StartSize", &ParticleSystem::StartSize)
        .Field("StartColorMin", &ParticleSystem::StartColorMin)
        .Field("StartColorMax", &ParticleSystem::StartColorMax)
        .Field("ConeAngle", &ParticleSystem::ConeAngle)
        .Field("ShapeRadius", &ParticleSystem::ShapeRadius)
        .Field("Gravity", &ParticleSystem::Gravity)
        .Field("SizeOverLifetime", &ParticleSystem::SizeOverLifetime)
        .Field("ColorOverLifetimeStart", &ParticleSystem::ColorOverLifetimeStart)
        .Field("ColorOverLifetimeEnd", &ParticleSystem::ColorOverLifetimeEnd)
        .Field("Additive", &ParticleSystem::Additive)
        .Field("Collision", &ParticleSystem::Collision)
        .Field("Bounce", &ParticleSystem::Bounce)
        .Field("LifetimeLoss", &ParticleSystem::LifetimeLoss)
        .Field("CollidesWith", &ParticleSystem::CollidesWith)
        .Method("Play", &ParticleSystem::Play)
        .Method("Clear", &ParticleSystem::Clear);
}

// What one fixed step's particles met: each hit object once, in order of the first hit.
struct ParticleSystem::Hits {
    std::vector<engine::Ref<engine::SceneObject>> Objects;
    bool Triggered = false;

    // Ten particles landing on one floor in a step add it once, so its receivers are called once.
    void Add(engine::SceneObject* _object) {
        for (const auto& known : Objects)
            if (known.Get() == _object) return;
        Objects.emplace_back(_object);
    }
};

void ParticleSystem::Awake() {
    if (PlayOnAwake) Play();
}

// Restarts the cycle, the emission credit and the random sequence; particles already alive stay.
void ParticleSystem::Play() {
    uint64_t seed = uint32_t(RandomSeed);
    if (seed == 0) {
        const engine::Engine* engine = engine::Engine::TryCurrent();
        seed = engine && engine->GetClock().Mode() == engine::ClockMode::Stepped ? SteppedSeed : std::random_device{}();
    }
    randomState = seed;
    seeded = true;
    cycleTime = 0.f;
    emissionCredit = 0.f;
    emitting = true;
}

// Without _clear, live particles go on moving and ageing until they die, since FixedUpdate() runs
// its particle loop whether or not the system emits.
void ParticleSystem::Stop(bool _clear) {
    emitting = false;
    if (_clear) particles.clear();
}

void ParticleSystem::Emit(int _count) {
    if (!seeded) {
        // Play() is borrowed here for its seeding, but it also turns emission on; restoring the
        // flag keeps a lone Emit() from starting the system.
        const bool wasEmitting = emitting;
        Play();
        emitting = wasEmitting;
    }
    // The cap is tested before each particle: with a cap of 100 and 95 alive, Emit(10) adds 5. A
    // negative cap counts as 0, where a plain cast to size_t would make it huge.
    for (int i = 0; i < _count && particles.size() < size_t(std::max(MaxParticles, 0)); ++i) EmitOne();
}

float ParticleSystem::Random01() {
    // Keeps the top 24 bits, which a float holds exactly, so the result runs from 0 to
    // 16777215/16777216 and never reaches 1.
    return float(SplitMix64(randomState) >> 40) * (1.f / float(1 << 24));
}

// The order of the random draws is part of the result: adding or moving one changes every later
// particle of a seeded run.
void ParticleSystem::EmitOne() {
    const engine::Transform& transform = *GetTransform();
    // A direction within the cone around local +Y, uniform over the cap's area.
    const float cosMax = std::cos(glm::radians(std::clamp(ConeAngle, 0.f, 180.f)));
    // ConeAngle is measured from the axis to the edge: 60 degrees gives cosMax 0.5, and a draw of
    // 0.5 then gives cosTheta 0.75, about 41 degrees off the axis.
    const float cosTheta = 1.f - Random01() * (1.f - cosMax);
    const float sinTheta = std::sqrt(std::max(0.f, 1.f - cosTheta * cosTheta));
    const float phi = Random01() * glm::two_pi<float>();
    const glm::vec3 local(sinTheta * std::cos(phi), cosTheta, sinTheta * std::sin(phi));
    // The square root spreads births evenly over the disc: a draw of 0.25 gives half the radius,
    // which encloses a quarter of the area.
    const float r = ShapeRadius * std::sqrt(Random01());
    const float a = Random01() * glm::two_pi<float>();

    Particle& p = particles.emplace_back();
    p.Position = transform.TransformPoint(glm::vec3(r * std::cos(a), 0.f, r * std::sin(a)));
    // Normalizing makes the speed exactly the drawn one, whatever length the transformed direction
    // has.
    p.Velocity = glm::normalize(transform.TransformDirection(local)) * Range(StartSpeed);
    p.Lifetime = Range(StartLifetime);
    p.StartSize = Range(StartSize);
    // Each channel has its own draw, so red may land near the minimum while blue lands near the
    // maximum.
    for (int c = 0; c < 4; ++c) p.StartColor[c] = StartColorMin[c] + (StartColorMax[c] - StartColorMin[c]) * Random01();
}

float ParticleSystem::SizeOf(const Particle& _particle) const {
    const float t = std::clamp(_particle.NormalizedAge(), 0.f, 1.f);
    // For a StartSize of 2 and SizeOverLifetime (1, 0), a particle halfway through its life has
    // size 1.
    return _particle.StartSize * (SizeOverLifetime.x + (SizeOverLifetime.y - SizeOverLifetime.x) * t);
}

glm::vec4 ParticleSystem::ColorOf(const Particle& _particle) const {
    const float t = std::clamp(_particle.NormalizedAge(), 0.f, 1.f);
    return _particle.StartColor * (ColorOverLifetimeStart + (ColorOverLifetimeEnd - ColorOverLifetimeStart) * t);
}

// Emission comes before the particle loop, so new particles already age and move by one step here.
void ParticleSystem::FixedUpdate() {
    const float dt = float(engine::Engine::Current().GetClock().FixedDeltaTime());
    if (emitting) {
        const float previous = cycleTime;
        cycleTime += dt;
        const float cap = float(std::max(MaxParticles, 0));
        // The window includes its start and excludes its end: a burst at time 0 fires on the first
        // step after Play(), and one exactly on a step boundary waits for the next step instead of
        // firing in both.
        for (const ParticleBurst& burst : Bursts)
            if (burst.Time >= previous && burst.Time < cycleTime) Emit(burst.Count);
        // The fraction carries over between steps: a rate of 30 with a 0.02 s step earns 0.6 per
        // step, so the first four steps emit 0, 1, 0 and 1.
        emissionCredit += std::max(EmissionRate, 0.f) * dt;
        const int due = int(emissionCredit);
        emissionCredit -= float(due);
        Emit(due);
        // Credit does not pile up while the cap holds.
        if (float(particles.size()) >= cap) emissionCredit = 0.f;
        if (cycleTime >= Duration) {
            // The overshoot is kept so that cycles do not drift: 1.01 with a Duration of 1
            // continues at 0.01. A zero Duration ends emission after one step, looping or not, and
            // never reaches fmod.
            if (Looping && Duration > 0.f) cycleTime = std::fmod(cycleTime, Duration);
            else emitting = false;
        }
    }

    Hits hits;
    for (size_t i = 0; i < particles.size();) {
        Particle& p = particles[i];
        p.Age += dt;
        // A particle that expires by age alone is not moved and hits nothing. Move() may add age
        // on a hit, hence the second lifetime test after it.
        if (p.Age < p.Lifetime) Move(p, dt, hits);
        if (p.Age >= p.Lifetime) {
            // The last particle fills the gap, so i stays put to process it next; particle order
            // is not preserved.
            particles[i] = particles.back();
            particles.pop_back();
        } else {
            ++i;
        }
    }
    if (!hits.Objects.empty() || hits.Triggered) Report(hits);
}

void ParticleSystem::Move(Particle& _particle, float _dt, Hits& _hits) {
    _particle.Velocity += Gravity * _dt;
    glm::vec3 step = _particle.Velocity * _dt;
    if (!Collision) {
        _particle.Position += step;
        return;
    }
    physics::PhysicsWorld& world = physics::PhysicsWorld::Current();
    float remaining = glm::length(step);
    // Avoids dividing by zero for a particle at rest; written as a negation, it also catches NaN.
    if (!(remaining > 0.f)) return;
    const glm::vec3 direction = step / remaining;
    glm::vec3 position = _particle.Position;
    // Each cast starts a little behind the particle: a step that ended within the collision
    // margin of a surface would otherwise start "inside" it and never see it.
    float back = CastBacktrack;
    for (int cast = 0; cast < MaxCastsPerStep; ++cast) {
        // The ray is longer by the distance it starts behind, so it still ends where the step
        // ends: 0.2 remaining with 0.05 behind casts 0.25.
        const auto hit = world.Raycast(position - direction * back, direction, remaining + back,
                                       uint32_t(CollidesWith), true);
        if (!hit) break;
        const float ahead = hit->Distance - back;
        if (ahead < -SurfaceOffset * 0.5f || hit->Collider->IsTrigger) {
            // A surface already behind the particle is passed over; a trigger is entered and
            // passed through. Either way the cast goes on from just beyond it.
            if (ahead >= -SurfaceOffset * 0.5f) _hits.Triggered = true;
            const glm::vec3 beyond = hit->Point + direction * SurfaceOffset;
            // Keeps the end of the step fixed: when the surface lay behind, the dot product is
            // negative and remaining grows by as much as position moved back.
            remaining -= glm::dot(beyond - position, direction);
            position = beyond;
            // Backing up again would put the next start before the surface just passed and find it
            // once more.
            back = 0.f;
            if (remaining <= 0.f) break;
            continue;
        }
        _hits.Add(hit->SceneObject);
        // The rest of the step is dropped: the particle waits at the surface and leaves with its
        // new velocity on the next step.
        _particle.Position = hit->Point + hit->Normal * SurfaceOffset;
        // Bounce scales the whole velocity, along the surface too: (3, -4, 0) on a floor with 0.5
        // becomes (1.5, 2, 0).
        _particle.Velocity = glm::reflect(_particle.Velocity, hit->Normal) * std::max(Bounce, 0.f);
        // The loss is a share of the full lifetime, not of what is left: 0.25 of 4 seconds adds 1
        // second per hit.
        _particle.Age += std::clamp(LifetimeLoss, 0.f, 1.f) * _particle.Lifetime;
        return;
    }
    // Reached when nothing more was hit or the casts ran out; position may already lie just past
    // the end, and the clamp keeps it from being pulled back.
    _particle.Position = position + direction * std::max(remaining, 0.f);
}

// A callback may destroy either object or disable another receiver, so the references are tested
// again before each call.
void ParticleSystem::Report(const Hits& _hits) {
    const engine::Ref<engine::SceneObject> self(GetSceneObject());
    const auto deliver = [&self](engine::SceneObject* _to, const auto& _call) {
        // Receivers are collected before the first call, so callbacks that add or remove
        // components do not disturb the loop.
        std::vector<engine::Ref<engine::Behaviour>> receivers;
        for (engine::Behaviour* behaviour : _to->GetComponents<engine::Behaviour>())
            if (dynamic_cast<IParticleReceiver*>(behaviour)) receivers.emplace_back(behaviour);
        for (const auto& receiver : receivers) {
            if (!self || !receiver || !receiver->IsActiveAndEnabled()) continue;
            _call(*receiver, *dynamic_cast<IParticleReceiver*>(receiver.Get()));
        }
    };
    for (const auto& other : _hits.Objects) {
        if (!self || !other) continue;
        engine::SceneObject& hit = *other;
        deliver(self.Get(), [&](engine::Behaviour& _b, IParticleReceiver& _r) {
            engine::detail::Guarded(_b, "OnParticleCollision", [&] { _r.OnParticleCollision(hit); });
        });
        if (!self || !other) continue;
        deliver(other.Get(), [&](engine::Behaviour& _b, IParticleReceiver& _r) {
            engine::detail::Guarded(_b, "OnParticleCollision", [&] { _r.OnParticleCollision(*self); });
        });
    }
    // Triggers are reported to this object's receivers only, once per step however many were
    // crossed.
    if (_hits.Triggered && self)
        deliver(self.Get(), [](engine::Behaviour& _b, IParticleReceiver& _r) {
            engine::detail::Guarded(_b, "OnParticleTrigger", [&] { _r.OnParticleTrigger(); });
        });
}

} // namespace render

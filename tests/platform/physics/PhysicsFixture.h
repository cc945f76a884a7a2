/*
 * Turns contact calls into short strings and drives engine frames until a wanted number of fixed
 * steps has run. Calls reach a recorder during those frames, and a test reads them afterwards with
 * Take. Waiting is counted in steps because a frame is shorter than a step, so some frames run
 * none and a frame count would not say how many rounds of contact calls took place.
 */
#pragma once
// A stepped engine (1/60 s frames, 0.02 s fixed step) that counts fixed steps, and a
// behaviour that records the contact calls its object receives.
#include <functional>
#include <string>
#include <vector>

#include "support/EngineFixture.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/ICollisionReceiver.h"
#include "platform/physics/ITriggerReceiver.h"
#include "platform/physics/PhysicsWorld.h"

namespace tessel_test {

class ContactRecorder : public engine::Behaviour, public physics::ICollisionReceiver, public physics::ITriggerReceiver {
public:
    std::vector<std::string> Events;          // "CollisionEnter:Other"
    // Holds one copy for each collision call and keeps growing; trigger calls leave it alone.
    std::vector<physics::Collision> Collisions;
    // Optional hook, run inside the contact call itself, so it can change the scene in the middle
    // of a step. What it throws passes on to whoever made the call.
    std::function<void(const std::string&)> OnEvent;

    void OnCollisionEnter(const physics::Collision& _c) override { Note("CollisionEnter", _c); }
    void OnCollisionStay(const physics::Collision& _c) override { Note("CollisionStay", _c); }
    void OnCollisionExit(const physics::Collision& _c) override { Note("CollisionExit", _c); }
    void OnTriggerEnter(physics::Collider& _other) override { Note("TriggerEnter", _other); }
    void OnTriggerStay(physics::Collider& _other) override { Note("TriggerStay", _other); }
    void OnTriggerExit(physics::Collider& _other) override { Note("TriggerExit", _other); }

    // Hands over the log and leaves an empty one behind in a single step.
    std::vector<std::string> Take() { return std::exchange(Events, {}); }

private:
    // Copies the collision so that a test can inspect it after the step, then lets the collider
    // overload build the string.
    void Note(const std::string& _what, const physics::Collision& _c) {
        Collisions.push_back(_c);
        Note(_what, *_c.Other);
    }
    void Note(const std::string& _what, physics::Collider& _other) {
        const std::string event = _what + ":" + _other.GetSceneObject()->GetName();
        Events.push_back(event);
        // This must stay the last statement: the hook may destroy the object this recorder sits
        // on, so no member may be used after it returns.
        if (OnEvent) OnEvent(event);
    }
};

class PhysicsTest : public EngineTest {
protected:
    int fixedSteps = 0;

    PhysicsTest() {
        engine.AddSystem(engine::FramePhase::Physics, 1000, [this] { ++fixedSteps; });
        engine.Step();  // the first frame has no delta
    }

    // Frames until _count more fixed steps (with their contact calls) have run.
    void StepFixed(int _count = 1) {
        // A frame adds 0.0167 s against a step of 0.02 s, so it runs one step at most and the loop
        // stops exactly on the target.
        const int target = fixedSteps + _count;
        while (fixedSteps < target) engine.Step();
    }

    // The position is in world space even under a scaled parent. The collider keeps its default
    // size, one unit along each axis before scaling.
    static engine::SceneObject* Box(const char* _name, const glm::vec3& _position, engine::Transform* _parent = nullptr) {
        engine::SceneObject* object = engine::SceneObject::Create(_name, _parent);
        object->GetTransform()->SetPosition(_position);
        object->AddComponent<physics::BoxCollider>();
        return object;
    }
};

} // namespace tessel_test

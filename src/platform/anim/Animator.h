#pragma once
// anim::Animator: plays the clips of a model on its object's hierarchy. Channels name their
// targets by path below this object (AnimationClip.h); targets are resolved at the first use
// and again after they were destroyed.
//
// Layers: layer 0 always exists; Play/CrossFade on a higher layer add it. Layers apply in
// order, each overriding the properties it animates. A layer with its IK pass on raises
// OnAnimatorIK(layer) on every IAnimatorIKReceiver component of this object (scripts among
// them) after its pose is applied; goals set there (SetIKPosition, SetLookAtPosition) are
// solved at once and cleared, so a script sets them in every pass it wants them.
//
// Time: the engine clock's scaled delta times Speed, in the Animation phase (after Update,
// before LateUpdate). A looping state wraps; a state played once holds its last pose, stops
// playing and raises ClipEnded(name) once. Normalized time is time / duration: for a loop its
// whole part counts the completed cycles. CrossFade blends from the layer's current pose to
// the new clip over a duration (seconds); Stop ends every state and leaves the pose as is.
//
// IK bones are found by object name below this object ("LeftHand" … template fields); a
// hand or foot goal bends the bone's parent and grandparent (two-bone IK), the look-at goal
// turns the head bone. Ownership: clips are shared; the animator holds no scene objects
// (targets by engine::Ref). Main thread.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/anim/AnimationClip.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Event.h"
#include "platform/engine/Ref.h"

namespace engine {
class Transform;
}

namespace anim {

enum class WrapMode : uint8_t { Loop, Once };
enum class AvatarIKGoal : int { LeftFoot = 0, RightFoot = 1, LeftHand = 2, RightHand = 3 };

class Animator : public engine::Behaviour {
    TESSEL_COMPONENT(Animator)
public:
    // Template fields.
    std::string Clip;               // "Clip": played on start (or when clips arrive later) when set
    bool Loop = true;               // "Loop": how that clip wraps
    float Speed = 1.f;              // "Speed": multiplies the clock for every layer
    bool IKPass = false;            // "IKPass": layer 0's IK pass
    std::string LeftHand, RightHand, LeftFoot, RightFoot, Head;  // IK bones by object name
    bool LookAtCamera = false;      // "LookAtCamera": the IK pass turns Head to the main camera
                                    // unless a receiver set a look-at goal

    void SetClips(std::vector<std::shared_ptr<const AnimationClip>> _clips);
    const std::vector<std::shared_ptr<const AnimationClip>>& GetClips() const { return clips; }
    const AnimationClip* FindClip(std::string_view _name) const;

    // False (nothing changes) when no clip has that name.
    bool Play(std::string_view _clip, WrapMode _wrap = WrapMode::Loop, int _layer = 0);
    bool CrossFade(std::string_view _clip, float _duration, WrapMode _wrap = WrapMode::Loop, int _layer = 0);
    void Stop();
    bool IsPlaying(int _layer = 0) const;
    // The name of the layer's current clip; empty when nothing was played.
    std::string CurrentClip(int _layer = 0) const;
    float GetNormalizedTime(int _layer = 0) const;
    void SetNormalizedTime(float _time, int _layer = 0);

    void SetLayerIKPass(int _layer, bool _on);
    void SetIKPosition(AvatarIKGoal _goal, const glm::vec3& _position);
    void SetIKPositionWeight(AvatarIKGoal _goal, float _weight);
    void SetLookAtPosition(const glm::vec3& _position);
    void SetLookAtWeight(float _weight);

    // Raised once when a state played once reaches its end (the clip's name).
    engine::Event<const std::string&> ClipEnded;

    // Advances every layer by _deltaTime (scaled by Speed) and applies the pose; the
    // Animation phase calls it each frame, tests may call it directly.
    void Evaluate(float _deltaTime);

    void Start() override;
    void OnEnable() override;

private:
    struct State {
        const AnimationClip* Clip = nullptr;
        std::shared_ptr<const AnimationClip> Holder;
        WrapMode Wrap = WrapMode::Loop;
        float Time = 0.f;
        bool Playing = false;
        bool EndRaised = false;
    };
    struct Layer {
        State Current;
        State Previous;           // fading out while FadeTime < FadeDuration
        float FadeDuration = 0.f;
        float FadeTime = 0.f;
        bool IKPass = false;
    };
    struct Goal {
        glm::vec3 Position{0.f};
        float Weight = 0.f;
    };

    Layer& LayerAt(int _layer);
    const Layer* FindLayer(int _layer) const;
    void Advance(State& _state, float _delta, std::vector<std::string>& _ended);
    void ApplyLayer(Layer& _layer);
    void RunIKPass(int _layer);
    void PlayDefaultClip();
    engine::Transform* Target(const std::string& _path);
    engine::Transform* Bone(const std::string& _name);

    std::vector<std::shared_ptr<const AnimationClip>> clips;
    std::vector<Layer> layers;
    std::unordered_map<std::string, engine::Ref<engine::Transform>> targets;
    std::array<Goal, 4> goals{};
    Goal lookAt;
    bool started = false;
};

} // namespace anim

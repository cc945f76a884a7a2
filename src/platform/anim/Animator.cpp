/*
 * Drives an object's hierarchy from clips. Evaluate moves the layers' clocks, samples the current
 * clip and one that is fading out into poses keyed by target path and property, writes the blend
 * to transforms or blend shapes, and then runs the IK pass on top of that pose. Play and CrossFade
 * only set up state, so nothing moves until the next Evaluate. Names of ended clips are collected
 * on the way and announced after the last layer.
 */
#include "platform/anim/Animator.h"

#include <algorithm>
#include <map>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "platform/anim/IAnimatorIKReceiver.h"
#include "platform/anim/TwoBoneIK.h"
#include "platform/anim/detail/AnimatorSystem.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/SkinnedMeshRenderer.h"

namespace anim {
namespace {

// One property's value, blended across states.
struct Pose {
    // Room for a rotation, the widest property kept here. Sample writes Width floats, so a channel
    // that is not for weights may have at most 4.
    std::array<float, 4> Value{};
    std::vector<float> Weights;
};

glm::quat QuatOf(const float* _p) { return glm::quat(_p[3], _p[0], _p[1], _p[2]); }

// Depth first, the root included: of several objects with one name, the first in child order wins.
engine::Transform* FindByName(engine::Transform& _root, const std::string& _name) {
    if (_root.GetSceneObject()->GetName() == _name) return &_root;
    for (engine::Transform* child : _root.Children())
        if (engine::Transform* found = FindByName(*child, _name)) return found;
    return nullptr;
}

} // namespace

void Animator::DescribeType(engine::TypeBuilder<Animator>& _type) {
    _type.Base<engine::Behaviour>();
    _type.Field("Clip", &Animator::Clip)
        .Field("Loop", &Animator::Loop)
        .Field("Speed", &Animator::Speed)
        .Field("IKPass", &Animator::IKPass)
        .Field("LeftHand", &Animator::LeftHand)
        .Field("RightHand", &Animator::RightHand)
        .Field("LeftFoot", &Animator::LeftFoot)
        .Field("RightFoot", &Animator::RightFoot)
        .Field("Head", &Animator::Head)
        .Field("LookAtCamera", &Animator::LookAtCamera);
}

void Animator::OnEnable() { engine::Engine::Current().GetSubsystem<detail::AnimatorSystem>(); }

void Animator::Start() {
    started = true;
    PlayDefaultClip();
}

// Clips may arrive after Start (a model loaded from a package): the default clip plays then.
void Animator::PlayDefaultClip() {
    // Existing layers block the default clip, so a Play made before Start is not replaced by it.
    if (Clip.empty() || !layers.empty() || clips.empty()) return;
    if (!Play(Clip, Loop ? WrapMode::Loop : WrapMode::Once))
        engine::Log::Warning("anim: no clip '" + Clip + "' on '" + GetSceneObject()->GetName() + "'");
}

// The layers go because their states belong to the old clips, and their IK flags and fades go with
// them. Before Start nothing plays here; Start then picks the default clip from the new list.
void Animator::SetClips(std::vector<std::shared_ptr<const AnimationClip>> _clips) {
    clips = std::move(_clips);
    layers.clear();
    targets.clear();
    if (started) PlayDefaultClip();
}

const AnimationClip* Animator::FindClip(std::string_view _name) const {
    for (const auto& clip : clips)
        if (clip && clip->Name == _name) return clip.get();
    return nullptr;
}

// Creates what is missing: index 2 on an empty list adds layers 0, 1 and 2, and a negative index
// means layer 0. Growing the vector can move its elements, so a Layer reference must not be kept
// across this call.
Animator::Layer& Animator::LayerAt(int _layer) {
    const size_t index = size_t(std::max(_layer, 0));
    if (layers.size() <= index) layers.resize(index + 1);
    return layers[index];
}

const Animator::Layer* Animator::FindLayer(int _layer) const {
    return _layer >= 0 && size_t(_layer) < layers.size() ? &layers[size_t(_layer)] : nullptr;
}

bool Animator::Play(std::string_view _clip, WrapMode _wrap, int _layer) {
    return CrossFade(_clip, 0.f, _wrap, _layer);
}

bool Animator::CrossFade(std::string_view _clip, float _duration, WrapMode _wrap, int _layer) {
    std::shared_ptr<const AnimationClip> holder;
    for (const auto& clip : clips)
        if (clip && clip->Name == _clip) holder = clip;
    if (!holder) return false;
    Layer& layer = LayerAt(_layer);
    if (_layer == 0) layer.IKPass = layer.IKPass || IKPass;
    // Only one state can fade out. A CrossFade during a fade drops the older state and fades from
    // the clip that was coming in. With no duration or nothing played before, Previous stays empty
    // and the new clip applies in full at once.
    layer.Previous = _duration > 0.f && layer.Current.Clip ? layer.Current : State{};
    layer.FadeDuration = layer.Previous.Clip ? _duration : 0.f;
    layer.FadeTime = 0.f;
    layer.Current = State{holder.get(), holder, _wrap, 0.f, true, false};
    return true;
}

// The current state keeps its clip and time, so CurrentClip still names it. No ClipEnded follows,
// because Advance skips states that are not playing.
void Animator::Stop() {
    for (Layer& layer : layers) {
        layer.Current.Playing = false;
        layer.Previous = State{};
        layer.FadeDuration = 0.f;
    }
}

bool Animator::IsPlaying(int _layer) const {
    const Layer* layer = FindLayer(_layer);
    return layer && layer->Current.Playing;
}

std::string Animator::CurrentClip(int _layer) const {
    const Layer* layer = FindLayer(_layer);
    return layer && layer->Current.Clip ? layer->Current.Clip->Name : std::string();
}

// Time is not wrapped for loops, so 3 seconds into a looping 2 second clip gives 1.5.
float Animator::GetNormalizedTime(int _layer) const {
    const Layer* layer = FindLayer(_layer);
    if (!layer || !layer->Current.Clip || layer->Current.Clip->Duration <= 0.f) return 0.f;
    return layer->Current.Time / layer->Current.Clip->Duration;
}

// On a 2 second clip 0.25 means 0.5 seconds. Clearing EndRaised lets ClipEnded be raised again,
// and a finished Once state resumes if moved to before its end. A stopped loop moves but stays
// stopped.
void Animator::SetNormalizedTime(float _time, int _layer) {
    Layer& layer = LayerAt(_layer);
    if (!layer.Current.Clip) return;
    layer.Current.Time = std::max(_time, 0.f) * layer.Current.Clip->Duration;
    layer.Current.EndRaised = false;
    if (layer.Current.Wrap == WrapMode::Once && _time < 1.f) layer.Current.Playing = true;
}

void Animator::SetLayerIKPass(int _layer, bool _on) { LayerAt(_layer).IKPass = _on; }

void Animator::SetIKPosition(AvatarIKGoal _goal, const glm::vec3& _position) {
    goals[size_t(std::clamp(int(_goal), 0, 3))].Position = _position;
}
void Animator::SetIKPositionWeight(AvatarIKGoal _goal, float _weight) {
    goals[size_t(std::clamp(int(_goal), 0, 3))].Weight = std::clamp(_weight, 0.f, 1.f);
}
void Animator::SetLookAtPosition(const glm::vec3& _position) { lookAt.Position = _position; }
void Animator::SetLookAtWeight(float _weight) { lookAt.Weight = std::clamp(_weight, 0.f, 1.f); }

void Animator::Advance(State& _state, float _delta, std::vector<std::string>& _ended) {
    if (!_state.Clip || !_state.Playing) return;
    _state.Time += _delta;
    const float duration = _state.Clip->Duration;
    // Clamping to the duration holds the last pose. Looping states run on past it, and ApplyLayer
    // wraps their time when sampling.
    if (_state.Wrap == WrapMode::Once && _state.Time >= duration) {
        _state.Time = duration;
        _state.Playing = false;
        if (!std::exchange(_state.EndRaised, true)) _ended.push_back(_state.Clip->Name);
    }
}

engine::Transform* Animator::Target(const std::string& _path) {
    auto it = targets.find(_path);
    // A path that was not found is stored as an empty reference, so it is looked up again at each
    // use and an object added later is picked up.
    if (it != targets.end() && it->second) return it->second.Get();
    engine::Transform* found = _path.empty() ? GetTransform() : GetTransform()->Find(_path);
    targets[_path] = found;
    return found;
}

engine::Transform* Animator::Bone(const std::string& _name) {
    return _name.empty() ? nullptr : FindByName(*GetTransform(), _name);
}

void Animator::ApplyLayer(Layer& _layer) {
    // Samples one state into the pose of each animated property of each target.
    using Key = std::pair<std::string, ChannelPath>;
    // Keyed by path and property, so that the same property can be matched between the two clips
    // even when their channels are ordered differently.
    std::map<Key, Pose> current, previous;
    auto sample = [&](const State& _state, std::map<Key, Pose>& _out) {
        if (!_state.Clip) return;
        const float duration = _state.Clip->Duration;
        float time = _state.Time;
        if (_state.Wrap == WrapMode::Loop && duration > 0.f) time = std::fmod(time, duration);
        for (const AnimationChannel& channel : _state.Clip->Channels) {
            Pose& pose = _out[{channel.Target, channel.Path}];
            if (channel.Path == ChannelPath::Weights) {
                pose.Weights.assign(size_t(std::max(channel.Width, 0)), 0.f);
                channel.Sample(time, pose.Weights.data());
            } else {
                channel.Sample(time, pose.Value.data());
            }
        }
    };
    sample(_layer.Current, current);
    // FadeTime 0.1 of 0.4 seconds gives 0.25, a quarter of the new clip. Without a fade this is 1
    // and the previous state is not sampled.
    const float fade = _layer.FadeDuration > 0.f ? std::clamp(_layer.FadeTime / _layer.FadeDuration, 0.f, 1.f) : 1.f;
    if (fade < 1.f) sample(_layer.Previous, previous);

    // A null side stands for the value the target has now, which is how a property animated by
    // only one of the two clips still gets blended.
    auto apply = [&](const Key& _key, const Pose* _from, const Pose* _to, float _t) {
        engine::Transform* target = Target(_key.first);
        if (!target) return;
        switch (_key.second) {
        case ChannelPath::Translation: {
            const glm::vec3 a = _from ? glm::vec3(_from->Value[0], _from->Value[1], _from->Value[2]) : target->GetLocalPosition();
            const glm::vec3 b = _to ? glm::vec3(_to->Value[0], _to->Value[1], _to->Value[2]) : target->GetLocalPosition();
            target->SetLocalPosition(glm::mix(a, b, _t));
            break;
        }
        case ChannelPath::Scale: {
            const glm::vec3 a = _from ? glm::vec3(_from->Value[0], _from->Value[1], _from->Value[2]) : target->GetLocalScale();
            const glm::vec3 b = _to ? glm::vec3(_to->Value[0], _to->Value[1], _to->Value[2]) : target->GetLocalScale();
            target->SetLocalScale(glm::mix(a, b, _t));
            break;
        }
        case ChannelPath::Rotation: {
            const glm::quat a = _from ? QuatOf(_from->Value.data()) : target->GetLocalRotation();
            const glm::quat b = _to ? QuatOf(_to->Value.data()) : target->GetLocalRotation();
            target->SetLocalRotation(glm::normalize(glm::slerp(a, b, _t)));
            break;
        }
        case ChannelPath::Weights: {
            auto* renderer = target->GetSceneObject()->GetComponent<render::SkinnedMeshRenderer>();
            if (!renderer) break;
            const size_t n = std::max(_from ? _from->Weights.size() : 0, _to ? _to->Weights.size() : 0);
            std::vector<float> weights(n, 0.f);
            for (size_t i = 0; i < n; ++i) {
                const float a = _from && i < _from->Weights.size() ? _from->Weights[i]
                                : i < renderer->BlendShapeWeights.size() ? renderer->BlendShapeWeights[i] : 0.f;
                // A weight the new pose lacks stays at its starting value. Otherwise 0.2 towards 1
                // at _t = 0.25 gives 0.4.
                const float b = _to && i < _to->Weights.size() ? _to->Weights[i] : a;
                weights[i] = a + (b - a) * _t;
            }
            renderer->BlendShapeWeights = std::move(weights);
            break;
        }
        }
    };
    if (fade >= 1.f) {
        for (const auto& [key, pose] : current) apply(key, nullptr, &pose, 1.f);
        return;
    }
    for (const auto& [key, pose] : current) {
        auto other = previous.find(key);
        apply(key, other == previous.end() ? nullptr : &other->second, &pose, fade);
    }
    // Properties that only the old clip animates lose influence as the fade goes on: at fade 0.25
    // they still pull with 0.75.
    for (const auto& [key, pose] : previous)
        if (!current.count(key)) apply(key, nullptr, &pose, 1.f - fade);
}

void Animator::RunIKPass(int _layer) {
    // Receivers run first because the goals they set are solved and cleared further down in this
    // same call.
    for (IAnimatorIKReceiver* receiver : GetSceneObject()->GetComponents<IAnimatorIKReceiver>())
        receiver->OnAnimatorIK(_layer);
    // In the order of AvatarIKGoal's values, since goals is indexed by them.
    const std::string* names[] = {&LeftFoot, &RightFoot, &LeftHand, &RightHand};
    for (size_t i = 0; i < goals.size(); ++i) {
        Goal& goal = goals[i];
        if (goal.Weight <= 0.f) continue;
        engine::Transform* end = Bone(*names[i]);
        engine::Transform* middle = end ? end->GetParent() : nullptr;
        engine::Transform* upper = middle ? middle->GetParent() : nullptr;
        if (upper) SolveTwoBoneIK(*upper, *middle, *end, goal.Position, goal.Weight);
        // Cleared even when the bones were not found, so a goal does not carry over into the next
        // layer's pass or the next frame. The position stays but has no effect without a weight.
        goal.Weight = 0.f;
    }
    // A weight above zero here means a receiver set its own look-at goal, which takes precedence
    // over the camera.
    if (LookAtCamera && lookAt.Weight <= 0.f)
        if (render::Camera* camera = render::Camera::GetMain()) {
            lookAt.Position = camera->GetTransform()->GetPosition();
            lookAt.Weight = 1.f;
        }
    if (lookAt.Weight > 0.f) {
        if (engine::Transform* head = Bone(Head)) LookAt(*head, lookAt.Position, lookAt.Weight);
        lookAt.Weight = 0.f;
    }
}

void Animator::Evaluate(float _deltaTime) {
    // The IK pass runs per layer, so an object with no clip played needs layer 0 for its receivers
    // and goals to be served.
    if (layers.empty() && IKPass) LayerAt(0).IKPass = true;
    const float delta = _deltaTime * Speed;
    std::vector<std::string> ended;
    // The size is read again each turn because an IK receiver may call Play and add a layer. For
    // the same reason the layer reference is not used after RunIKPass.
    for (size_t i = 0; i < layers.size(); ++i) {
        Layer& layer = layers[i];
        Advance(layer.Current, delta, ended);
        if (layer.FadeDuration > 0.f) {
            std::vector<std::string> ignored;  // a state fading out ends silently
            Advance(layer.Previous, delta, ignored);
            // Fades follow Speed as well: at Speed 2 a fade of 0.4 seconds takes 0.2. The absolute
            // value keeps them moving forward when Speed is negative.
            layer.FadeTime += std::abs(delta);
            if (layer.FadeTime >= layer.FadeDuration) {
                layer.Previous = State{};
                layer.FadeDuration = 0.f;
            }
        }
        ApplyLayer(layer);
        if (layer.IKPass || (i == 0 && IKPass)) RunIKPass(int(i));
    }
    // Raised after the loop, so a handler can start another clip or replace the clips without
    // changing the layers while they are being walked.
    for (const std::string& name : ended) ClipEnded(name);
}

} // namespace anim

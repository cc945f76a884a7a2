#pragma once
// anim::AnimationClip: keyframed channels of one animation, each driving one property of one
// object below the animated root: translation, rotation, scale or morph-target weights.
//
// A channel's target is an object path relative to the root that plays the clip ("" is the
// root itself, "Body/Neck" a descendant). Values are flat floats, Width per key (3 for
// translation and scale, 4 for rotation as x, y, z, w, the morph-target count for weights);
// cubic-spline channels hold three entries per key: in-tangent, value, out-tangent.
// Sampling before the first key gives the first value, after the last key the last value.
// Rotations are normalised after interpolation (linear: shortest-path slerp).
//
// Clips are immutable once built and shared (std::shared_ptr<const AnimationClip>) by the
// animators that play them; any thread may sample them.
#include <cstdint>
#include <string>
#include <vector>

namespace anim {

enum class ChannelPath : uint8_t { Translation, Rotation, Scale, Weights };
enum class Interpolation : uint8_t { Step, Linear, CubicSpline };

struct AnimationChannel {
    std::string Target;
    ChannelPath Path = ChannelPath::Translation;
    Interpolation Mode = Interpolation::Linear;
    std::vector<float> Times;   // seconds, ascending
    std::vector<float> Values;  // Width (x3 for cubic spline) per key
    int Width = 3;

    // Writes Width floats for time _time into _out. Empty when the channel has no keys.
    void Sample(float _time, float* _out) const;
    // Empty when usable, else the broken rule ("4 values for 3 keys").
    std::string Validate() const;
};

struct AnimationClip {
    std::string Name;
    float Duration = 0.f;  // the last key time of all channels
    std::vector<AnimationChannel> Channels;

    // Sets Duration from the channels' keys.
    void ComputeDuration();
};

} // namespace anim

/*
 * Evaluates keyframed channels at a given time and checks that their data has the shape this
 * needs. Sample finds the keys around the time and copies, blends or splines their flat floats
 * into the caller's buffer. It does not check sizes itself, so it relies on the layout and key
 * order that Validate tests. ComputeDuration also relies on ascending keys, since it reads just
 * the last time of each channel.
 */
#include "platform/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

namespace anim {
namespace {

// The glm constructor takes w first, while the keys store x, y, z, w.
glm::quat QuatAt(const float* _p) { return glm::quat(_p[3], _p[0], _p[1], _p[2]); }

void WriteQuat(const glm::quat& _q, float* _out) {
    const glm::quat n = glm::normalize(_q);
    _out[0] = n.x;
    _out[1] = n.y;
    _out[2] = n.z;
    _out[3] = n.w;
}

} // namespace

void AnimationChannel::Sample(float _time, float* _out) const {
    if (Times.empty() || Width <= 0) return;
    const size_t width = size_t(Width);
    const bool cubic = Mode == Interpolation::CubicSpline;
    const size_t stride = cubic ? width * 3 : width;
    const size_t valueOffset = cubic ? width : 0;
    // With width 3 a cubic key takes 9 floats, so the value of key 2 starts at 2 * 9 + 3 = 21,
    // just past its in-tangent.
    auto valueOf = [&](size_t _key) { return Values.data() + _key * stride + valueOffset; };

    const size_t last = Times.size() - 1;
    size_t key = 0;
    float s = 0.f;
    if (_time <= Times.front()) {
        key = 0;
    } else if (_time >= Times.back()) {
        key = last;
    } else {
        // upper_bound lands on the first later key, so the one before it starts the span: with
        // keys at 0, 1 and 3, time 1.5 gives key 1 and s = 0.25.
        key = size_t(std::upper_bound(Times.begin(), Times.end(), _time) - Times.begin()) - 1;
        const float span = Times[key + 1] - Times[key];
        s = span > 0.f ? (_time - Times[key]) / span : 0.f;
    }
    // The last key has no successor, so it must leave here before key + 1 is read.
    if (key == last || Mode == Interpolation::Step || s <= 0.f) {
        std::copy_n(valueOf(key), width, _out);
        if (Path == ChannelPath::Rotation) WriteQuat(QuatAt(_out), _out);
        return;
    }
    const float* v0 = valueOf(key);
    const float* v1 = valueOf(key + 1);
    if (Mode == Interpolation::Linear) {
        if (Path == ChannelPath::Rotation) return WriteQuat(glm::slerp(QuatAt(v0), QuatAt(v1), s), _out);
        for (size_t c = 0; c < width; ++c) _out[c] = v0[c] + (v1[c] - v0[c]) * s;
        return;
    }
    // Hermite: the out-tangent of key k and the in-tangent of key k + 1, scaled by the span.
    const float span = Times[key + 1] - Times[key];
    const float* b0 = v0 + width;  // out-tangent of key
    const float* a1 = v1 - width;  // in-tangent of key + 1
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    for (size_t c = 0; c < width; ++c) _out[c] = h00 * v0[c] + h10 * span * b0[c] + h01 * v1[c] + h11 * span * a1[c];
    // Splining the four components separately does not keep unit length.
    if (Path == ChannelPath::Rotation) WriteQuat(QuatAt(_out), _out);
}

std::string AnimationChannel::Validate() const {
    if (Width <= 0) return "a channel of '" + Target + "' has no values per key";
    if ((Path == ChannelPath::Rotation && Width != 4) ||
        ((Path == ChannelPath::Translation || Path == ChannelPath::Scale) && Width != 3))
        return "a channel of '" + Target + "' has " + std::to_string(Width) + " values per key";
    const size_t perKey = size_t(Width) * (Mode == Interpolation::CubicSpline ? 3 : 1);
    if (Values.size() != Times.size() * perKey)
        return "a channel of '" + Target + "' has " + std::to_string(Values.size()) + " values for " +
               std::to_string(Times.size()) + " keys";
    // Negated so that a NaN among the compared times fails too; equal neighbours pass.
    for (size_t i = 1; i < Times.size(); ++i)
        if (!(Times[i] >= Times[i - 1])) return "a channel of '" + Target + "' has key times out of order";
    return {};
}

void AnimationClip::ComputeDuration() {
    Duration = 0.f;
    for (const AnimationChannel& channel : Channels)
        if (!channel.Times.empty()) Duration = std::max(Duration, channel.Times.back());
}

} // namespace anim

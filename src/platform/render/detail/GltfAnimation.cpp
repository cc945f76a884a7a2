/*
 * Turns the skins and animations of a parsed glTF model into runtime types, mirrored across X. The
 * two readers are independent, but both resolve accessor data to floats, check the indices they
 * follow and throw LoadError at the first inconsistency, so no partial result is returned.
 * Animation channels find their target by a path string built from node names, while skins keep
 * plain node indices.
 */
#include "platform/render/detail/GltfAnimation.h"

namespace render::detail {
namespace {

// Negates X and is its own inverse, so Mirror * m * Mirror carries a matrix over to the mirrored
// space without changing its handedness.
const glm::mat4 Mirror = glm::mat4(glm::vec4(-1, 0, 0, 0), glm::vec4(0, 1, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(0, 0, 0, 1));

// Paths from the model's root object, by walking the parents.
std::vector<std::string> NodePaths(const std::vector<GltfNode>& _nodes) {
    // -1 marks a root. If two nodes list the same child, the later one becomes its parent.
    std::vector<int> parent(_nodes.size(), -1);
    for (size_t i = 0; i < _nodes.size(); ++i)
        for (int child : _nodes[i].Children)
            if (child >= 0 && size_t(child) < _nodes.size()) parent[size_t(child)] = int(i);
    std::vector<std::string> paths(_nodes.size());
    for (size_t i = 0; i < _nodes.size(); ++i) {
        std::string path = _nodes[i].Name;
        int up = parent[i];
        // The depth limit ends the walk even if the child links form a cycle; a proper chain has
        // fewer ancestors than there are nodes.
        for (size_t depth = 0; up >= 0 && depth < _nodes.size(); ++depth, up = parent[size_t(up)])
            path = _nodes[size_t(up)].Name + "/" + path;
        paths[i] = std::move(path);
    }
    return paths;
}

anim::ChannelPath PathOf(const std::string& _path, const std::string& _animation) {
    if (_path == "translation") return anim::ChannelPath::Translation;
    if (_path == "rotation") return anim::ChannelPath::Rotation;
    if (_path == "scale") return anim::ChannelPath::Scale;
    if (_path == "weights") return anim::ChannelPath::Weights;
    throw LoadError{"animation '" + _animation + "' animates '" + _path + "' (not supported)"};
}

anim::Interpolation ModeOf(const std::string& _mode, const std::string& _animation) {
    // An absent mode means linear, the default that glTF defines.
    if (_mode.empty() || _mode == "LINEAR") return anim::Interpolation::Linear;
    if (_mode == "STEP") return anim::Interpolation::Step;
    if (_mode == "CUBICSPLINE") return anim::Interpolation::CubicSpline;
    throw LoadError{"animation '" + _animation + "' has the interpolation '" + _mode + "'"};
}

// Walks the values in groups of Width, which must be above zero because it is the loop's step.
// Cubic-spline tangents are groups of the same width and change sign like the values, so they need
// no separate case. A rotation (0.1, 0.2, 0.3, 0.9) becomes (0.1, -0.2, -0.3, 0.9); scales and
// weights are left alone.
void MirrorValues(anim::AnimationChannel& _channel) {
    const size_t width = size_t(_channel.Width);
    for (size_t i = 0; i + width <= _channel.Values.size(); i += width) {
        float* v = _channel.Values.data() + i;
        if (_channel.Path == anim::ChannelPath::Translation) v[0] = -v[0];
        else if (_channel.Path == anim::ChannelPath::Rotation) {
            v[1] = -v[1];
            v[2] = -v[2];
        }
    }
}

} // namespace

std::vector<GltfSkin> ReadSkins(const tinygltf::Model& _m) {
    std::vector<GltfSkin> skins;
    for (const tinygltf::Skin& source : _m.skins) {
        GltfSkin& skin = skins.emplace_back();
        skin.Name = source.name;
        skin.Joints = source.joints;
        for (int joint : skin.Joints)
            if (joint < 0 || size_t(joint) >= _m.nodes.size())
                throw LoadError{"skin '" + source.name + "' names a missing joint"};
        // Identity is the glTF default for a skin without an inverse bind accessor.
        skin.InverseBindMatrices.assign(skin.Joints.size(), glm::mat4(1.f));
        if (source.inverseBindMatrices >= 0) {
            const std::vector<float> floats = ReadFloats(_m, source.inverseBindMatrices, 16);
            // Surplus matrices are tolerated and ignored; too few would make the loop below read
            // past the end.
            if (floats.size() / 16 < skin.Joints.size())
                throw LoadError{"skin '" + source.name + "' has fewer inverse bind matrices than joints"};
            for (size_t j = 0; j < skin.Joints.size(); ++j) {
                glm::mat4 m;
                // Both glTF and glm store columns first, so float 13 lands in m[3][1], the y
                // translation.
                for (int k = 0; k < 16; ++k) m[k / 4][k % 4] = floats[j * 16 + size_t(k)];
                // A translation of (2, 3, 4) in m comes out as (-2, 3, 4).
                skin.InverseBindMatrices[j] = Mirror * m * Mirror;
            }
        }
    }
    return skins;
}

std::vector<std::shared_ptr<const anim::AnimationClip>> ReadAnimations(const tinygltf::Model& _m,
                                                                       const std::vector<GltfNode>& _nodes) {
    // Indexed like _nodes, so the range check on target_node below covers this lookup too.
    const std::vector<std::string> paths = NodePaths(_nodes);
    std::vector<std::shared_ptr<const anim::AnimationClip>> clips;
    for (size_t a = 0; a < _m.animations.size(); ++a) {
        const tinygltf::Animation& source = _m.animations[a];
        auto clip = std::make_shared<anim::AnimationClip>();
        clip->Name = source.name.empty() ? "Animation " + std::to_string(a) : source.name;
        for (const tinygltf::AnimationChannel& c : source.channels) {
            if (c.target_node < 0) continue;  // a channel without a node targets an extension
            if (size_t(c.target_node) >= _nodes.size())
                throw LoadError{"animation '" + clip->Name + "' targets a missing node"};
            if (c.sampler < 0 || size_t(c.sampler) >= source.samplers.size())
                throw LoadError{"animation '" + clip->Name + "' names a missing sampler"};
            const tinygltf::AnimationSampler& sampler = source.samplers[size_t(c.sampler)];
            anim::AnimationChannel channel;
            channel.Target = paths[size_t(c.target_node)];
            channel.Path = PathOf(c.target_path, clip->Name);
            channel.Mode = ModeOf(sampler.interpolation, clip->Name);
            channel.Times = ReadFloats(_m, sampler.input, 1);
            // A cubic-spline key stores an in-tangent, a value and an out-tangent.
            const int perKey = channel.Mode == anim::Interpolation::CubicSpline ? 3 : 1;
            if (channel.Path == anim::ChannelPath::Weights) {
                // Morph weights are a flat list of scalars, so the number of targets has to be
                // derived: 10 linear keys with 40 scalars give a width of 4, as do 10 cubic keys
                // with 120. Without keys the width is 0, which avoids a division by zero.
                const size_t values = AccessorAt(_m, sampler.output).count;
                const size_t keys = channel.Times.size() * size_t(perKey);
                channel.Width = keys ? int(values / keys) : 0;
                channel.Values = ReadFloats(_m, sampler.output, 1);
            } else {
                channel.Width = channel.Path == anim::ChannelPath::Rotation ? 4 : 3;
                // Components the accessor lacks read 0 here instead of ReadFloats' default of 1.
                channel.Values = ReadFloats(_m, sampler.output, channel.Width, 0.f);
            }
            // Validate returns a description of the problem, or an empty string if there is none.
            // It has to come before MirrorValues, which relies on the channel's width and values.
            if (std::string broken = channel.Validate(); !broken.empty())
                throw LoadError{"animation '" + clip->Name + "': " + broken};
            MirrorValues(channel);
            clip->Channels.push_back(std::move(channel));
        }
        clip->ComputeDuration();
        clips.push_back(std::move(clip));
    }
    return clips;
}

} // namespace render::detail

#pragma once
// The glTF skins and animations of a parsed model, converted like the rest of the loader:
// mirrored across X (translations negate x, rotations become (x, -y, -z, w), inverse bind
// matrices are conjugated by the mirror). Channel targets are the node paths that
// GltfModel::Instantiate makes ("Root/Child", from the model's root object). Failures throw
// LoadError naming the broken animation or skin.
#include <memory>
#include <string>
#include <vector>

#include "platform/anim/AnimationClip.h"
#include "platform/render/GltfLoader.h"
#include "platform/render/detail/GltfAccessors.h"

namespace render::detail {

std::vector<GltfSkin> ReadSkins(const tinygltf::Model& _m);

// _nodes: the converted nodes (their names make the paths).
std::vector<std::shared_ptr<const anim::AnimationClip>> ReadAnimations(const tinygltf::Model& _m,
                                                                       const std::vector<GltfNode>& _nodes);

} // namespace render::detail

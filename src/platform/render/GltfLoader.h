#pragma once
// render::GltfLoader: glTF 2.0 models (binary .glb or JSON .gltf, embedded or external
// buffers and images) from bytes, as meshes, materials and a node hierarchy that
// Instantiate() turns into scene objects with MeshRenderers.
//
// Conversion: glTF is right-handed (+Y up, +Z forward, -X right); this engine is left-handed
// (+X right). Positions, normals and node poses are mirrored across X, which keeps the
// model's forward and up and also keeps its front faces; uv v is flipped because textures
// are stored bottom-up. Materials: metallic-roughness (Material.h, Standard shading) with base
// colour, metallic-roughness, normal, emissive and occlusion textures (first uv set), alpha
// mode MASK as alpha clip at its cutoff and BLEND as transparent, double-sided as no culling,
// KHR_materials_unlit as unlit. Triangle strips and fans become triangles, line loops closed
// line strips. Skins (joints and weights, inverse bind matrices, mirrored like the nodes),
// morph targets (position and normal offsets, the nodes' default weights) and animations
// (anim::AnimationClip, targets by node path below the model's root) are read; cameras and
// sparse accessors are not.
//
// External files (buffers, images by relative URI) come from _readFile; without it a model
// that names one fails to load. Errors: a Result naming the model and what broke.
// Primitives naming one glTF material share one Material.
// Ownership: the model owns its textures; materials refer to them (engine::Ref), so keep the
// model while its instances are drawn. Main thread (textures are engine objects).
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/anim/AnimationClip.h"
#include "platform/engine/Result.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Texture.h"

namespace engine {
class SceneObject;
class Transform;
} // namespace engine

namespace render {

struct GltfPrimitive {
    std::shared_ptr<render::Mesh> Mesh;
    std::shared_ptr<render::Material> Material;
};

struct GltfNode {
    std::string Name;
    glm::vec3 Position{0.f};
    glm::quat Rotation{1.f, 0.f, 0.f, 0.f};
    glm::vec3 Scale{1.f};
    int MeshIndex = -1;  // into GltfModel::Meshes
    int SkinIndex = -1;  // into GltfModel::Skins
    std::vector<float> Weights;  // morph-target weights (the node's, else the mesh's)
    std::vector<int> Children;
};

struct GltfSkin {
    std::string Name;
    std::vector<int> Joints;  // node indices
    std::vector<glm::mat4> InverseBindMatrices;  // one per joint (identity when absent)
};

struct GltfModel {
    std::string Name;
    std::vector<std::vector<GltfPrimitive>> Meshes;  // per glTF mesh, its primitives
    std::vector<std::string> MeshNames;              // per glTF mesh, as written (may be empty)
    std::vector<std::unique_ptr<Texture>> Textures;
    std::vector<GltfNode> Nodes;
    std::vector<int> Roots;  // the default scene's root nodes
    std::vector<GltfSkin> Skins;
    std::vector<std::shared_ptr<const anim::AnimationClip>> Animations;

    size_t TriangleCount() const;
    // The joints of the largest skin.
    size_t JointCount() const;

    // The mesh named _nameOrIndex: by name first, else a whole number as its index; an empty
    // text is the first mesh. -1 when there is none.
    int FindMesh(std::string_view _nameOrIndex) const { return FindMesh(MeshNames, _nameOrIndex); }
    // The same among the mesh names of a model (tools that keep only the names).
    static int FindMesh(const std::vector<std::string>& _meshNames, std::string_view _nameOrIndex);
    // Mesh _index as one mesh for a single renderer, one sub-mesh per primitive and the
    // primitives' materials in that order. One primitive gives its own mesh; several are
    // merged (attributes a primitive lacks are filled in, skins and morph targets dropped,
    // primitives of another topology than the first left out).
    std::pair<std::shared_ptr<render::Mesh>, std::vector<std::shared_ptr<Material>>> SingleMesh(int _index) const;

    // A root object named after the model holding the node hierarchy; a node's mesh becomes
    // a MeshRenderer on the node (one child object per further primitive), a SkinnedMesh-
    // Renderer when the node has a skin or the mesh morph targets; a model with animations
    // gets an anim::Animator on the root holding its clips (none playing).
    engine::SceneObject* Instantiate(engine::Transform* _parent = nullptr) const;
    // The same below an existing object: the root nodes become its children, the clips go
    // to its Animator (added when it has none and the model has animations).
    void InstantiateInto(engine::Transform& _holder) const;
};

class GltfLoader {
public:
    // Reads a file the model names (relative URI, as written in the model).
    using FileReader = std::function<engine::Result<std::vector<uint8_t>>(const std::string& _uri)>;

    static engine::Result<std::unique_ptr<GltfModel>> Load(std::span<const uint8_t> _bytes, std::string_view _name,
                                                           FileReader _readFile = {});
};

} // namespace render

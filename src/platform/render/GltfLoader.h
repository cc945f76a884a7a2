#pragma once
// render::GltfLoader: glTF 2.0 models (binary .glb or JSON .gltf, embedded or external
// buffers and images) from bytes, as meshes, materials and a node hierarchy that
// Instantiate() turns into scene objects with MeshRenderers.
//
// Conversion: glTF is right-handed (+Y up, +Z forward, -X right); this engine is left-handed
// (+X right). Positions, normals and node poses are mirrored across X, which keeps the
// model's forward and up and also keeps its front faces; uv v is flipped because textures
// are stored bottom-up. Materials: base colour factor and texture, alpha mode BLEND as
// transparent, double-sided as no culling, KHR_materials_unlit as unlit. Triangle strips and
// fans become triangles, line loops closed line strips. Skins, morph targets, animations,
// cameras and sparse accessors are not read.
//
// External files (buffers, images by relative URI) come from _readFile; without it a model
// that names one fails to load. Errors: a Result naming the model and what broke.
// Ownership: the model owns its textures; materials refer to them (engine::Ref), so keep the
// model while its instances are drawn. Main thread (textures are engine objects).
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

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
    std::vector<int> Children;
};

struct GltfModel {
    std::string Name;
    std::vector<std::vector<GltfPrimitive>> Meshes;  // per glTF mesh, its primitives
    std::vector<std::unique_ptr<Texture>> Textures;
    std::vector<GltfNode> Nodes;
    std::vector<int> Roots;  // the default scene's root nodes

    // A root object named after the model holding the node hierarchy; a node's mesh becomes
    // a MeshRenderer on the node (one child object per further primitive).
    engine::SceneObject* Instantiate(engine::Transform* _parent = nullptr) const;
};

class GltfLoader {
public:
    // Reads a file the model names (relative URI, as written in the model).
    using FileReader = std::function<engine::Result<std::vector<uint8_t>>(const std::string& _uri)>;

    static engine::Result<std::unique_ptr<GltfModel>> Load(std::span<const uint8_t> _bytes, std::string_view _name,
                                                           FileReader _readFile = {});
};

} // namespace render

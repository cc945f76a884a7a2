#pragma once
// render::MeshRenderer: draws a mesh with its materials at its object's transform, on the
// cameras whose culling mask has the object's layer. Derives engine::Renderer, so the
// light-map index and scale-offset of templates apply to it (see Material.h).
//
// Template fields: "Enabled", "Primitive" (a built-in mesh by name: "Cube", "Sphere",
// "Plane", "Quad"), "Color" (the colour of the lit material made for it when no material is
// set), "Model" and "ModelMesh" (one mesh of a package's glTF model: see below), plus the
// engine::Renderer fields. Code sets meshes and materials directly.
//
// Materials: one slot per sub-mesh of the mesh (Mesh.h); a sub-mesh without its own slot
// draws with the first. The slots hold shared materials (GetSharedMaterials, SetMaterial,
// SetMaterials) until GetMaterials() is first asked: it replaces each slot's material by a
// clone of its own, once, so a change to what it gives reaches this renderer only.
//
// glTF mesh: when "Model" names a "mesh" asset (a path in the template's package or a
// catalog key), a per-frame system (detail::MeshModelSystem) starts its load; once in, the
// mesh named by "ModelMesh" (a name, else an index; empty: the first) becomes this
// renderer's mesh, one sub-mesh per primitive with the glTF materials (GltfModel::
// SingleMesh), drawn without skin or morph targets. A model that fails to load or lacks the
// mesh is logged as an error naming the object, the asset and the mesh; the renderer then
// stays without a mesh. The loaded mesh replaces a "Primitive".
//
// Ownership: meshes and materials are shared; the renderer keeps them alive, and the
// parsed model (its textures) of its "Model". Main thread.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Renderer.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

namespace render {

class GltfModelLoad;

class MeshRenderer : public engine::Renderer {
    TESSEL_COMPONENT(MeshRenderer)
public:
    MeshRenderer();
    ~MeshRenderer() override;

    bool Enabled = true;
    std::string Primitive;
    glm::vec4 Color{1.f};
    engine::AssetKey Model;  // "Model"
    std::string ModelMesh;   // "ModelMesh"

    // The mesh set, else the built-in primitive named by Primitive, else null.
    std::shared_ptr<Mesh> GetMesh() const;
    void SetMesh(std::shared_ptr<Mesh> _mesh) { mesh = std::move(_mesh); }

    // The first slot's material; a lit material of Color is made for it at the first call
    // when there is none.
    std::shared_ptr<Material> GetMaterial();
    // _material becomes the only slot.
    void SetMaterial(std::shared_ptr<Material> _material);
    const std::vector<std::shared_ptr<Material>>& GetSharedMaterials() const { return materials; }
    void SetMaterials(std::vector<std::shared_ptr<Material>> _materials);
    // This renderer's own material instances, one per slot (at least one, see GetMaterial);
    // empty when it has no mesh.
    std::vector<std::shared_ptr<Material>> GetMaterials();
    // What draws sub-mesh _subMesh: its slot's material, else the first.
    std::shared_ptr<Material> MaterialFor(size_t _subMesh);

    // The glTF model of "Model": loading, loaded (with or without the mesh) or failed.
    bool IsModelStarted() const;
    bool IsModelLoading() const;
    // Starts the load of "Model" (once; the per-frame system calls it).
    void StartModelLoad();

private:
    std::shared_ptr<Mesh> mesh;
    std::vector<std::shared_ptr<Material>> materials;
    std::vector<bool> ownInstances;  // per slot: already this renderer's clone
    std::unique_ptr<GltfModelLoad> modelLoad;
};

} // namespace render

#pragma once
// render::MeshRenderer: draws a mesh with a material at its object's transform, on the
// cameras whose culling mask has the object's layer. Derives engine::Renderer, so the
// light-map index and scale-offset of templates apply to it (see Material.h).
//
// Template fields: "Enabled", "Primitive" (a built-in mesh by name: "Cube", "Sphere",
// "Plane", "Quad"), "Color" (the colour of the lit material made for it when no material is
// set), plus the engine::Renderer fields. Code sets meshes and materials directly.
// Ownership: mesh and material are shared; the renderer keeps them alive. Main thread.
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Renderer.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

namespace render {

class MeshRenderer : public engine::Renderer {
    TESSEL_COMPONENT(MeshRenderer)
public:
    bool Enabled = true;
    std::string Primitive;
    glm::vec4 Color{1.f};

    // The mesh set, else the built-in primitive named by Primitive, else null.
    std::shared_ptr<Mesh> GetMesh() const;
    void SetMesh(std::shared_ptr<Mesh> _mesh) { mesh = std::move(_mesh); }
    // The material set, else a lit material of Color made at the first call.
    std::shared_ptr<Material> GetMaterial();
    void SetMaterial(std::shared_ptr<Material> _material) { material = std::move(_material); }

private:
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;
};

} // namespace render

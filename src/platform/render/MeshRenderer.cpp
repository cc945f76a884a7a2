#include "platform/render/MeshRenderer.h"

#include "platform/render/Primitives.h"

namespace render {

void MeshRenderer::DescribeType(engine::TypeBuilder<MeshRenderer>& _type) {
    _type.Base<engine::Renderer>();
    _type.Field("Enabled", &MeshRenderer::Enabled)
        .Field("Primitive", &MeshRenderer::Primitive)
        .Field("Color", &MeshRenderer::Color);
}

std::shared_ptr<Mesh> MeshRenderer::GetMesh() const {
    if (mesh || Primitive.empty()) return mesh;
    if (auto type = ParsePrimitiveType(Primitive)) return Primitives::Get(*type);
    return nullptr;
}

std::shared_ptr<Material> MeshRenderer::GetMaterial() {
    if (!material) material = std::make_shared<Material>(Color);
    return material;
}

} // namespace render

/*
 * Decides which mesh and materials a renderer draws with. A mesh that was set wins over the named
 * primitive, and materials are created or cloned only when asked for. ownInstances runs parallel
 * to materials and must be resized with it, as it records which slots are already private. A
 * finished model load goes through the same SetMesh and SetMaterials that other code calls.
 */
#include "platform/render/MeshRenderer.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/GltfModelLoad.h"
#include "platform/render/Primitives.h"
#include "platform/render/detail/MeshModelSystem.h"

namespace render {

void MeshRenderer::DescribeType(engine::TypeBuilder<MeshRenderer>& _type) {
    _type.Base<engine::Renderer>();
    _type.Field("Enabled", &MeshRenderer::Enabled)
        .Field("Primitive", &MeshRenderer::Primitive)
        .Field("Color", &MeshRenderer::Color)
        .Field("Model", &MeshRenderer::Model)
        .Field("ModelMesh", &MeshRenderer::ModelMesh);
}

MeshRenderer::MeshRenderer() {
    if (engine::Engine* engine = engine::Engine::TryCurrent()) engine->GetSubsystem<detail::MeshModelSystem>().Add(*this);
}

// Defined here because the header only forward-declares GltfModelLoad, and destroying the
// unique_ptr needs the complete type.
MeshRenderer::~MeshRenderer() = default;

std::shared_ptr<Mesh> MeshRenderer::GetMesh() const {
    if (mesh || Primitive.empty()) return mesh;
    if (auto type = ParsePrimitiveType(Primitive)) return Primitives::Get(*type);
    return nullptr;
}

std::shared_ptr<Material> MeshRenderer::GetMaterial() {
    if (materials.empty()) {
        materials.push_back(std::make_shared<Material>(Color));
        ownInstances.assign(1, true);  // made for this renderer alone
    }
    return materials.front();
}

void MeshRenderer::SetMaterial(std::shared_ptr<Material> _material) {
    materials.clear();
    if (_material) materials.push_back(std::move(_material));
    ownInstances.assign(materials.size(), false);
}

void MeshRenderer::SetMaterials(std::vector<std::shared_ptr<Material>> _materials) {
    // Null entries are removed, so later materials move down a slot: {A, null, B} leaves B in slot
    // 1.
    std::erase(_materials, nullptr);
    materials = std::move(_materials);
    ownInstances.assign(materials.size(), false);
}

std::vector<std::shared_ptr<Material>> MeshRenderer::GetMaterials() {
    if (!GetMesh()) return {};
    // Called for its side effect: it fills an empty list, so there is at least one slot to return.
    GetMaterial();
    for (size_t i = 0; i < materials.size(); ++i)
        if (!ownInstances[i]) {
            materials[i] = materials[i]->Clone();
            ownInstances[i] = true;
        }
    return materials;
}

std::shared_ptr<Material> MeshRenderer::MaterialFor(size_t _subMesh) {
    return _subMesh < materials.size() ? materials[_subMesh] : GetMaterial();
}

bool MeshRenderer::IsModelStarted() const { return modelLoad && modelLoad->IsStarted(); }
bool MeshRenderer::IsModelLoading() const { return modelLoad && modelLoad->IsLoading(); }

void MeshRenderer::StartModelLoad() {
    // This guard lets the per-frame system call again without starting a second load.
    if (Model.IsEmpty() || IsModelStarted()) return;
    if (!modelLoad) modelLoad = std::make_unique<GltfModelLoad>();
    const std::string where = "render::MeshRenderer '" + GetSceneObject()->GetPath() + "': model '" + Model.Key + "'";
    modelLoad->Start(*this, Model, where, [this, where](const GltfModel& _model) {
        const int index = _model.FindMesh(ModelMesh);
        // Leaving before the setters keeps the current mesh and materials as they were.
        if (index < 0) return engine::Log::Error(where + " has no mesh '" + ModelMesh + "'");
        auto [single, singleMaterials] = _model.SingleMesh(index);
        SetMesh(std::move(single));
        SetMaterials(std::move(singleMaterials));
    });
}

} // namespace render

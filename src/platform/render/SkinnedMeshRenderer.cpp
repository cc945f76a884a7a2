/*
 * Prepares a skinned mesh for drawing in two independent steps: joint matrices computed from the
 * bones, and a mesh with the blend shapes already added to its vertices. The morphed mesh is
 * cached until the source or the weights change.
 */
#include "platform/render/SkinnedMeshRenderer.h"

namespace render {

void SkinnedMeshRenderer::DescribeType(engine::TypeBuilder<SkinnedMeshRenderer>& _type) {
    _type.Base<MeshRenderer>();
}

// Read right to left: mesh space to bone space, to world, to this renderer's space. With the
// renderer at x 5, a bone at 7 and an inverse bind of -2, the sum is 0 and vertices stay put. Null
// bones keep the identity; bones past MaxJoints are dropped.
void SkinnedMeshRenderer::ComputeJointMatrices(std::vector<glm::mat4>& _out) const {
    const glm::mat4 toLocal = GetTransform()->GetWorldToLocalMatrix();
    _out.assign(std::min(Bones.size(), MaxJoints), glm::mat4(1.f));
    for (size_t i = 0; i < _out.size(); ++i)
        if (engine::Transform* bone = Bones[i].Get())
            _out[i] = toLocal * bone->GetLocalToWorldMatrix() *
                      (i < InverseBindMatrices.size() ? InverseBindMatrices[i] : glm::mat4(1.f));
}

std::shared_ptr<Mesh> SkinnedMeshRenderer::GetDeformedMesh() {
    std::shared_ptr<Mesh> source = GetMesh();
    if (!source || source->GetMorphTargets().empty()) return source;
    bool any = false;
    for (float w : BlendShapeWeights) any = any || w != 0.f;
    if (!any) return source;
    if (morphed && morphedSource == source.get() && morphedRevision == source->Revision() &&
        morphedWeights == BlendShapeWeights)
        return morphed;
    // Works on copies, so the source mesh keeps its unmorphed shape.
    std::vector<glm::vec3> vertices = source->GetVertices();
    std::vector<glm::vec3> normals = source->GetNormals();
    const auto& targets = source->GetMorphTargets();
    for (size_t t = 0; t < targets.size() && t < BlendShapeWeights.size(); ++t) {
        const float w = BlendShapeWeights[t];
        if (w == 0.f) continue;
        // Weights are not clamped: 0.5 times an offset of 0.2 moves the vertex by 0.1.
        for (size_t i = 0; i < targets[t].Positions.size() && i < vertices.size(); ++i)
            vertices[i] += w * targets[t].Positions[i];
        for (size_t i = 0; i < targets[t].Normals.size() && i < normals.size(); ++i)
            normals[i] += w * targets[t].Normals[i];
    }
    // The same Mesh object is refilled, so pointers returned earlier see the new shape.
    if (!morphed) morphed = std::make_shared<Mesh>(source->GetName() + " (morphed)");
    morphed->CopyFrom(*source);
    morphed->SetVertices(std::move(vertices));
    if (!normals.empty()) morphed->SetNormals(std::move(normals));
    morphedSource = source.get();
    morphedRevision = source->Revision();
    morphedWeights = BlendShapeWeights;
    return morphed;
}

} // namespace render

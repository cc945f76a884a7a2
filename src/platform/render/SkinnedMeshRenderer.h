#pragma once
// render::SkinnedMeshRenderer: a mesh renderer whose vertices follow bones and morph targets.
// Each frame the renderer computes the joint matrices (inverse of this object's world matrix
// × the bone's world matrix × the bone's inverse bind matrix) and skins the vertices on the
// GPU with the mesh's joint indices and weights (up to MaxJoints bones). Morph-target weights
// blend the mesh's targets on the CPU before upload, only when they changed.
//
// Bones are scene objects (engine::Ref, a destroyed bone holds its last pose as identity).
// Made by the glTF loader for skinned nodes; code may set bones directly. Main thread.
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Ref.h"
#include "platform/engine/Transform.h"
#include "platform/render/MeshRenderer.h"

namespace render {

class SkinnedMeshRenderer : public MeshRenderer {
    TESSEL_COMPONENT(SkinnedMeshRenderer)
public:
    static constexpr size_t MaxJoints = 128;

    std::vector<engine::Ref<engine::Transform>> Bones;
    std::vector<glm::mat4> InverseBindMatrices;  // one per bone
    std::vector<float> BlendShapeWeights;        // one per morph target of the mesh

    // Joint matrices in this object's space (identity for missing bones).
    void ComputeJointMatrices(std::vector<glm::mat4>& _out) const;
    // The mesh with its morph targets applied at the current weights (the mesh itself when
    // every weight is 0); cached until the weights or the mesh change.
    std::shared_ptr<Mesh> GetDeformedMesh();

private:
    std::shared_ptr<Mesh> morphed;
    std::vector<float> morphedWeights;
    const Mesh* morphedSource = nullptr;
    uint64_t morphedRevision = 0;
};

} // namespace render

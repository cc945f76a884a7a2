/*
 * Keeps a mesh's GL copy in step with its CPU data and draws it. DrawMesh fetches the MeshState
 * stored on the mesh, creates it if it is absent or belongs to another device generation, and
 * calls Upload when it is new or the revision differs. Upload records the arrays in the vertex
 * array object, so a draw only has to bind that, set the constant attributes and issue the call.
 */
#include "platform/render/detail/MeshGpu.h"

#include <GLES3/gl3.h>

#include <array>
#include <memory>

#include "platform/render/GraphicsDevice.h"
#include "platform/render/detail/GlResource.h"

namespace render::detail {
namespace {

// Each value is both the shader's attribute location and the index of its buffer in
// MeshState::Buffers.
enum Attribute : GLuint { Position = 0, Normal = 1, Uv = 2, Uv2 = 3, Colour = 4, Joints = 5, Weights = 6 };

struct MeshState {
    // The device generation that created the names below; they mean nothing to another one.
    uint64_t Generation = 0;
    uint64_t Revision = 0;
    GLuint Vao = 0;
    std::array<GLuint, 7> Buffers{};
    GLuint Indices = 0;
    GLsizei Count = 0;
    bool Indexed = false;
    bool Valid = false;
    // Runs when the last shared_ptr to the state goes, and hands over the generation with each
    // name.
    ~MeshState() {
        ReleaseGl(Generation, GlKind::VertexArray, Vao);
        for (GLuint b : Buffers) ReleaseGl(Generation, GlKind::Buffer, b);
        ReleaseGl(Generation, GlKind::Buffer, Indices);
    }
};

// Needs the target vertex array bound, because glVertexAttribPointer records the current array
// buffer in it. V must be exactly _components tightly packed floats, as the stride is 0.
template <class V>
void Attach(GLuint _buffer, GLuint _location, const std::vector<V>& _data, GLint _components) {
    glBindBuffer(GL_ARRAY_BUFFER, _buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(_data.size() * sizeof(V)), _data.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(_location);
    glVertexAttribPointer(_location, _components, GL_FLOAT, GL_FALSE, 0, nullptr);
}

void Upload(const Mesh& _mesh, MeshState& _state) {
    // Stored even for an invalid mesh, so it is not validated again on every draw but only after
    // it changes.
    _state.Revision = _mesh.Revision();
    _state.Valid = !_mesh.GetVertices().empty() && _mesh.Validate().empty();
    if (!_state.Valid) return;
    glBindVertexArray(_state.Vao);
    Attach(_state.Buffers[Position], Position, _mesh.GetVertices(), 3);
    if (!_mesh.GetNormals().empty()) Attach(_state.Buffers[Normal], Normal, _mesh.GetNormals(), 3);
    else {
        // The vertex array is reused between revisions, so an attribute the mesh no longer has
        // must be switched off or it would keep reading the old buffer.
        glDisableVertexAttribArray(Normal);
        glVertexAttrib3f(Normal, 0.f, 0.f, 0.f);
    }
    if (!_mesh.GetUv().empty()) Attach(_state.Buffers[Uv], Uv, _mesh.GetUv(), 2);
    else glDisableVertexAttribArray(Uv);
    // Light-map coordinates fall back to the first uv set.
    const auto& uv2 = _mesh.GetUv2().empty() ? _mesh.GetUv() : _mesh.GetUv2();
    if (!uv2.empty()) Attach(_state.Buffers[Uv2], Uv2, uv2, 2);
    else glDisableVertexAttribArray(Uv2);
    if (!_mesh.GetColors().empty()) Attach(_state.Buffers[Colour], Colour, _mesh.GetColors(), 4);
    else glDisableVertexAttribArray(Colour);
    if (!_mesh.GetJoints().empty()) {
        Attach(_state.Buffers[Joints], Joints, _mesh.GetJoints(), 4);
        Attach(_state.Buffers[Weights], Weights, _mesh.GetWeights(), 4);
    } else {
        glDisableVertexAttribArray(Joints);
        glDisableVertexAttribArray(Weights);
    }
    _state.Indexed = !_mesh.GetIndices().empty();
    if (_state.Indexed) {
        // The index buffer binding belongs to the vertex array, so it is made while that is bound
        // and DrawMesh need not repeat it.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _state.Indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(_mesh.GetIndices().size() * sizeof(uint32_t)),
                     _mesh.GetIndices().data(), GL_STATIC_DRAW);
        _state.Count = GLsizei(_mesh.GetIndices().size());
    } else {
        _state.Count = GLsizei(_mesh.GetVertices().size());
    }
    glBindVertexArray(0);
}

GLenum ModeOf(MeshTopology _topology) {
    switch (_topology) {
    case MeshTopology::Lines: return GL_LINES;
    case MeshTopology::LineStrip: return GL_LINE_STRIP;
    case MeshTopology::Points: return GL_POINTS;
    case MeshTopology::Triangles: break;
    }
    // Triangles, and any value outside the enum, end up here.
    return GL_TRIANGLES;
}

} // namespace

bool DrawMesh(Mesh& _mesh, size_t _subMesh) {
    GraphicsDevice& device = GraphicsDevice::Current();
    // The cast is unchecked, so the mesh's slot must hold nothing but a MeshState.
    auto state = std::static_pointer_cast<MeshState>(_mesh.GetGpuState());
    if (!state || state->Generation != device.Generation()) {
        state = std::make_shared<MeshState>();
        state->Generation = device.Generation();
        glGenVertexArrays(1, &state->Vao);
        glGenBuffers(GLsizei(state->Buffers.size()), state->Buffers.data());
        glGenBuffers(1, &state->Indices);
        _mesh.SetGpuState(state);
        Upload(_mesh, *state);
    } else if (state->Revision != _mesh.Revision()) {
        Upload(_mesh, *state);
    }
    if (!state->Valid || state->Count == 0) return false;
    GLsizei first = 0, count = state->Count;
    if (const auto& subMeshes = _mesh.GetSubMeshes(); !subMeshes.empty()) {
        // Sub-meshes are ranges of the index buffer, so a mesh without indices cannot draw one.
        if (_subMesh >= subMeshes.size() || !state->Indexed) return false;
        first = GLsizei(subMeshes[_subMesh].IndexStart);
        count = GLsizei(subMeshes[_subMesh].IndexCount);
        if (count == 0) return false;
    }
    // Constant attributes are context state, not vertex-array state: set them per draw.
    if (_mesh.GetColors().empty()) glVertexAttrib4f(Colour, 1.f, 1.f, 1.f, 1.f);
    if (_mesh.GetNormals().empty()) glVertexAttrib3f(Normal, 0.f, 0.f, 0.f);
    if (_mesh.GetJoints().empty()) {
        glVertexAttrib4f(Joints, 0.f, 0.f, 0.f, 0.f);
        glVertexAttrib4f(Weights, 0.f, 0.f, 0.f, 0.f);
    }
    glBindVertexArray(state->Vao);
    // With an index buffer bound, the pointer argument is a byte offset: a sub-mesh starting at
    // index 300 begins at byte 1200. The unindexed branch can start at vertex 0, since sub-meshes
    // were refused for it above.
    if (state->Indexed)
        glDrawElements(ModeOf(_mesh.GetTopology()), count, GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(uintptr_t(first) * sizeof(uint32_t)));
    else glDrawArrays(ModeOf(_mesh.GetTopology()), 0, count);
    // Unbinding keeps later index buffer bindings from altering this mesh's vertex array.
    glBindVertexArray(0);
    return true;
}

} // namespace render::detail

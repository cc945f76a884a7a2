/*
 * Turns particles into world-space quads on the CPU and draws them with one buffer upload and one
 * draw call per system. DrawParticles picks the visible systems, sorts them by depth along the
 * camera's forward axis and sets the GL state; AppendQuads then refills a shared vertex vector for
 * each system in turn. The quads write no depth, so the far-to-near order, among systems and
 * within each, is what lets alpha blending come out right. The vertex array and buffer live for
 * one call, and blending, depth writes and scissoring are reset at its end.
 */
#include "platform/render/detail/ParticleDraw.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/detail/GpuResources.h"
#include "platform/render/detail/TextureGpu.h"

namespace render::detail {
namespace {

// The layout matches the "particle" program's attribute locations.
struct ParticleVertex {
    glm::vec3 Position;
    glm::vec2 Uv;
    glm::vec4 Color;
};

// Two triangles over the unit square; each corner serves both as the uv and, shifted by a half, as
// the offset from the particle's centre.
constexpr glm::vec2 Corners[6] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};

bool Visible(const Camera& _camera, const ParticleSystem& _system) {
    if (!_system.IsActiveAndEnabled() || _system.ParticleCount() == 0) return false;
    const int layer = _system.GetSceneObject()->GetLayer();
    // Layers outside 0 to 31 have no bit in the mask and pass for every camera, which also keeps
    // the shift in range. A CullingMask of 5 shows layers 0 and 2 and hides layer 1.
    return layer < 0 || layer >= 32 || ((uint32_t(_camera.CullingMask) >> layer) & 1u) != 0;
}

void AppendQuads(const ParticleSystem& _system, const glm::vec3& _eye, const glm::vec3& _forward,
                 const glm::vec3& _right, const glm::vec3& _up, std::vector<ParticleVertex>& _out) {
    const auto particles = _system.GetParticles();
    std::vector<size_t> order(particles.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::vector<float> depth(particles.size());
    // Depth is the distance along the view direction, not the length to the eye, which suits quads
    // that lie parallel to the view plane.
    for (size_t i = 0; i < particles.size(); ++i) depth[i] = glm::dot(particles[i].Position - _eye, _forward);
    // Sorts indices rather than particles, since the system's own array is not to be reordered;
    // ties keep that array's order.
    std::stable_sort(order.begin(), order.end(), [&](size_t _a, size_t _b) { return depth[_a] > depth[_b]; });
    for (size_t index : order) {
        const Particle& p = particles[index];
        const float size = _system.SizeOf(p);
        const glm::vec4 color = _system.ColorOf(p);
        for (const glm::vec2& corner : Corners) {
            // Centres the quad on the particle: with size 2, corner (1, 0) gives the offset (1,
            // -1).
            const glm::vec2 offset = (corner - 0.5f) * size;
            _out.push_back({p.Position + _right * offset.x + _up * offset.y, corner, color});
        }
    }
}

} // namespace

size_t DrawParticles(Camera& _camera, int _targetWidth, int _targetHeight) {
    std::vector<ParticleSystem*> systems;
    for (ParticleSystem* system : engine::SceneObject::FindObjectsOfType<ParticleSystem>())
        if (Visible(_camera, *system)) systems.push_back(system);
    if (systems.empty()) return 0;

    const Viewport v = _camera.GetPixelRect();
    const GLint x = GLint(v.X), y = GLint(v.Y);
    // Rounds to the nearest pixel, then caps at the target's edge: x 540 and width 540.5 give 541,
    // cut to 540 on a target 1080 wide.
    const GLsizei w = std::min(GLsizei(v.Width + 0.5f), _targetWidth - x);
    const GLsizei h = std::min(GLsizei(v.Height + 0.5f), _targetHeight - y);
    if (w <= 0 || h <= 0) return 0;

    const engine::Transform& view = *_camera.GetTransform();
    const glm::vec3 eye = view.GetPosition();
    // Unit axes keep a particle's size in world units, whatever length TransformDirection returns.
    const glm::vec3 forward = glm::normalize(view.TransformDirection({0, 0, 1}));
    const glm::vec3 right = glm::normalize(view.TransformDirection({1, 0, 0}));
    const glm::vec3 up = glm::normalize(view.TransformDirection({0, 1, 0}));
    // Systems far to near by their origin, so blended systems overlap in the right order.
    std::stable_sort(systems.begin(), systems.end(), [&](ParticleSystem* _a, ParticleSystem* _b) {
        return glm::dot(_a->GetTransform()->GetPosition() - eye, forward) >
               glm::dot(_b->GetTransform()->GetPosition() - eye, forward);
    });

    GraphicsDevice& device = GraphicsDevice::Current();
    glViewport(x, y, w, h);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    Shader& shader = device.Resources().Program("particle");
    shader.Use();
    shader.Set("uViewProjection", _camera.GetViewProjectionMatrix());
    shader.Set("uTexture", 0);

    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const auto stride = GLsizei(sizeof(ParticleVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ParticleVertex, Position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ParticleVertex, Uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ParticleVertex, Color)));

    size_t quads = 0;
    std::vector<ParticleVertex> vertices;
    for (ParticleSystem* system : systems) {
        vertices.clear();
        AppendQuads(*system, eye, forward, right, up, vertices);
        // Additive blending leaves the target's alpha as it was; the other mode accumulates
        // coverage, so 0.5 over 0.5 gives 0.75.
        if (system->Additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        Texture* texture = system->Texture.Get();
        shader.Set("uDot", texture ? 0 : 1);
        // A null texture binds white, so the sampler has a complete texture even when the dot is
        // drawn.
        BindTexture(texture, 0);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        // The attribute pointers refer to the buffer object, not its storage, so replacing the
        // data for each system leaves the vertex array valid.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(ParticleVertex)), vertices.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
        quads += vertices.size() / 6;
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDisable(GL_BLEND);
    // glClear obeys the depth mask, so leaving it off would make a later depth clear do nothing.
    glDepthMask(GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    return quads;
}

} // namespace render::detail

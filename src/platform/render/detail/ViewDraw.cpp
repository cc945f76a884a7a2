/*
 * Draws one camera's view: clears its rectangle, fills the background, then draws the submeshes of
 * the visible renderers. DrawView runs the sequence: Collect returns a sorted list of items, and
 * for each item ApplyState sets the GL state, SetSurface and SetSkin supply material and joints,
 * and DrawMesh draws. The sampler uniforms and the BindTexture calls share fixed unit numbers from
 * 0 to 5 and must change together. DrawTextured switches to a program of its own, so the
 * background has to come before the mesh program is put to use.
 */
#include <GLES3/gl3.h>

#include <algorithm>
#include <optional>

#include "platform/engine/LightingSettings.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/SkinnedMeshRenderer.h"
#include "platform/render/detail/Draw.h"
#include "platform/render/detail/GpuResources.h"
#include "platform/render/detail/MeshGpu.h"
#include "platform/render/detail/TextureGpu.h"

namespace render::detail {
namespace {

// One submesh of one renderer, as drawn in this view. The shared pointers keep mesh and material
// alive until the item is drawn.
struct Item {
    MeshRenderer* Renderer;
    std::shared_ptr<render::Mesh> Mesh;
    std::shared_ptr<render::Material> Material;
    size_t SubMesh;
    glm::mat4 Model;
    float Distance;  // from the camera, for sorting transparent items
};

constexpr size_t MaxLights = 4;  // the mesh program's light arrays

// Takes the first MaxLights enabled lights in the order they are found; a fifth is left out,
// however bright.
std::vector<Light*> FindLights() {
    std::vector<Light*> lights;
    for (Light* light : engine::SceneObject::FindObjectsOfType<Light>())
        if (light->IsActiveAndEnabled() && lights.size() < MaxLights) lights.push_back(light);
    return lights;
}

void SetLights(Shader& _shader) {
    const std::vector<Light*> lights = FindLights();
    // Uniforms keep their values between draws, so unused slots are overwritten with black instead
    // of keeping a light from an earlier view.
    for (size_t i = 0; i < MaxLights; ++i) {
        const std::string index = "[" + std::to_string(i) + "]";
        const bool on = i < lights.size();
        _shader.Set("uLightDirections" + index, on ? glm::normalize(lights[i]->GetDirection()) : glm::vec3(0, -1, 0));
        _shader.Set("uLightColors" + index, on ? glm::vec3(lights[i]->Color) * lights[i]->Intensity : glm::vec3(0.f));
    }
    _shader.Set("uLightCount", int(lights.size()));
    const RenderSettings& settings = RenderSettings::Current();
    _shader.Set("uAmbient", settings.AmbientLight);
    _shader.Set("uLightEstimate", settings.LightEstimate);
}

// The metallic-roughness inputs; other modes ignore them but the samplers stay bound to white.
void SetSurface(Shader& _shader, const Material& _material) {
    // Alpha is never as low as -1, so a cutoff of -1 rejects nothing.
    _shader.Set("uAlphaCutoff", _material.AlphaClip ? _material.AlphaCutoff : -1.f);
    _shader.Set("uMetallic", _material.Metallic);
    _shader.Set("uRoughness", _material.Roughness);
    _shader.Set("uNormalScale", _material.NormalScale);
    _shader.Set("uEmissive", _material.Emissive);
    _shader.Set("uOcclusionStrength", _material.OcclusionTexture ? _material.OcclusionStrength : 0.f);
    // White is no neutral normal, as it decodes to (1, 1, 1), so the shader needs a flag besides
    // the bound texture.
    _shader.Set("uHasNormalTex", _material.NormalTexture ? 1 : 0);
    BindTexture(_material.MetallicRoughnessTexture.Get(), 2);
    BindTexture(_material.NormalTexture.Get(), 3);
    BindTexture(_material.EmissiveTexture.Get(), 4);
    BindTexture(_material.OcclusionTexture.Get(), 5);
}

// Skinned renderers: joint matrices into the Joints block; false for other renderers.
bool SetSkin(MeshRenderer& _renderer, const Mesh& _mesh, std::vector<glm::mat4>& _scratch) {
    auto* skinned = dynamic_cast<SkinnedMeshRenderer*>(&_renderer);
    if (!skinned || _mesh.GetJoints().empty() || skinned->Bones.empty()) return false;
    skinned->ComputeJointMatrices(_scratch);
    // Limits the write to JointCapacity matrices; joints past that are not uploaded.
    _scratch.resize(std::min(_scratch.size(), GpuResources::JointCapacity));
    glBindBuffer(GL_UNIFORM_BUFFER, GraphicsDevice::Current().Resources().JointBuffer());
    // The same buffer is rewritten for each skinned item. GL runs commands in order, so draws
    // already issued still use the matrices they were issued with.
    glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(_scratch.size() * sizeof(glm::mat4)), _scratch.data());
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    return true;
}

// Builds an item for each submesh of the renderers this camera sees, in drawing order.
std::vector<Item> Collect(const Camera& _camera) {
    std::vector<Item> items;
    const glm::vec3 eye = _camera.GetTransform()->GetPosition();
    for (MeshRenderer* renderer : engine::SceneObject::FindObjectsOfType<MeshRenderer>()) {
        if (!renderer->Enabled) continue;
        const int layer = renderer->GetSceneObject()->GetLayer();
        // Layers outside 0 to 31 are drawn for every camera, as in the particle pass, and the
        // range test comes first to keep the shift valid.
        if (layer >= 0 && layer < 32 && ((uint32_t(_camera.CullingMask) >> layer) & 1u) == 0) continue;
        auto* skinned = dynamic_cast<SkinnedMeshRenderer*>(renderer);
        std::shared_ptr<Mesh> mesh = skinned ? skinned->GetDeformedMesh() : renderer->GetMesh();
        // A renderer with no mesh at this point adds nothing to the view.
        if (!mesh) continue;
        const glm::mat4 model = renderer->GetTransform()->GetLocalToWorldMatrix();
        // Sorting uses the centre of the bounds in world space, so a pivot far from the geometry
        // does not mislead it. The submeshes of a mesh share this distance and keep their order.
        const glm::vec3 center = glm::vec3(model * glm::vec4(mesh->GetBounds().Center(), 1.f));
        const float distance = glm::length(center - eye);
        for (size_t sub = 0; sub < mesh->SubMeshCount(); ++sub)
            items.push_back({renderer, mesh, renderer->MaterialFor(sub), sub, model, distance});
    }
    // Opaque first in scene order, then transparent from far to near.
    std::stable_sort(items.begin(), items.end(), [](const Item& _a, const Item& _b) {
        // Both this comparison and the draw loop dereference Material, so MaterialFor must not
        // return null.
        const bool ta = _a.Material->Blend == BlendMode::Transparent, tb = _b.Material->Blend == BlendMode::Transparent;
        if (ta != tb) return !ta;
        // Two opaque items compare as equal, which leaves them in scene order under the stable
        // sort.
        return ta && _a.Distance > _b.Distance;
    });
    return items;
}

// Sets each state both ways, since the previous item may have left the opposite. A scale of (-1,
// 1, 1) has determinant -1 and so selects GL_CW.
void ApplyState(const Material& _material, const glm::mat4& _model) {
    if (_material.Cull == CullMode::Off) glDisable(GL_CULL_FACE);
    else {
        glEnable(GL_CULL_FACE);
        glCullFace(_material.Cull == CullMode::Back ? GL_BACK : GL_FRONT);
    }
    // A mirroring transform turns the winding around.
    glFrontFace(glm::determinant(glm::mat3(_model)) < 0.f ? GL_CW : GL_CCW);
    if (_material.Blend == BlendMode::Transparent) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    glDepthMask(_material.DepthWrite ? GL_TRUE : GL_FALSE);
}

} // namespace

void DrawView(Camera& _camera, int _targetWidth, int _targetHeight, const LightmapLookup& _lightmaps) {
    GraphicsDevice& device = GraphicsDevice::Current();
    const Viewport v = _camera.GetPixelRect();
    const GLint x = GLint(v.X), y = GLint(v.Y);
    // DrawParticles works out its rectangle the same way; change both together, or the two passes
    // cover different pixels.
    const GLsizei w = std::min(GLsizei(v.Width + 0.5f), _targetWidth - x);
    const GLsizei h = std::min(GLsizei(v.Height + 0.5f), _targetHeight - y);
    if (w <= 0 || h <= 0) return;
    glViewport(x, y, w, h);
    // glClear ignores the viewport but respects the scissor, which is what confines the clears
    // below to this camera's rectangle.
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    // glClear also respects the write masks, so a mask left off by earlier drawing would keep old
    // colour or depth.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    // Any other flag value keeps both colour and depth from what was drawn before.
    if (_camera.ClearFlags == CameraClearFlags::SolidColor) {
        const glm::vec4 c = _camera.BackgroundColor;
        glClearColor(c.r, c.g, c.b, c.a);
        glClearDepthf(1.f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (_camera.ClearFlags == CameraClearFlags::Depth) {
        glClearDepthf(1.f);
        glClear(GL_DEPTH_BUFFER_BIT);
    }

    // With the depth test off, GL writes no depth either, so the background stays behind
    // everything drawn after it.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    if (Texture* background = _camera.BackgroundTexture.Get())
        DrawTextured(background, nullptr, _camera.BackgroundUvRect);
    else if (RenderTarget* target = _camera.BackgroundTarget.Get())
        DrawTextured(nullptr, target, _camera.BackgroundUvRect);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    Shader& shader = device.Resources().Program("mesh");
    shader.Use();
    shader.Set("uViewProjection", _camera.GetViewProjectionMatrix());
    shader.Set("uMainTex", 0);
    shader.Set("uLightmap", 1);
    shader.Set("uMetalRoughTex", 2);
    shader.Set("uNormalTex", 3);
    shader.Set("uEmissiveTex", 4);
    shader.Set("uOcclusionTex", 5);
    shader.Set("uCameraPosition", _camera.GetTransform()->GetPosition());
    SetLights(shader);
    // The lookup gives GL_INVALID_INDEX when the program has no active Joints block, and then
    // nothing is bound. Otherwise binding point 0 links the block to the buffer that SetSkin
    // fills.
    if (const GLuint block = glGetUniformBlockIndex(shader.Program(), "Joints"); block != GL_INVALID_INDEX) {
        glUniformBlockBinding(shader.Program(), block, 0);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, device.Resources().JointBuffer());
    }
    std::vector<glm::mat4> joints;
    const auto& lightmaps = engine::LightingSettings::Current().GetLightmaps();
    for (const Item& item : Collect(_camera)) {
        const Material& material = *item.Material;
        ApplyState(material, item.Model);
        shader.Set("uModel", item.Model);
        // The inverse transpose keeps normals perpendicular under uneven scale: a scale of (2, 1,
        // 1) multiplies a normal's x by 0.5. The matrix must be invertible.
        shader.Set("uNormalMatrix", glm::transpose(glm::inverse(glm::mat3(item.Model))));
        shader.Set("uColor", material.Color);
        shader.Set("uMainST", material.MainTextureScaleOffset);
        shader.Set("uPointSize", std::clamp(material.PointSize, 1.f, device.GetInfo().MaxPointSize));
        glLineWidth(std::clamp(material.LineWidth, 1.f, device.GetInfo().MaxLineWidth));
        // Lit gives 1, Standard 3 and other shading 0. A lightmap found below replaces 1 or 3 with
        // 2; mode 0 never looks for one.
        int mode = material.Shading == ShadingMode::Lit ? 1 : material.Shading == ShadingMode::Standard ? 3 : 0;
        const int index = item.Renderer->LightmapIndex;
        // An index outside the list, such as -1, or a lookup that returns null leaves the mode as
        // it is.
        if (mode != 0 && index >= 0 && size_t(index) < lightmaps.size())
            if (Texture* map = _lightmaps(lightmaps[size_t(index)].LightmapColor)) {
                BindTexture(map, 1);
                shader.Set("uLightmapST", item.Renderer->LightmapScaleOffset);
                mode = 2;
            }
        shader.Set("uMode", mode);
        shader.Set("uHasNormals", item.Mesh->GetNormals().empty() ? 0 : 1);
        BindTexture(material.MainTexture.Get(), 0);
        SetSurface(shader, material);
        // Items without skinning set the flag to 0, so joints left in the buffer by an earlier
        // item do not affect them.
        shader.Set("uSkinned", SetSkin(*item.Renderer, *item.Mesh, joints) ? 1 : 0);
        DrawMesh(*item.Mesh, item.SubMesh);
    }
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
}

// Sets no framebuffer, viewport, depth or blend state, so the caller must have these ready.
// _texture wins over _target, and with neither white is bound; _filter, when given, replaces the
// source's own filter mode.
void DrawTextured(Texture* _texture, RenderTarget* _target, const glm::vec4& _uvRect, const glm::vec4& _dest,
                  const glm::vec4& _color, std::optional<FilterMode> _filter) {
    GraphicsDevice& device = GraphicsDevice::Current();
    Shader& shader = device.Resources().Program("blit");
    if (_texture || !_target) BindTexture(_texture, 0, _filter);
    else BindTextureName(_target->ColorTexture(), 0, _filter.value_or(_target->GetFilterMode()));
    shader.Use();
    shader.Set("uTexture", 0);
    shader.Set("uUvRect", _uvRect);
    shader.Set("uDestRect", _dest);
    shader.Set("uColor", _color);
    glBindVertexArray(device.Resources().EmptyVertexArray());
    // No vertex buffer is filled for this: the strip's four vertices form the rectangle's two
    // triangles, placed through the uniforms.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
}

} // namespace render::detail

#pragma once
// render::Material: how a mesh renderer's surface is shaded.
//  - Lit: Lambert under the directional lights and ambient; Unlit: colour only;
//  - Standard: glTF 2.0 metallic-roughness (base colour factor × texture, metallic and
//    roughness factors × the texture's blue and green, a tangent-space normal map scaled by
//    NormalScale, emissive factor × texture, occlusion texture's red by OcclusionStrength)
//    under the same lights; tangents come from the screen-space derivatives of position and uv.
// Lighting (Lit and Standard) = the first four active enabled lights + ambient, both scaled
// by the light estimate (RenderSettings). Colours are linear; textures are sampled as stored.
// Alpha: Opaque; AlphaClip drops fragments whose alpha is below AlphaCutoff (glTF "MASK",
// drawn with the opaque ones); Transparent blends (drawn after opaque, far to near).
// Culling Off draws both sides; back faces are lit with the flipped normal.
//
// Light-mapped renderers (engine::Renderer::LightmapIndex >= 0) replace the dynamic lighting
// of a lit material by the light map's colour.
//
// Ownership: shared (std::shared_ptr) by the renderers that use it; textures are not owned
// (engine::Ref, drawn as if absent once destroyed). Main thread.
#include <memory>

#include <glm/glm.hpp>

#include "platform/engine/Ref.h"
#include "platform/render/Texture.h"

namespace render {

enum class ShadingMode : uint8_t { Lit, Unlit, Standard };
enum class CullMode : uint8_t { Back, Front, Off };
enum class BlendMode : uint8_t { Opaque, Transparent };  // Transparent: alpha blended, drawn after opaque, far to near

class Material {
public:
    Material() = default;
    explicit Material(const glm::vec4& _color, ShadingMode _shading = ShadingMode::Lit)
        : Shading(_shading), Color(_color) {}

    ShadingMode Shading = ShadingMode::Lit;
    glm::vec4 Color{1.f};                          // linear RGBA, multiplied with the texture
    engine::Ref<Texture> MainTexture;
    glm::vec4 MainTextureScaleOffset{1.f, 1.f, 0.f, 0.f};
    CullMode Cull = CullMode::Back;
    BlendMode Blend = BlendMode::Opaque;
    bool AlphaClip = false;
    float AlphaCutoff = 0.5f;
    bool DepthWrite = true;
    float PointSize = 1.f;                         // pixels, for point meshes
    float LineWidth = 1.f;                         // pixels, clamped to what the device draws

    // Standard shading only.
    float Metallic = 1.f;
    float Roughness = 1.f;
    engine::Ref<Texture> MetallicRoughnessTexture;  // G roughness, B metallic
    engine::Ref<Texture> NormalTexture;
    float NormalScale = 1.f;
    glm::vec3 Emissive{0.f};
    engine::Ref<Texture> EmissiveTexture;
    engine::Ref<Texture> OcclusionTexture;          // R
    float OcclusionStrength = 1.f;
};

} // namespace render

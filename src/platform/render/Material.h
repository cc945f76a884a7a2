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
// A material is an engine object (instance id, name, Refs), so scripts can hold a handle to
// it; Clone() makes an instance with the same properties and its own id. A renderer's
// instances (MeshRenderer::GetMaterials) are such clones.
//
// Ownership: shared (std::shared_ptr) by the renderers that use it; textures are not owned
// (engine::Ref, drawn as if absent once destroyed). Main thread.
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/engine/Object.h"
#include "platform/engine/Ref.h"
#include "platform/render/Texture.h"

namespace render {

enum class ShadingMode : uint8_t { Lit, Unlit, Standard };
enum class CullMode : uint8_t { Back, Front, Off };
enum class BlendMode : uint8_t { Opaque, Transparent };  // Transparent: alpha blended, drawn after opaque, far to near

// The copyable part of a material: everything that decides how it draws.
struct MaterialProperties {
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

class Material final : public engine::Object, public MaterialProperties {
public:
    Material() : engine::Object("Material") {}
    explicit Material(const glm::vec4& _color, ShadingMode _shading = ShadingMode::Lit) : Material() {
        Shading = _shading;
        Color = _color;
    }
    Material(std::string _name, const MaterialProperties& _properties)
        : engine::Object(std::move(_name)), MaterialProperties(_properties) {}

    // A new material with these properties, named "<name> (Instance)".
    std::shared_ptr<Material> Clone() const {
        return std::make_shared<Material>(GetName() + " (Instance)", static_cast<const MaterialProperties&>(*this));
    }
};

} // namespace render

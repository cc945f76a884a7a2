#pragma once
// render::Material: how a mesh renderer's surface is shaded: lit (the directional light and
// ambient), unlit, colour times main texture (white when none), culling, blending, and the
// size of points and width of lines for point and line meshes.
//
// Light-mapped renderers (engine::Renderer::LightmapIndex >= 0) replace the dynamic lighting
// of a lit material by the light map's colour.
//
// Ownership: shared (std::shared_ptr) by the renderers that use it; the texture is not owned
// (engine::Ref, drawn white once destroyed). Main thread.
#include <memory>

#include <glm/glm.hpp>

#include "platform/engine/Ref.h"
#include "platform/render/Texture.h"

namespace render {

enum class ShadingMode : uint8_t { Lit, Unlit };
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
    bool DepthWrite = true;
    float PointSize = 1.f;                         // pixels, for point meshes
    float LineWidth = 1.f;                         // pixels, clamped to what the device draws
};

} // namespace render

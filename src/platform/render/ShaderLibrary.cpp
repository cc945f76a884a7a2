// The built-in programs, by name. Attribute locations are fixed per program family so meshes
// and interface batches bind without querying: mesh 0 position, 1 normal, 2 uv, 3 uv2 (light
// map), 4 colour; interface 0 position, 1 uv, 2 colour, 3 local offset, 4 half size + radius,
// 5 clip rectangle.
#include <array>

#include "platform/render/Shader.h"
#include "platform/render/detail/ParticleShaders.h"

namespace render {
namespace {

// Lit, unlit and light-mapped surfaces, points and lines. uMode: 0 unlit, 1 lit by the
// directional light and ambient, 2 light-mapped. A mesh without normals (uHasNormals 0) is drawn
// at full light, so point clouds and lines need no normals.
constexpr std::string_view MeshVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec2 aUv2;
layout(location = 4) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform mat3 uNormalMatrix;
uniform vec4 uMainST;
uniform vec4 uLightmapST;
uniform float uPointSize;
out vec3 vNormal;
out vec2 vUv;
out vec2 vUv2;
out vec4 vColor;
void main() {
    gl_Position = uViewProjection * (uModel * vec4(aPosition, 1.0));
    vNormal = uNormalMatrix * aNormal;
    vUv = aUv * uMainST.xy + uMainST.zw;
    vUv2 = aUv2 * uLightmapST.xy + uLightmapST.zw;
    vColor = aColor;
    gl_PointSize = uPointSize;
}
)";

constexpr std::string_view MeshFragment = R"(#version 300 es
precision highp float;
in vec3 vNormal;
in vec2 vUv;
in vec2 vUv2;
in vec4 vColor;
uniform vec4 uColor;
uniform sampler2D uMainTex;
uniform sampler2D uLightmap;
uniform int uMode;
uniform int uHasNormals;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
out vec4 fragColor;
void main() {
    vec4 albedo = texture(uMainTex, vUv) * uColor * vColor;
    vec3 light = vec3(1.0);
    if (uMode == 1 && uHasNormals != 0) {
        vec3 n = normalize(vNormal);
        light = uAmbient + uLightColor * max(dot(n, -uLightDirection), 0.0);
    } else if (uMode == 2) {
        light = texture(uLightmap, vUv2).rgb;
    }
    fragColor = vec4(albedo.rgb * light, albedo.a);
}
)";

// Interface quads in screen pixels: colour times texture, rounded corners by a signed
// distance in the quad's own space, clipped to a screen rectangle, and optionally masked by
// the alpha of a mask texture over an axis-aligned screen rectangle (with its own corners).
constexpr std::string_view UiVertex = R"(#version 300 es
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aLocal;
layout(location = 4) in vec3 aShape;
layout(location = 5) in vec4 aClip;
layout(location = 6) in vec4 aMaskRect;
layout(location = 7) in vec4 aMaskUv;
layout(location = 8) in vec2 aMaskShape;
uniform vec2 uScreenSize;
out vec2 vUv;
out vec4 vColor;
out vec2 vLocal;
flat out vec3 vShape;
flat out vec4 vClip;
flat out vec4 vMaskRect;
flat out vec4 vMaskUv;
flat out vec2 vMaskShape;
void main() {
    gl_Position = vec4(aPosition / uScreenSize * 2.0 - 1.0, 0.0, 1.0);
    vUv = aUv;
    vColor = aColor;
    vLocal = aLocal;
    vShape = aShape;
    vClip = aClip;
    vMaskRect = aMaskRect;
    vMaskUv = aMaskUv;
    vMaskShape = aMaskShape;
}
)";

constexpr std::string_view UiFragment = R"(#version 300 es
precision highp float;
in vec2 vUv;
in vec4 vColor;
in vec2 vLocal;
flat in vec3 vShape;
flat in vec4 vClip;
flat in vec4 vMaskRect;
flat in vec4 vMaskUv;
flat in vec2 vMaskShape;
uniform sampler2D uTexture;
uniform sampler2D uMask;
out vec4 fragColor;
float RoundedCoverage(vec2 local, vec2 halfSize, float radius) {
    vec2 q = abs(local) - halfSize + radius;
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
    return clamp(0.5 - d, 0.0, 1.0);
}
void main() {
    vec2 p = gl_FragCoord.xy;
    if (p.x < vClip.x || p.y < vClip.y || p.x >= vClip.z || p.y >= vClip.w) discard;
    vec4 color = texture(uTexture, vUv) * vColor;
    float radius = vShape.z;
    if (radius > 0.0) color.a *= RoundedCoverage(vLocal, vShape.xy, radius);
    if (vMaskShape.x > 0.5) {
        if (p.x < vMaskRect.x || p.y < vMaskRect.y || p.x >= vMaskRect.z || p.y >= vMaskRect.w) discard;
        vec2 size = vMaskRect.zw - vMaskRect.xy;
        vec2 t = (p - vMaskRect.xy) / size;
        float m = texture(uMask, vMaskUv.xy + t * vMaskUv.zw).a;
        if (vMaskShape.y > 0.0) m *= RoundedCoverage((t - 0.5) * size, size * 0.5, vMaskShape.y);
        color.a *= m;
    }
    if (color.a <= 0.0) discard;
    fragColor = color;
}
)";

// A texture over a rectangle of the viewport (the camera background, the scaler, copies);
// four vertices from gl_VertexID, no attributes.
constexpr std::string_view BlitVertex = R"(#version 300 es
uniform vec4 uDestRect;
uniform vec4 uUvRect;
out vec2 vUv;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    vUv = uUvRect.xy + corner * uUvRect.zw;
    gl_Position = vec4(mix(uDestRect.xy, uDestRect.zw, corner), 0.0, 1.0);
}
)";

constexpr std::string_view BlitFragment = R"(#version 300 es
precision highp float;
in vec2 vUv;
uniform sampler2D uTexture;
uniform vec4 uColor;
out vec4 fragColor;
void main() {
    fragColor = texture(uTexture, vUv) * uColor;
}
)";

constexpr std::array<ShaderSource, 4> Builtins{{
    {"mesh", MeshVertex, MeshFragment},
    {"ui", UiVertex, UiFragment},
    {"blit", BlitVertex, BlitFragment},
    {"particle", detail::ParticleVertex, detail::ParticleFragment},
}};

} // namespace

const ShaderSource* FindBuiltinShader(std::string_view _name) {
    for (const ShaderSource& source : Builtins)
        if (source.Name == _name) return &source;
    return nullptr;
}

} // namespace render

// The built-in programs, by name. Attribute locations are fixed per program family so meshes
// and interface batches bind without querying: mesh 0 position, 1 normal, 2 uv, 3 uv2 (light
// map), 4 colour, 5 joints, 6 joint weights; interface 0 position, 1 uv, 2 colour, 3 local offset, 4 half size + radius,
// 5 clip rectangle.
#include <array>

#include "platform/render/Shader.h"
#include "platform/render/detail/ParticleShaders.h"

namespace render {
namespace {

// Lit, unlit, light-mapped and metallic-roughness surfaces, points and lines. uMode: 0 unlit,
// 1 lit by the directional lights and ambient, 2 light-mapped, 3 standard (metallic-roughness).
// A mesh without normals (uHasNormals 0) is drawn at full light, so point clouds and lines need
// no normals. Skinned meshes (uSkinned 1) blend four joint matrices of the Joints block per
// vertex; the block holds 128 (8 KB, within every device's uniform block size).
constexpr std::string_view MeshVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec2 aUv2;
layout(location = 4) in vec4 aColor;
layout(location = 5) in vec4 aJoints;
layout(location = 6) in vec4 aWeights;
layout(std140) uniform Joints { mat4 uJoints[128]; };
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform mat3 uNormalMatrix;
uniform vec4 uMainST;
uniform vec4 uLightmapST;
uniform float uPointSize;
uniform int uSkinned;
out vec3 vNormal;
out vec3 vWorld;
out vec2 vUv;
out vec2 vUv2;
out vec4 vColor;
void main() {
    vec4 local = vec4(aPosition, 1.0);
    vec3 normal = aNormal;
    if (uSkinned != 0) {
        mat4 skin = aWeights.x * uJoints[int(aJoints.x)] + aWeights.y * uJoints[int(aJoints.y)] +
                    aWeights.z * uJoints[int(aJoints.z)] + aWeights.w * uJoints[int(aJoints.w)];
        local = skin * local;
        normal = mat3(skin) * normal;
    }
    vec4 world = uModel * local;
    gl_Position = uViewProjection * world;
    vWorld = world.xyz;
    vNormal = uNormalMatrix * normal;
    vUv = aUv * uMainST.xy + uMainST.zw;
    vUv2 = aUv2 * uLightmapST.xy + uLightmapST.zw;
    vColor = aColor;
    gl_PointSize = uPointSize;
}
)";

constexpr std::string_view MeshFragment = R"(#version 300 es
precision highp float;
in vec3 vNormal;
in vec3 vWorld;
in vec2 vUv;
in vec2 vUv2;
in vec4 vColor;
uniform vec4 uColor;
uniform sampler2D uMainTex;
uniform sampler2D uLightmap;
uniform sampler2D uMetalRoughTex;
uniform sampler2D uNormalTex;
uniform sampler2D uEmissiveTex;
uniform sampler2D uOcclusionTex;
uniform int uMode;
uniform int uHasNormals;
uniform int uHasNormalTex;
uniform float uAlphaCutoff;
uniform float uMetallic;
uniform float uRoughness;
uniform float uNormalScale;
uniform vec3 uEmissive;
uniform float uOcclusionStrength;
uniform int uLightCount;
uniform vec3 uLightDirections[4];
uniform vec3 uLightColors[4];
uniform vec3 uAmbient;
uniform vec4 uLightEstimate;
uniform vec3 uCameraPosition;
out vec4 fragColor;
const float PI = 3.14159265;

vec3 SurfaceNormal() {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    if (uHasNormalTex == 0) return n;
    // Tangent frame from the derivatives of position and uv; the sign keeps it right for
    // either winding of the screen axes against the surface.
    vec3 dp1 = dFdx(vWorld), dp2 = dFdy(vWorld);
    vec2 duv1 = dFdx(vUv), duv2 = dFdy(vUv);
    vec3 dp2perp = cross(dp2, n), dp1perp = cross(n, dp1);
    vec3 t = dp2perp * duv1.x + dp1perp * duv2.x;
    vec3 b = dp2perp * duv1.y + dp1perp * duv2.y;
    float scale = inversesqrt(max(max(dot(t, t), dot(b, b)), 1e-20)) * sign(dot(n, cross(dp1, dp2)));
    vec3 m = texture(uNormalTex, vUv).xyz * 2.0 - 1.0;
    m.xy *= uNormalScale;
    return normalize(mat3(t * scale, b * scale, n) * m);
}

vec3 Standard(vec3 base) {
    vec3 n = SurfaceNormal();
    vec4 mr = texture(uMetalRoughTex, vUv);
    float metal = clamp(uMetallic * mr.b, 0.0, 1.0);
    float rough = clamp(uRoughness * mr.g, 0.04, 1.0);
    vec3 f0 = mix(vec3(0.04), base, metal);
    vec3 diffuse = base * (1.0 - metal);
    vec3 v = normalize(uCameraPosition - vWorld);
    float nv = max(dot(n, v), 1e-4);
    float a2 = rough * rough * rough * rough;
    float k = (rough + 1.0) * (rough + 1.0) / 8.0;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < uLightCount; ++i) {
        vec3 l = -uLightDirections[i];
        float nl = max(dot(n, l), 0.0);
        if (nl <= 0.0) continue;
        vec3 h = normalize(l + v);
        float nh = max(dot(n, h), 0.0);
        float d = a2 / (PI * pow(nh * nh * (a2 - 1.0) + 1.0, 2.0));
        float g = (nl / (nl * (1.0 - k) + k)) * (nv / (nv * (1.0 - k) + k));
        vec3 f = f0 + (1.0 - f0) * pow(1.0 - max(dot(v, h), 0.0), 5.0);
        // Lambert without 1/pi, so a white light of intensity 1 head-on gives the base colour.
        sum += (diffuse + PI * d * g * f / (4.0 * nl * nv)) * uLightColors[i] * nl;
    }
    float ao = mix(1.0, texture(uOcclusionTex, vUv).r, uOcclusionStrength);
    vec3 lit = (sum + uAmbient * (diffuse + f0) * ao) * uLightEstimate.rgb * uLightEstimate.a;
    return lit + uEmissive * texture(uEmissiveTex, vUv).rgb;
}

void main() {
    vec4 albedo = texture(uMainTex, vUv) * uColor * vColor;
    if (albedo.a < uAlphaCutoff) discard;
    if (uMode == 3) {
        vec3 color = uHasNormals != 0 ? Standard(albedo.rgb) : albedo.rgb;
        fragColor = vec4(color, albedo.a);
        return;
    }
    vec3 light = vec3(1.0);
    if (uMode == 1 && uHasNormals != 0) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        light = uAmbient;
        for (int i = 0; i < uLightCount; ++i) light += uLightColors[i] * max(dot(n, -uLightDirections[i]), 0.0);
        light *= uLightEstimate.rgb * uLightEstimate.a;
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

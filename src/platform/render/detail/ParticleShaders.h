#pragma once
// The "particle" program: billboards made on the CPU (world positions), coloured per vertex,
// times the system's texture, or a soft round dot when it has none (uDot 1). Attribute
// locations: 0 position, 1 uv, 2 colour.
#include <string_view>

namespace render::detail {

constexpr std::string_view ParticleVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
    vUv = aUv;
    vColor = aColor;
}
)";

constexpr std::string_view ParticleFragment = R"(#version 300 es
precision highp float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform int uDot;
out vec4 fragColor;
void main() {
    vec4 texel = texture(uTexture, vUv);
    if (uDot != 0) texel = vec4(1.0, 1.0, 1.0, 1.0 - smoothstep(0.5, 1.0, length(vUv * 2.0 - 1.0)));
    fragColor = texel * vColor;
}
)";

} // namespace render::detail

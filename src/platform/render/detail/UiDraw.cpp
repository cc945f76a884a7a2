/*
 * Draws a list of interface quads in list order, merging neighbours with the same sources into one
 * draw call. DrawUi first walks the list on the CPU, where AppendQuad writes six vertices per quad
 * and each Batch records its range; it then sets the GL state, uploads the vertices once and draws
 * the batches. Colour, clip, rounding and mask geometry travel in the vertices, so just a change
 * of texture, target or mask texture starts a new batch. Depth is neither tested nor written, so
 * later quads cover earlier ones.
 */
#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/render/GraphicsDevice.h"
#include "platform/render/RenderTarget.h"
#include "platform/render/detail/Draw.h"
#include "platform/render/detail/GpuResources.h"
#include "platform/render/detail/TextureGpu.h"

namespace render::detail {
namespace {

// One interface vertex; the layout matches the "ui" program's attribute locations.
struct UiVertex {
    glm::vec2 Position;
    glm::vec2 Uv;
    glm::vec4 Color;
    // Position relative to the quad's centre along its own axes, in the units of Shape, so it
    // stays valid when the quad is rotated.
    glm::vec2 Local;
    glm::vec3 Shape;  // half width, half height, corner radius
    glm::vec4 Clip;   // x0, y0, x1, y1 in screen pixels
    glm::vec4 MaskRect;   // x0, y0, x1, y1 in screen pixels
    glm::vec4 MaskUv;     // x, y, width, height
    glm::vec2 MaskShape;  // enabled, corner radius
};

struct Batch {
    render::Texture* Texture;
    render::RenderTarget* Target;
    render::Texture* Mask;
    // First and Count are in vertices, six to a quad.
    GLint First;
    GLsizei Count;
};

// A disabled mask counts as no texture, so a leftover pointer in it does not split a batch.
render::Texture* MaskTexture(const UiQuad& _q) { return _q.Mask.Enabled ? _q.Mask.Texture : nullptr; }

// Compared with the last batch alone, because joining an earlier one would change the drawing
// order: sources A, B, A make three batches.
bool SameSource(const Batch& _b, const UiQuad& _q) {
    return _b.Texture == _q.Texture && _b.Target == _q.Target && _b.Mask == MaskTexture(_q);
}

void AppendQuad(const UiQuad& _q, std::vector<UiVertex>& _out) {
    const glm::vec2 bl = _q.Corners[0], br = _q.Corners[1], tr = _q.Corners[2], tl = _q.Corners[3];
    // Measured along the bottom and left edges, which holds under rotation but expects opposite
    // edges to be equally long.
    const float hw = glm::length(br - bl) * 0.5f, hh = glm::length(tl - bl) * 0.5f;
    // The radius is held between 0 and the shorter half side: a 100 x 40 quad asking for 30 gets
    // 20.
    const glm::vec3 shape{hw, hh, std::min(std::max(_q.CornerRadius, 0.f), std::min(hw, hh))};
    // An unclipped quad gets bounds far beyond a screen's size, so it can share a batch with
    // clipped ones.
    const glm::vec4 clip = _q.Clipped ? glm::vec4(_q.ClipRect.X, _q.ClipRect.Y, _q.ClipRect.X + _q.ClipRect.Width,
                                                  _q.ClipRect.Y + _q.ClipRect.Height)
                                      : glm::vec4(-1e9f, -1e9f, 1e9f, 1e9f);
    const float u0 = _q.UvRect.X, v0 = _q.UvRect.Y, u1 = _q.UvRect.X + _q.UvRect.Width, v1 = _q.UvRect.Y + _q.UvRect.Height;
    const std::array<glm::vec2, 4> uvs = _q.CornerUvs ? _q.Uvs : std::array<glm::vec2, 4>{{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}};
    const UiMask& m = _q.Mask;
    const glm::vec4 maskRect(m.Rect.X, m.Rect.Y, m.Rect.X + m.Rect.Width, m.Rect.Y + m.Rect.Height);
    const glm::vec4 maskUv(m.UvRect.X, m.UvRect.Y, m.UvRect.Width, m.UvRect.Height);
    const float maxRadius = std::min(m.Rect.Width, m.Rect.Height) * 0.5f;
    // std::clamp needs its upper bound to be no less than the lower one, so a negative mask size
    // is raised to 0 first.
    const glm::vec2 maskShape(m.Enabled ? 1.f : 0.f, std::clamp(m.CornerRadius, 0.f, std::max(maxRadius, 0.f)));
    const UiVertex corners[4] = {
        {bl, uvs[0], _q.Color, {-hw, -hh}, shape, clip, maskRect, maskUv, maskShape},
        {br, uvs[1], _q.Color, {hw, -hh}, shape, clip, maskRect, maskUv, maskShape},
        {tr, uvs[2], _q.Color, {hw, hh}, shape, clip, maskRect, maskUv, maskShape},
        {tl, uvs[3], _q.Color, {-hw, hh}, shape, clip, maskRect, maskUv, maskShape},
    };
    // Two triangles sharing the diagonal from bottom left to top right.
    for (int i : {0, 1, 2, 0, 2, 3}) _out.push_back(corners[i]);
}

} // namespace

size_t DrawUi(const UiDrawList& _list, int _width, int _height) {
    if (_list.Quads.empty()) return 0;
    GraphicsDevice& device = GraphicsDevice::Current();
    std::vector<UiVertex> vertices;
    vertices.reserve(_list.Quads.size() * 6);
    std::vector<Batch> batches;
    for (const UiQuad& quad : _list.Quads) {
        // A batch starts at the current vertex count: after two quads, the next one starts at 12.
        if (batches.empty() || !SameSource(batches.back(), quad))
            batches.push_back({quad.Texture, quad.Target, MaskTexture(quad), GLint(vertices.size()), 0});
        AppendQuad(quad, vertices);
        batches.back().Count += 6;
    }

    glViewport(0, 0, _width, _height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    const GpuResources& resources = device.Resources();
    glBindVertexArray(resources.UiVertexArray());
    glBindBuffer(GL_ARRAY_BUFFER, resources.UiVertexBuffer());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(UiVertex)), vertices.data(), GL_STREAM_DRAW);
    // Each pointer call records the buffer bound to GL_ARRAY_BUFFER at that moment, so the vertex
    // buffer must be bound before these run.
    auto attribute = [](GLuint _location, GLint _components, size_t _offset) {
        glEnableVertexAttribArray(_location);
        glVertexAttribPointer(_location, _components, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                              reinterpret_cast<const void*>(_offset));
    };
    attribute(0, 2, offsetof(UiVertex, Position));
    attribute(1, 2, offsetof(UiVertex, Uv));
    attribute(2, 4, offsetof(UiVertex, Color));
    attribute(3, 2, offsetof(UiVertex, Local));
    attribute(4, 3, offsetof(UiVertex, Shape));
    attribute(5, 4, offsetof(UiVertex, Clip));
    attribute(6, 4, offsetof(UiVertex, MaskRect));
    attribute(7, 4, offsetof(UiVertex, MaskUv));
    attribute(8, 2, offsetof(UiVertex, MaskShape));

    Shader& shader = device.Resources().Program("ui");
    shader.Use();
    shader.Set("uScreenSize", glm::vec2(float(_width), float(_height)));
    shader.Set("uTexture", 0);
    shader.Set("uMask", 1);
    for (const Batch& batch : batches) {
        // The mask first: an upload binds on the active unit, which must then be unit 0.
        BindTexture(batch.Mask, 1);
        // BindTexture left unit 1 active; without this, an upload of the colour texture would bind
        // it there in place of the mask.
        glActiveTexture(GL_TEXTURE0);
        // A texture wins over a target, and with neither the null texture binds white.
        if (batch.Texture || !batch.Target) BindTexture(batch.Texture, 0);
        else BindTextureName(batch.Target->ColorTexture(), 0, batch.Target->GetFilterMode());
        glDrawArrays(GL_TRIANGLES, batch.First, batch.Count);
    }
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    // Counts quads, not draw calls.
    return _list.Quads.size();
}

} // namespace render::detail

#pragma once
// render::UiDrawList: what the interface toolkit hands the renderer for one canvas: quads
// in screen pixels (origin bottom-left, the screen's size), drawn in list order over the 3D
// view, alpha blended, without depth.
//
// A quad is four corners (bottom-left, bottom-right, top-right, top-left of the rectangle,
// so rotated and scaled rectangles are exact), a colour multiplied with the texture (white
// when Texture and Target are null), the texture's uv rectangle (origin bottom-left, 0..1),
// a corner radius in the rectangle's own pixels (rounded images; 0: square), and an optional
// clip rectangle in screen pixels (scroll views, masks): fragments outside it are dropped.
// A quad may give a uv per corner instead of the rectangle (cut shapes such as radial fills,
// where the corners are not a rectangle's), and an alpha mask: an axis-aligned screen
// rectangle with a texture's uv rectangle and a corner radius; fragments outside it are
// dropped and the rest take the mask texture's alpha (white without a texture) as a factor.
// Texts are quads of a glyph atlas texture with the text colour.
//
// The renderer reads the list while drawing the screen (FrameRenderer::AddUiProvider); the
// texture pointers must stay valid until the provider's fill returns and the screen is drawn,
// which happens within the same call. Main thread.
#include <array>
#include <vector>

#include <glm/glm.hpp>

namespace render {

class Texture;
class RenderTarget;

struct UiRect {
    float X = 0.f, Y = 0.f, Width = 0.f, Height = 0.f;
    friend bool operator==(const UiRect&, const UiRect&) = default;
};

struct UiMask {
    bool Enabled = false;
    render::Texture* Texture = nullptr;  // null: the rectangle (and its corners) alone
    UiRect Rect;                         // screen pixels
    UiRect UvRect{0.f, 0.f, 1.f, 1.f};
    float CornerRadius = 0.f;            // screen pixels
};

struct UiQuad {
    std::array<glm::vec2, 4> Corners{};  // bottom-left, bottom-right, top-right, top-left
    glm::vec4 Color{1.f};
    render::Texture* Texture = nullptr;
    render::RenderTarget* Target = nullptr;      // a render target's colour, when Texture is null
    UiRect UvRect{0.f, 0.f, 1.f, 1.f};
    float CornerRadius = 0.f;
    bool Clipped = false;
    UiRect ClipRect;
    bool CornerUvs = false;              // Uvs (per corner, same order) instead of UvRect
    std::array<glm::vec2, 4> Uvs{};
    UiMask Mask;
};

struct UiDrawList {
    std::vector<UiQuad> Quads;

    // An axis-aligned rectangle; returns the quad for further settings.
    UiQuad& AddRect(const UiRect& _rect, const glm::vec4& _color, render::Texture* _texture = nullptr,
                    const UiRect& _uv = {0.f, 0.f, 1.f, 1.f}, float _cornerRadius = 0.f);
    void Clear() { Quads.clear(); }
};

} // namespace render

/*
 * Draws a label by laying out its string once and turning each glyph into a textured quad. The
 * layout is kept beside copies of the inputs that produced it, so writing the public fields
 * directly is enough: the next GetLayout compares them and rebuilds. Populate and the size getters
 * share that cache, while LayoutFor computes a separate layout and leaves the cache alone.
 */
#include "platform/ui/Text.h"

#include <cmath>

#include "platform/render/UiDrawList.h"
#include "platform/ui/GlyphAtlas.h"

namespace ui {

void Text::DescribeType(engine::TypeBuilder<Text>& _type) {
    _type.Base<Graphic>()
        .Field("Text", &Text::Value)
        .Field("Font", &Text::Font)
        .Field("FontSize", &Text::FontSize)
        .Field("FontStyle", &Text::FontStyle)
        .Field("Alignment", &Text::Alignment)
        .Field("HorizontalOverflow", &Text::HorizontalOverflow)
        .Field("VerticalOverflow", &Text::VerticalOverflow)
        .Field("LineSpacing", &Text::LineSpacing);
}

TextSettings Text::GetSettings() const {
    TextSettings settings;
    settings.Font = Font;
    settings.FontSize = static_cast<float>(FontSize);
    settings.Style = FontStyle;
    settings.Alignment = Alignment;
    settings.HorizontalOverflow = HorizontalOverflow;
    settings.VerticalOverflow = VerticalOverflow;
    settings.LineSpacing = LineSpacing;
    return settings;
}

glm::vec2 Text::BoxSize() const {
    const engine::RectTransform* rect = GetRectTransform();
    return rect ? rect->GetSize() : glm::vec2(0.f);
}

const TextLayout& Text::GetLayout() {
    const TextSettings settings = GetSettings();
    const glm::vec2 box = BoxSize();
    // cachedBox starts at (-1, -1), which no box of zero or positive size equals, so the first
    // call lays out even an empty label.
    if (box != cachedBox || settings != cachedSettings || Value != cachedText) {
        cached = LayoutText(Value, settings, box);
        cachedBox = box;
        cachedSettings = settings;
        cachedText = Value;
    }
    return cached;
}

TextLayout Text::LayoutFor(std::string_view _text) const { return LayoutText(_text, GetSettings(), BoxSize()); }

void Text::Populate(const GraphicDrawContext& _context) {
    const TextLayout& layout = GetLayout();
    if (layout.Glyphs.empty() || FontSize <= 0) return;
    // Rasterise at the on-screen size; quads are sized back into local units.
    const int pixelSize = std::max(1, static_cast<int>(std::lround(static_cast<float>(FontSize) * _context.PixelsPerUnit)));
    // With FontSize 14 and 1.5 pixels per unit, glyphs are rasterised at 21 pixels and one pixel
    // is 14 / 21 = 0.667 units, so a bitmap 12 pixels wide covers 8 units.
    const float unitsPerPixel = static_cast<float>(FontSize) / static_cast<float>(pixelSize);
    for (const LaidOutGlyph& glyph : layout.Glyphs) {
        const GlyphAtlas::Entry& entry = _context.Atlas->Get(*glyph.Face, glyph.Glyph, pixelSize);
        if (entry.Page < 0) continue;
        // Top is measured up from the baseline, so the quad's lower edge is Top - Height: a Top of
        // 10 and a Height of 13 reach 3 pixels below the baseline.
        const engine::Rect quad{_context.Rect.X + glyph.Position.x + static_cast<float>(entry.Left) * unitsPerPixel,
                                _context.Rect.Y + glyph.Position.y + static_cast<float>(entry.Top - entry.Height) * unitsPerPixel,
                                static_cast<float>(entry.Width) * unitsPerPixel,
                                static_cast<float>(entry.Height) * unitsPerPixel};
        _context.AddQuad(quad, Color, _context.Atlas->GetPage(entry.Page), entry.Uv);
    }
}

} // namespace ui

#pragma once
// ui::Text: a label. Lays out its Text (UTF-8) in its RectTransform's rectangle with its
// settings (ui::LayoutText, TextLayout.h) and draws the visible glyphs in its Color from
// the engine's glyph atlas, rasterised at the size they have on screen.
// The layout is cached and made again when the text, a setting or the rectangle's size
// changes. Counts are UTF-16 code units. Main thread.
#include <string>
#include <string_view>

#include "platform/ui/Graphic.h"
#include "platform/ui/TextLayout.h"

namespace ui {

class Text : public Graphic {
    TESSEL_COMPONENT(Text)
public:
    std::string Value;  // template field "Text"
    std::string Font;   // family; empty: "Default"
    int FontSize = 14;
    ui::FontStyle FontStyle = ui::FontStyle::Normal;
    TextAnchor Alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode HorizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode VerticalOverflow = VerticalWrapMode::Truncate;
    float LineSpacing = 1.f;

    const std::string& GetText() const { return Value; }
    void SetText(std::string _text) { Value = std::move(_text); }
    TextSettings GetSettings() const;

    // The layout of the current text in the current rectangle.
    const TextLayout& GetLayout();
    // How _text would lay out in this label as it is now (for fitting texts).
    TextLayout LayoutFor(std::string_view _text) const;
    // Characters visible in the rectangle (UTF-16 units).
    size_t GetVisibleCharacterCount() { return GetLayout().VisibleCharacterCount; }
    float GetPreferredWidth() { return GetLayout().PreferredSize.x; }
    float GetPreferredHeight() { return GetLayout().PreferredSize.y; }

    void Populate(const GraphicDrawContext& _context) override;

private:
    glm::vec2 BoxSize() const;

    TextLayout cached;
    std::string cachedText;
    TextSettings cachedSettings;
    glm::vec2 cachedBox{-1.f};
};

} // namespace ui

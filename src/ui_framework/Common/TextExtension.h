#pragma once
// TextExtension: fits a text into its label by cutting it and appending an ellipsis.
// SetTextWithEllipsis lays the value out with the label's own settings in the label's current
// rectangle (ui::Text::LayoutFor); when only n of its UTF-16 units are visible, the label gets
// the first n - 1 of them and "…" (U+2026), n units in all. When nothing is visible the label
// gets "…" alone. A text that fits is set unchanged. Main thread (fonts).
#include <string>

namespace ui {
class Text;
}

namespace UI::Kiln_UIFramework::Runtime::Common {

class TextExtension {
public:
    static constexpr const char* ELLIPSIS = "\u2026";

    static void SetTextWithEllipsis(ui::Text& _textComponent, std::string _value);
};

} // namespace UI::Kiln_UIFramework::Runtime::Common

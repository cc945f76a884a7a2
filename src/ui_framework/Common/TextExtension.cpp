/*
 * Measures the text before setting it, so the label receives only the final string.
 */
#include "ui_framework/Common/TextExtension.h"

#include "platform/ui/Text.h"
#include "platform/ui/TextLayout.h"

namespace UI::Kiln_UIFramework::Runtime::Common {

void TextExtension::SetTextWithEllipsis(ui::Text& _textComponent, std::string _value) {
    const size_t visible = _textComponent.LayoutFor(_value).VisibleCharacterCount;
    // With 10 units and 6 visible, 5 are kept and the ellipsis takes the sixth place.
    if (visible < ui::Utf16Length(_value))
        _value = (visible == 0 ? std::string() : ui::Utf16Prefix(_value, visible - 1)) + ELLIPSIS;
    _textComponent.SetText(std::move(_value));
}

} // namespace UI::Kiln_UIFramework::Runtime::Common

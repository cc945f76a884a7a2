#include <gtest/gtest.h>

#include <string>

#include "platform/ui/FontLibrary.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/UiTestSupport.h"
#include "ui_framework/Common/TextExtension.h"

namespace {

using UI::Kiln_UIFramework::Runtime::Common::TextExtension;

class TextExtensionTest : public tessel_test::UiTest {
protected:
    static constexpr float FontSize = 20.f;

    // The width _sample takes on one line in a label's settings.
    static float Width(const std::string& _sample) {
        ui::TextSettings settings;
        settings.FontSize = FontSize;
        return ui::LayoutText(_sample, settings, {1e6f, 1e6f}).Lines.at(0).Width;
    }

    // A label _width wide and _lines lines high.
    ui::Text* Label(float _width, int _lines = 1) {
        auto* text = Element("Label", nullptr, {_width, FontSize * 1.3f * static_cast<float>(_lines)})
                         ->GetSceneObject()
                         ->AddComponent<ui::Text>();
        text->FontSize = static_cast<int>(FontSize);
        return text;
    }
};

TEST_F(TextExtensionTest, CutsWhatTheLabelCannotShowAndEndsWithAnEllipsis) {
    // Digits share one advance in the Latin font, so the box holds exactly ten per line.
    const float tenDigits = Width("0123456789") + 0.5f;
    struct Case {
        const char* name;
        std::string value;
        int lines;
        std::string expected;
    } cases[] = {
        {"fits", "0123", 1, "0123"},
        {"fits exactly", "0123456789", 1, "0123456789"},
        {"ten of twenty fit", "01234567890123456789", 1, "012345678\u2026"},
        {"the second line is the last that fits", "0123456789012345678901234", 2, "0123456789012345678\u2026"},
        {"empty", "", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Text* label = Label(tenDigits, c.lines);
        TextExtension::SetTextWithEllipsis(*label, c.value);
        EXPECT_EQ(label->GetText(), c.expected);
    }
}

TEST_F(TextExtensionTest, ALabelThatShowsNothingGetsTheEllipsisAlone) {
    // Lower than one line: with Truncate no line is visible.
    ui::Text* low = Label(Width("0123456789"));
    static_cast<engine::RectTransform*>(low->GetTransform())->SetSizeDelta({Width("0123456789"), FontSize * 0.5f});
    TextExtension::SetTextWithEllipsis(*low, "0123");
    EXPECT_EQ(low->GetText(), "\u2026");
}

TEST_F(TextExtensionTest, ChineseTextIsMeasuredWithTheCjkFont) {
    const ui::Font* cjk = ui::FontLibrary::Instance().Find(ui::FontLibrary::CjkFamily);
    ASSERT_NE(cjk, nullptr);
    // Four ideographs wide as the CJK face draws them.
    ui::Text* label = Label(Width("增强现实") + 0.5f);
    TextExtension::SetTextWithEllipsis(*label, "增强现实体验你好");
    EXPECT_EQ(label->GetText(), "增强现\u2026");
    const ui::TextLayout& shown = label->GetLayout();
    ASSERT_EQ(shown.Glyphs.size(), 3u + 1u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(shown.Glyphs[i].Face, cjk) << i;
}

} // namespace

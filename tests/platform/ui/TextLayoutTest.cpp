/*
 * Checks how LayoutText turns a string, its settings and a box into lines, glyphs and counts of
 * visible characters, and where the font library finds its faces. Expected widths are measured
 * with the same fonts through LineWidth, so box sizes follow the faces in use and not fixed
 * numbers. FontLibrary::Instance() is shared by the tests, so those that change its registrations
 * or catalogs put it back before the next one runs. The later fixtures repeat the checks through a
 * Text component and against the built-in catalog.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "UiTestSupport.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/ui/FontLibrary.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextLayout.h"

namespace {

using ui::LayoutText;
using ui::TextSettings;

// Overflow stays at the TextSettings defaults, which wrap at the box's width and hide lines that
// don't fit its height; the wrapping tests below depend on both.
TextSettings Settings(float _size = 20.f) {
    TextSettings s;
    s.FontSize = _size;
    return s;
}

// The box is so large that the text doesn't wrap, which makes the first line's width the natural
// width of the string. Text with a newline would be measured up to that newline.
float LineWidth(const std::string& _text, const TextSettings& _settings) {
    return LayoutText(_text, _settings, {1e6f, 1e6f}).Lines.at(0).Width;
}

TEST(TextLayoutTest, ATextThatFitsIsVisibleWhole) {
    const ui::TextLayout layout = LayoutText("Hello, world", Settings(), {400.f, 40.f});
    EXPECT_TRUE(layout.Fits());
    EXPECT_EQ(layout.VisibleCharacterCount, 12u);
    ASSERT_EQ(layout.Lines.size(), 1u);
    EXPECT_EQ(layout.Glyphs.size(), 12u);
    EXPECT_GT(layout.Lines[0].Width, 50.f);
}

TEST(TextLayoutTest, ALabelThatHoldsTenCharactersReportsTen) {
    const TextSettings s = Settings();
    // Digits have one advance in the Latin font, so ten of them are the label's width.
    const float tenDigits = LineWidth("0123456789", s);
    // The extra 0.5 keeps rounding from pushing the tenth digit to the next line. At size 20 the
    // height is 26, enough for one line but not for two.
    const glm::vec2 box{tenDigits + 0.5f, s.FontSize * 1.3f};
    const ui::TextLayout layout = LayoutText("01234567890123456789", s, box);
    EXPECT_EQ(layout.CharacterCount, 20u);
    EXPECT_EQ(layout.VisibleCharacterCount, 10u);
    EXPECT_EQ(layout.Lines.size(), 2u);
    EXPECT_FALSE(layout.Lines[1].Visible);
    // Hidden lines keep their entry in Lines but give no glyphs: 20 characters, 10 glyphs.
    EXPECT_EQ(layout.Glyphs.size(), 10u);

    // Each setting shows the 20 digits in its own way: vertical overflow keeps the second line
    // though it lies below the box, horizontal overflow leaves them on one line that runs past the
    // right edge.
    auto overflow = s;
    overflow.VerticalOverflow = ui::VerticalWrapMode::Overflow;
    EXPECT_EQ(LayoutText("01234567890123456789", overflow, box).VisibleCharacterCount, 20u);
    auto oneLine = s;
    oneLine.HorizontalOverflow = ui::HorizontalWrapMode::Overflow;
    EXPECT_EQ(LayoutText("01234567890123456789", oneLine, box).VisibleCharacterCount, 20u);
    // A box 10 high is lower than one line, so even the first line is hidden.
    EXPECT_EQ(LayoutText("01234567890123456789", s, {box.x, s.FontSize * 0.5f}).VisibleCharacterCount, 0u);
}

TEST(TextLayoutTest, LinesBreakAfterSpacesAndAtNewLines) {
    const TextSettings s = Settings();
    // One unit of slack lets "hello world" fit, but not the word after it.
    const float width = LineWidth("hello world", s) + 1.f;
    const ui::TextLayout layout = LayoutText("hello world again\nend", s, {width, 1000.f});
    ASSERT_EQ(layout.Lines.size(), 3u);
    EXPECT_EQ(layout.Lines[0].Start, 0u);
    // End is exclusive and equals the next line's Start: 12, then 12 + 6 = 18, then 18 + 3 = 21.
    // The space or newline at a break belongs to the line it ends.
    EXPECT_EQ(layout.Lines[0].End, 12u);   // "hello world " keeps its space
    EXPECT_EQ(layout.Lines[1].End, 18u);   // "again\n"
    EXPECT_EQ(layout.Lines[2].End, 21u);
    // The trailing space counts in End but not in Width; otherwise the line would be wider than
    // "hello world" alone.
    EXPECT_NEAR(layout.Lines[0].Width, width - 1.f, 0.01f);
    // Baselines are measured upwards, so the upper line has the larger value.
    EXPECT_NEAR(layout.Lines[0].Baseline - layout.Lines[1].Baseline, layout.LineHeight, 1e-3f);
}

TEST(TextLayoutTest, ChineseTextLaysOutWithTheCjkFont) {
    const ui::Font* cjk = ui::FontLibrary::Instance().Find(ui::FontLibrary::CjkFamily);
    const ui::Font* latin = ui::FontLibrary::Instance().Find(ui::FontLibrary::DefaultFamily);
    ASSERT_NE(cjk, nullptr);
    ASSERT_NE(latin, nullptr);
    // The default face must lack this character, or the checks below would not show a fallback to
    // the CJK face.
    EXPECT_FALSE(latin->HasCharacter(U'体'));

    // One string mixes both faces: two Latin letters, then five characters, the full-width comma
    // among them, that must come from the CJK face.
    const ui::TextLayout layout = LayoutText("AR体验，你好", Settings(), {1000.f, 100.f});
    ASSERT_EQ(layout.Glyphs.size(), 7u);
    EXPECT_EQ(layout.Glyphs[0].Face, latin);
    EXPECT_EQ(layout.Glyphs[1].Face, latin);
    for (size_t i = 2; i < 7; ++i) {
        EXPECT_EQ(layout.Glyphs[i].Face, cjk) << i;
        EXPECT_NE(layout.Glyphs[i].Glyph, 0u) << i;  // not the missing-glyph box
    }

    // Ideographs break anywhere, but never before the closing comma.
    const float three = LineWidth("体验，", Settings()) + 0.5f;
    // The first three characters fill the box, so the fourth starts line two. End is 3 because it
    // counts UTF-16 units; in UTF-8 the same text takes nine bytes.
    const ui::TextLayout wrapped = LayoutText("体验，你好", Settings(), {three, 1000.f});
    ASSERT_EQ(wrapped.Lines.size(), 2u);
    EXPECT_EQ(wrapped.Lines[0].End, 3u);
}

TEST(TextLayoutTest, CountsAreUtf16Units) {
    // The emoji is a surrogate pair, so the sum is 1 + 2 + 1.
    EXPECT_EQ(ui::Utf16Length("a😀b"), 4u);
    // Two units would cut the pair in half, so the prefix stops before it and returns one unit
    // less than asked for.
    EXPECT_EQ(ui::Utf16Prefix("a😀b", 2), "a");
    EXPECT_EQ(ui::Utf16Prefix("a😀b", 3), "a😀");
    EXPECT_EQ(ui::Utf16Prefix("你好", 1), "你");
    EXPECT_EQ(LayoutText("a😀b", Settings(), {1000.f, 100.f}).VisibleCharacterCount, 4u);
    // The literal is in two pieces because "\xffa" would be read as a single hex escape.
    EXPECT_EQ(ui::Utf16Length("\xff" "a"), 2u);  // an invalid byte is one replacement character
}

TEST(TextLayoutTest, AlignmentPlacesLinesInTheBox) {
    TextSettings s = Settings();
    const float w = LineWidth("abc", s);
    const glm::vec2 box{200.f, 100.f};
    s.Alignment = ui::TextAnchor::UpperLeft;
    const auto upperLeft = LayoutText("abc", s, box);
    s.Alignment = ui::TextAnchor::MiddleCenter;
    const auto middle = LayoutText("abc", s, box);
    s.Alignment = ui::TextAnchor::LowerRight;
    const auto lowerRight = LayoutText("abc", s, box);
    EXPECT_NEAR(upperLeft.Glyphs[0].Position.x, 0.f, 1e-3f);
    // The free width is split evenly: the line starts at (200 - w) / 2 here, and at 200 - w when
    // aligned right.
    EXPECT_NEAR(middle.Glyphs[0].Position.x, (box.x - w) / 2, 1e-3f);
    EXPECT_NEAR(lowerRight.Glyphs[0].Position.x, box.x - w, 1e-3f);
    // Ascender is given per unit of font size, hence the scaling. Baselines are the line's top
    // minus the ascender, with y running up from the box's bottom: the top is at 100 for Upper, at
    // (100 + LineHeight) / 2 for Middle and at LineHeight for Lower.
    const float ascender = upperLeft.Glyphs[0].Face->GetMetrics().Ascender * s.FontSize;
    EXPECT_NEAR(upperLeft.Lines[0].Baseline, box.y - ascender, 1e-3f);
    EXPECT_NEAR(middle.Lines[0].Baseline, (box.y + upperLeft.LineHeight) / 2 - ascender, 1e-3f);
    EXPECT_NEAR(lowerRight.Lines[0].Baseline, upperLeft.LineHeight - ascender, 1e-3f);
}

TEST(TextLayoutTest, StylesUseTheirFilesOrSynthesise) {
    ui::FontLibrary& fonts = ui::FontLibrary::Instance();
    const ui::Font* bold = fonts.Find(ui::FontLibrary::DefaultFamily, ui::FontStyle::Bold);
    ASSERT_NE(bold, nullptr);
    EXPECT_FALSE(bold->IsSyntheticBold());
    EXPECT_EQ(bold->GetFile().filename(), "DejaVuSans-Bold.ttf");
    const ui::Font* cjkBold = fonts.Find(ui::FontLibrary::CjkFamily, ui::FontStyle::Bold);
    ASSERT_NE(cjkBold, nullptr);
    EXPECT_TRUE(cjkBold->IsSyntheticBold());
    TextSettings s = Settings();
    const float regular = LineWidth("你好", s);
    s.Style = ui::FontStyle::Bold;
    // Synthetic bold also widens the advance, so a bold label can wrap earlier than a regular one.
    EXPECT_GT(LineWidth("你好", s), regular);
}

TEST(TextLayoutTest, AFamilyWhoseFileIsMissingIsReportedAndSkipped) {
    engine::LogCapture log;
    ui::FontLibrary& fonts = ui::FontLibrary::Instance();
    // The capture must exist before this call, so that the error is caught whenever the file is
    // tried.
    fonts.Register("Broken", ui::FontStyle::Normal, "/nonexistent/font.ttf");
    TextSettings s = Settings();
    s.Font = "Broken";
    const auto layout = LayoutText("abc", s, {1000.f, 100.f});
    ASSERT_EQ(layout.Glyphs.size(), 3u);
    EXPECT_EQ(layout.Glyphs[0].Face, fonts.Find(ui::FontLibrary::DefaultFamily));
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, "font 'Broken' (/nonexistent/font.ttf)"));
    // Three glyphs fall back to the default face, yet the failure is logged once and not per
    // glyph.
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
    fonts.Reset();
}

class TextComponentTest : public tessel_test::UiTest {};

TEST_F(TextComponentTest, TheLabelReportsWhatItsRectangleShows) {
    auto* text = Element("Label", nullptr, {1.f, 30.f})->GetSceneObject()->AddComponent<ui::Text>();
    text->FontSize = 20;
    text->Value = "01234567890123456789";
    // Measured after FontSize is set and with the component's own settings, so the width matches
    // what the label lays out.
    const float tenDigits = LineWidth("0123456789", text->GetSettings());
    text->GetRectTransform()->SetSizeDelta({tenDigits + 0.5f, 30.f});
    EXPECT_EQ(text->GetVisibleCharacterCount(), 10u);
    // The count follows the new rectangle at once, with no engine step between.
    text->GetRectTransform()->SetSizeDelta({1000.f, 30.f});
    EXPECT_EQ(text->GetVisibleCharacterCount(), 20u);
    EXPECT_EQ(text->LayoutFor("abc").VisibleCharacterCount, 3u);
}

} // namespace

namespace {

// The fonts come from the built-in catalog's package, not from the system's font folders.
class FontCatalogTest : public tessel_test::EngineTest {
protected:
    // The tests here empty or reset the shared library. The built-in catalog is added again after
    // clearing, so it isn't listed twice, and Reset comes last so that lookups start from the
    // restored catalog.
    void TearDown() override {
        ui::FontLibrary& fonts = ui::FontLibrary::Instance();
        fonts.ClearCatalogs();
        EXPECT_TRUE(fonts.AddCatalog(TESSEL_BUILTIN_CATALOG));
        fonts.Reset();
    }
};

TEST_F(FontCatalogTest, FacesAreReadFromTheBuiltInCatalog) {
    ui::FontLibrary& fonts = ui::FontLibrary::Instance();
    fonts.Reset();
    const std::string package = std::filesystem::path(TESSEL_BUILTIN_CATALOG).parent_path().string();
    for (auto [family, style] : {std::pair{ui::FontLibrary::DefaultFamily, ui::FontStyle::Normal},
                                 std::pair{ui::FontLibrary::DefaultFamily, ui::FontStyle::Bold},
                                 std::pair{ui::FontLibrary::CjkFamily, ui::FontStyle::Normal}}) {
        const ui::Font* font = fonts.Find(family, style);
        ASSERT_NE(font, nullptr) << family;
        const std::string file = font->GetFile().string();
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(file.rfind(package, 0), 0u) << file;
        EXPECT_NE(file.find(".zip/fonts/"), std::string::npos) << file;
    }
}

TEST_F(FontCatalogTest, WithoutACatalogNoFaceOpensUntilTheEnginesCatalogHasThem) {
    ui::FontLibrary& fonts = ui::FontLibrary::Instance();
    // Measured while the built-in catalog is still in place, as the reference for the last check.
    const float width = LineWidth("Tessel", Settings());
    fonts.ClearCatalogs();
    fonts.Reset();
    EXPECT_EQ(fonts.Find(ui::FontLibrary::DefaultFamily), nullptr) << "no system font is looked up";
    // The repeated lookup is deliberate: the count below shows that a second failure adds no
    // second error.
    EXPECT_EQ(fonts.Find(ui::FontLibrary::DefaultFamily), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "ui: font 'Default' (catalog key 'DejaVuSans'): no catalog has it"));
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u) << "reported once";

    // The engine's catalogs count too, and a face missing before opens once they have it.
    ASSERT_TRUE(engine.GetSubsystem<catalog::CatalogSystem>().AddLocalCatalog(TESSEL_BUILTIN_CATALOG));
    // There is no Reset before this lookup, so an earlier failure must not be remembered as final.
    ASSERT_NE(fonts.Find(ui::FontLibrary::DefaultFamily), nullptr);
    EXPECT_FLOAT_EQ(LineWidth("Tessel", Settings()), width) << "the same face as before";
}

} // namespace

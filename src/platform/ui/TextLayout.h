#pragma once
// ui::LayoutText: lays out a text in a box with the label's settings — font family and
// style through the FontLibrary's fallback chain, size in pixels per em, HarfBuzz shaping,
// greedy line breaking, alignment and overflow — and reports what is visible.
//
// Line breaking: at '\n' (always), after spaces, and around CJK characters (not before
// closing or after opening punctuation). With HorizontalWrapMode::Wrap a line that would
// grow wider than the box breaks at its last opportunity, or before the character that
// does not fit when it has none; trailing spaces never cause a break. Every line holds at
// least one character. Left to right only.
// Lines are LineSpacing * (ascender - descender + line gap) of the first face apart. With
// VerticalWrapMode::Truncate only whole lines that fit the box's height are visible (so a
// box lower than one line shows nothing); with Overflow every line is.
// Character counts and indices are UTF-16 code units, as the app's texts count them.
// Box space: origin at the box's bottom-left corner, x right, y up. Main thread (fonts).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/ui/Font.h"

namespace ui {

enum class TextAnchor : int {
    UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};
enum class HorizontalWrapMode : int { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode : int { Truncate = 0, Overflow = 1 };

struct TextSettings {
    std::string Font;  // family name; empty: FontLibrary::DefaultFamily
    float FontSize = 14.f;
    FontStyle Style = FontStyle::Normal;
    TextAnchor Alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode HorizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode VerticalOverflow = VerticalWrapMode::Truncate;
    float LineSpacing = 1.f;
    friend bool operator==(const TextSettings&, const TextSettings&) = default;
};

struct LaidOutGlyph {
    const Font* Face = nullptr;
    uint32_t Glyph = 0;
    glm::vec2 Position{0.f};  // the pen on the baseline, box space
    size_t Character = 0;     // UTF-16 index of the glyph's first character
};

struct TextLine {
    size_t Start = 0, End = 0;  // UTF-16 range, the line's trailing spaces and '\n' included
    float Width = 0.f;          // without trailing spaces
    float Baseline = 0.f;       // box space
    bool Visible = false;
};

struct TextLayout {
    std::vector<LaidOutGlyph> Glyphs;  // of the visible lines, in order
    std::vector<TextLine> Lines;
    size_t CharacterCount = 0;         // UTF-16 units of the whole text
    size_t VisibleCharacterCount = 0;  // UTF-16 units on the visible lines
    float LineHeight = 0.f;
    glm::vec2 PreferredSize{0.f};      // widest line, all lines' height
    bool Fits() const { return VisibleCharacterCount == CharacterCount; }
};

TextLayout LayoutText(std::string_view _utf8, const TextSettings& _settings, const glm::vec2& _box);

// UTF-8 helpers for UTF-16 counts (invalid bytes count as one replacement character).
std::u32string DecodeUtf8(std::string_view _utf8);
size_t Utf16Length(std::string_view _utf8);
// The longest prefix of at most _units UTF-16 units (never half of a surrogate pair).
std::string Utf16Prefix(std::string_view _utf8, size_t _units);

} // namespace ui

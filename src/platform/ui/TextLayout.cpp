/*
 * Turns UTF-8 into placed glyphs in one pass of stages: decode to code points, pick a face for
 * each, shape runs of one face, break lines, then place lines and glyphs. Shaping comes before
 * breaking, and its advances are summed per code point, so the breaker works on plain widths and a
 * wrapped line is not shaped again. Inside, indices are code points; the utf16 table converts them
 * when results are written.
 */
#include "platform/ui/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/FontLibrary.h"

namespace ui {
namespace {

size_t Utf16Units(char32_t _c) { return _c >= 0x10000 ? 2 : 1; }

// Expects a valid code point, as DecodeUtf8 yields. The lead byte carries the top bits and each
// following byte six more: U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& _out, char32_t _c) {
    if (_c < 0x80) {
        _out += static_cast<char>(_c);
    } else if (_c < 0x800) {
        _out += static_cast<char>(0xC0 | (_c >> 6));
        _out += static_cast<char>(0x80 | (_c & 0x3F));
    } else if (_c < 0x10000) {
        _out += static_cast<char>(0xE0 | (_c >> 12));
        _out += static_cast<char>(0x80 | ((_c >> 6) & 0x3F));
        _out += static_cast<char>(0x80 | (_c & 0x3F));
    } else {
        _out += static_cast<char>(0xF0 | (_c >> 18));
        _out += static_cast<char>(0x80 | ((_c >> 12) & 0x3F));
        _out += static_cast<char>(0x80 | ((_c >> 6) & 0x3F));
        _out += static_cast<char>(0x80 | (_c & 0x3F));
    }
}

bool IsSpace(char32_t _c) { return _c == ' ' || _c == '\t' || _c == 0x3000 || _c == 0xA0; }
bool IsControl(char32_t _c) { return _c < 0x20 || _c == 0x7F; }

bool IsCjk(char32_t _c) {
    return (_c >= 0x2E80 && _c <= 0x9FFF) || (_c >= 0xAC00 && _c <= 0xD7AF) || (_c >= 0xF900 && _c <= 0xFAFF) ||
           (_c >= 0xFE30 && _c <= 0xFE4F) || (_c >= 0xFF00 && _c <= 0xFFEF) || (_c >= 0x20000 && _c <= 0x3FFFF);
}

bool NoBreakBefore(char32_t _c) {
    static constexpr std::u32string_view closing = U",.;:!?)]}%、。，．：；？！）」』】〉》〕｝ー…～";
    return closing.find(_c) != std::u32string_view::npos;
}

bool NoBreakAfter(char32_t _c) {
    static constexpr std::u32string_view opening = U"([{（「『【〈《〔｛";
    return opening.find(_c) != std::u32string_view::npos;
}

// May a line start at _text[_i]?
bool BreakBefore(const std::u32string& _text, size_t _i) {
    // Needs _i of at least 1; the line breaker asks only for positions past the line's start.
    const char32_t before = _text[_i - 1], here = _text[_i];
    // A run of spaces stays whole at the end of a line, and the break falls after its last space.
    if (IsSpace(here)) return false;
    // Tested before the punctuation rules, so a space allows a break even in front of a closing
    // mark.
    if (IsSpace(before)) return true;
    if (NoBreakBefore(here) || NoBreakAfter(before)) return false;
    return IsCjk(before) || IsCjk(here);
}

float Align(float _free, int _column) { return _column == 0 ? 0.f : _column == 1 ? _free * 0.5f : _free; }

} // namespace

std::u32string DecodeUtf8(std::string_view _utf8) {
    std::u32string out;
    out.reserve(_utf8.size());
    size_t i = 0;
    while (i < _utf8.size()) {
        const auto b = static_cast<unsigned char>(_utf8[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        // A sequence cut off by the end of the input is invalid as a whole, which also keeps the
        // loop below inside the view.
        bool valid = extra >= 0 && i + static_cast<size_t>(extra) < _utf8.size();
        if (valid) {
            for (int k = 1; k <= extra; ++k) {
                const auto next = static_cast<unsigned char>(_utf8[i + static_cast<size_t>(k)]);
                if ((next & 0xC0) != 0x80) { valid = false; break; }
                c = (c << 6) | (next & 0x3F);
            }
        }
        // Surrogates and values past U+10FFFF are refused too. Only one byte is skipped, so
        // decoding resumes at the next possible lead byte; a lone E4 B8 gives two replacement
        // characters.
        if (!valid || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        out += c;
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

size_t Utf16Length(std::string_view _utf8) {
    size_t units = 0;
    for (char32_t c : DecodeUtf8(_utf8)) units += Utf16Units(c);
    return units;
}

std::string Utf16Prefix(std::string_view _utf8, size_t _units) {
    std::string out;
    size_t units = 0;
    for (char32_t c : DecodeUtf8(_utf8)) {
        // For an "a" followed by an emoji, a limit of 2 returns just "a", since the emoji needs
        // two units and only one is left. Invalid bytes come out as an encoded U+FFFD, so the
        // result can be longer in bytes than the input.
        if (units + Utf16Units(c) > _units) break;
        units += Utf16Units(c);
        AppendUtf8(out, c);
    }
    return out;
}

TextLayout LayoutText(std::string_view _utf8, const TextSettings& _settings, const glm::vec2& _box) {
    TextLayout layout;
    const std::u32string text = DecodeUtf8(_utf8);
    const size_t n = text.size();
    std::vector<size_t> utf16(n + 1, 0);  // UTF-16 offset of each code point, and the total
    for (size_t i = 0; i < n; ++i) utf16[i + 1] = utf16[i] + Utf16Units(text[i]);
    layout.CharacterCount = utf16[n];

    const float size = std::max(_settings.FontSize, 0.f);
    const std::vector<const Font*> chain = FontLibrary::Instance().FallbackChain(_settings.Font, _settings.Style);
    // With no font at all, lines still get a height from these metrics, but nothing is shaped and
    // every advance stays 0.
    const Font::Metrics metrics = chain.empty() ? Font::Metrics{0.8f, -0.2f, 0.f} : chain.front()->GetMetrics();
    layout.LineHeight = metrics.LineHeight() * size * _settings.LineSpacing;

    // Faces per code point; spaces and controls stay with the run they are in.
    std::vector<size_t> face(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const char32_t c = text[i];
        if ((IsSpace(c) || IsControl(c)) && i > 0) {
            face[i] = face[i - 1];
            continue;
        }
        // The first face in the chain that has the character wins; a character found in none keeps
        // face 0.
        for (size_t f = 0; f < chain.size(); ++f)
            if (chain[f]->HasCharacter(c)) { face[i] = f; break; }
    }

    // Shape runs of one face, leaving controls out (no glyph, no advance).
    struct Shaped {
        Font::ShapedGlyph Glyph;
        const Font* Face;
    };
    std::vector<Shaped> glyphs;
    std::vector<float> advance(n, 0.f);
    if (!chain.empty()) {
        // A tab counts as a control and would split the run and get no width, so this copy shapes
        // it as a space. The text itself keeps the tab for line breaking.
        std::u32string shaping = text;
        for (char32_t& c : shaping)
            if (c == '\t') c = ' ';
        std::vector<Font::ShapedGlyph> run;
        size_t start = 0;
        while (start < n) {
            if (IsControl(shaping[start])) { ++start; continue; }
            size_t end = start + 1;
            while (end < n && face[end] == face[start] && !IsControl(shaping[end])) ++end;
            run.clear();
            const Font* font = chain[face[start]];
            // The whole text is passed with a range, and the clusters that come back index the
            // whole text, not the run.
            font->Shape(shaping, start, end - start, size, run);
            for (const Font::ShapedGlyph& g : run) {
                glyphs.push_back({g, font});
                // Several glyphs of one cluster add up here. When one glyph covers several
                // characters, its advance sits on the cluster's code point and the others keep 0,
                // so sums over a line still match.
                advance[g.Cluster] += g.Advance;
            }
            start = end;
        }
    }

    // Greedy line breaking over code points.
    struct Line {
        size_t Start, End;
    };
    std::vector<Line> lines;
    const bool wrap = _settings.HorizontalOverflow == HorizontalWrapMode::Wrap;
    // The slack keeps rounding from wrapping a text whose box is exactly as wide as it is.
    const float limit = _box.x + 0.01f;
    size_t lineStart = 0, lastBreak = 0, i = 0;
    float width = 0.f;
    while (i < n) {
        const char32_t c = text[i];
        if (c == '\n') {
            lines.push_back({lineStart, i + 1});
            lineStart = lastBreak = ++i;
            width = 0.f;
            continue;
        }
        if (i > lineStart && BreakBefore(text, i)) lastBreak = i;
        // The i > lineStart test lets a line take its first character however narrow the box is;
        // without it the loop would never advance.
        if (wrap && i > lineStart && !IsSpace(c) && width + advance[i] > limit) {
            // Goes back to the break and measures again from there. With advances of 10 and a box
            // 45 wide, "aa bb" overflows at the second b, so the first line is "aa " and i returns
            // from 4 to 3.
            const size_t at = lastBreak > lineStart ? lastBreak : i;
            lines.push_back({lineStart, at});
            lineStart = lastBreak = i = at;
            width = 0.f;
            continue;
        }
        width += advance[i];
        ++i;
    }
    // An empty text gets one empty line, and testing lines.empty() first keeps back() off an empty
    // string. A final '\n' also opens an empty last line.
    if (lineStart < n || lines.empty() || text.back() == '\n') lines.push_back({lineStart, n});

    // Visible lines, block placement and alignment.
    const size_t visible = _settings.VerticalOverflow == VerticalWrapMode::Overflow || layout.LineHeight <= 0.f
                               ? lines.size()
                               : std::min(lines.size(), static_cast<size_t>(std::floor((_box.y + 0.01f) / layout.LineHeight)));
    // Relies on TextAnchor listing three columns per row: MiddleRight is 5, so column 2 and row 1.
    const int column = static_cast<int>(_settings.Alignment) % 3;
    const int row = static_cast<int>(_settings.Alignment) / 3;
    const float blockHeight = static_cast<float>(visible) * layout.LineHeight;
    // Only visible lines form the block. Two lines of 20 in a box 100 high leave 60 free, so a
    // middle row puts the top at 100 - 30 = 70.
    const float blockTop = _box.y - Align(_box.y - blockHeight, row);
    float widest = 0.f;
    for (size_t l = 0; l < lines.size(); ++l) {
        TextLine line;
        line.Start = utf16[lines[l].Start];
        line.End = utf16[lines[l].End];
        // Trailing spaces and the '\n' stay in the line's range but not in its width, so they do
        // not shift centred or right-aligned text.
        size_t last = lines[l].End;
        while (last > lines[l].Start && (IsSpace(text[last - 1]) || IsControl(text[last - 1]))) --last;
        for (size_t k = lines[l].Start; k < last; ++k) line.Width += advance[k];
        line.Baseline = blockTop - static_cast<float>(l) * layout.LineHeight - metrics.Ascender * size;
        line.Visible = l < visible;
        widest = std::max(widest, line.Width);
        layout.Lines.push_back(line);
    }
    layout.VisibleCharacterCount = visible == 0 ? 0 : utf16[lines[visible - 1].End];
    // Hidden lines count here too, so a truncated label still reports the size its full text needs
    // at this wrapping.
    layout.PreferredSize = {widest, static_cast<float>(lines.size()) * layout.LineHeight};

    // Pens of the visible glyphs; glyphs come in code point order.
    size_t l = 0;
    float pen = 0.f;
    bool lineStarted = false;
    for (const Shaped& g : glyphs) {
        // A loop rather than a single step, because blank lines have no glyphs and must be passed
        // over.
        while (l < visible && g.Glyph.Cluster >= lines[l].End) {
            ++l;
            lineStarted = false;
        }
        if (l >= visible) break;
        if (!lineStarted) {
            pen = Align(_box.x - layout.Lines[l].Width, column);
            lineStarted = true;
        }
        LaidOutGlyph placed;
        placed.Face = g.Face;
        placed.Glyph = g.Glyph.Glyph;
        // The shaper's offset moves this glyph alone; only the advance moves the pen for the next
        // one.
        placed.Position = {pen + g.Glyph.Offset.x, layout.Lines[l].Baseline + g.Glyph.Offset.y};
        placed.Character = utf16[g.Glyph.Cluster];
        layout.Glyphs.push_back(placed);
        pen += g.Glyph.Advance;
    }
    return layout;
}

} // namespace ui

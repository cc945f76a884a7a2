#pragma once
// ui::Font: one font face read from a file or from bytes in memory (a catalog's font asset;
// TrueType/OpenType, or one face of a collection),
// shaped with HarfBuzz and rasterised with FreeType. A face may carry a synthetic style (bold
// by outline emboldening, italic by shearing) for families without that style's file.
// Sizes are pixels per em; shaping is unhinted, so layout scales linearly with the size.
//
// Ownership: FontLibrary makes and owns faces; code holds plain pointers while the library
// keeps them (until FontLibrary::Reset). Each face has a process-unique Id that caches key on
// instead of the pointer. Threading: main thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Result.h"

namespace ui {

enum class FontStyle : int { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

class Font {
public:
    struct Metrics {
        float Ascender = 0.f;   // above the baseline, per pixel of size
        float Descender = 0.f;  // below the baseline (negative), per pixel of size
        float LineGap = 0.f;
        float LineHeight() const { return Ascender - Descender + LineGap; }
    };
    struct ShapedGlyph {
        uint32_t Glyph = 0;
        uint32_t Cluster = 0;  // index of the first code point of the glyph's cluster
        float Advance = 0.f;   // pixels at the shaped size
        glm::vec2 Offset{0.f};
    };
    struct GlyphBitmap {
        int Width = 0, Height = 0;
        int Left = 0, Top = 0;          // bearing: from the pen to the left edge, baseline to top edge
        std::vector<uint8_t> Coverage;  // Width * Height, rows top-down
    };

    static engine::Result<std::unique_ptr<Font>> Open(std::string _family, const std::filesystem::path& _file,
                                                      int _faceIndex = 0, bool _syntheticBold = false,
                                                      bool _syntheticItalic = false);
    // From font data held in memory (shared with other faces of it); _source names it in
    // errors and is what GetFile answers.
    static engine::Result<std::unique_ptr<Font>> FromMemory(std::string _family,
                                                            std::shared_ptr<const std::vector<std::uint8_t>> _bytes,
                                                            const std::filesystem::path& _source, int _faceIndex = 0,
                                                            bool _syntheticBold = false, bool _syntheticItalic = false);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    uint32_t Id() const { return id; }
    const std::string& GetFamily() const { return family; }
    const std::filesystem::path& GetFile() const { return file; }
    bool IsSyntheticBold() const { return syntheticBold; }
    bool IsSyntheticItalic() const { return syntheticItalic; }

    bool HasCharacter(char32_t _codePoint) const;
    Metrics GetMetrics() const { return metrics; }
    // Shapes _count code points from _start of _text (the rest is context), left to right, at
    // _size pixels per em; appends to _out with clusters indexing _text.
    void Shape(std::span<const char32_t> _text, size_t _start, size_t _count, float _size,
               std::vector<ShapedGlyph>& _out) const;
    // The coverage of one glyph at _pixelSize pixels per em (empty for blank glyphs).
    GlyphBitmap Rasterize(uint32_t _glyph, int _pixelSize) const;

private:
    struct Impl;
    Font(std::string _family, std::filesystem::path _file, bool _bold, bool _italic, std::unique_ptr<Impl> _impl);

    uint32_t id;
    std::string family;
    std::filesystem::path file;
    bool syntheticBold;
    bool syntheticItalic;
    Metrics metrics;
    std::unique_ptr<Impl> impl;
};

} // namespace ui

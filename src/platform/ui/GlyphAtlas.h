#pragma once
// ui::GlyphAtlas: rasterised glyphs packed into textures (RGBA32: white, coverage in alpha)
// that interface quads sample. Glyphs are keyed by face id, glyph index and pixel size and
// kept for the atlas's lifetime; a full page starts a new one (1024 x 1024 pixels each).
// Owned by the UiSystem of an engine (textures belong to one engine's renderer). Changed
// pages are marked for upload by ApplyChanges. Main thread.
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/render/Texture.h"
#include "platform/render/UiDrawList.h"
#include "platform/ui/Font.h"

namespace ui {

class GlyphAtlas {
public:
    static constexpr int PageSize = 1024;

    struct Entry {
        int Page = -1;  // -1: nothing to draw (blank glyph, or too big for a page)
        render::UiRect Uv;
        int Width = 0, Height = 0, Left = 0, Top = 0;  // pixels, as Font::GlyphBitmap
    };

    const Entry& Get(const Font& _font, uint32_t _glyph, int _pixelSize);
    render::Texture* GetPage(int _page) const { return pages.at(static_cast<size_t>(_page)).get(); }
    size_t PageCount() const { return pages.size(); }
    void ApplyChanges();

private:
    bool Place(int _width, int _height, int& _x, int& _y);
    void AddPage();

    std::vector<std::unique_ptr<render::Texture>> pages;
    std::vector<bool> dirty;
    std::map<std::tuple<uint32_t, uint32_t, int>, Entry> entries;
    int shelfX = 0, shelfY = 0, shelfHeight = 0;  // packing in the last page, rows from the bottom
};

} // namespace ui

/*
 * Packs glyph bitmaps into shared texture pages and remembers where each one went. Get rasterises
 * a glyph on its first request, has Place reserve room on the last page and writes the coverage
 * into the page's raw data. That only marks the page dirty, so ApplyChanges must run after the Get
 * calls of a frame for new glyphs to reach the texture.
 */
#include "platform/ui/GlyphAtlas.h"

#include <algorithm>

namespace ui {

void GlyphAtlas::AddPage() {
    auto page = render::Texture::Create(PageSize, PageSize, render::TextureFormat::RGBA32);
    page->SetName("ui glyph atlas " + std::to_string(pages.size()));
    // White everywhere, so bilinear sampling at glyph edges blends only the alpha.
    std::span<uint8_t> bytes = page->GetRawData();
    for (size_t i = 0; i < bytes.size(); i += 4) bytes[i] = bytes[i + 1] = bytes[i + 2] = 255;
    pages.push_back(std::move(page));
    dirty.push_back(true);
    // Packing restarts at the new page's corner; free space left on earlier pages is not used
    // again.
    shelfX = shelfY = shelfHeight = 0;
}

// Fills shelves from left to right, each as high as its tallest glyph. The spare pixel right of
// and above each glyph keeps neighbours apart: a 10 x 12 glyph takes 11 x 13, so the next starts
// at x = 11.
bool GlyphAtlas::Place(int _width, int _height, int& _x, int& _y) {
    constexpr int padding = 1;
    const int w = _width + padding, h = _height + padding;
    if (w > PageSize || h > PageSize) return false;
    if (pages.empty()) AddPage();
    if (shelfX + w > PageSize) {
        shelfY += shelfHeight;
        shelfX = shelfHeight = 0;
    }
    if (shelfY + h > PageSize) AddPage();
    _x = shelfX;
    _y = shelfY;
    shelfX += w;
    shelfHeight = std::max(shelfHeight, h);
    return true;
}

// Blank and oversized glyphs are cached too, with Page left at -1. The reference stays valid
// because entries are never erased and map nodes do not move.
const GlyphAtlas::Entry& GlyphAtlas::Get(const Font& _font, uint32_t _glyph, int _pixelSize) {
    const auto key = std::make_tuple(_font.Id(), _glyph, _pixelSize);
    if (auto it = entries.find(key); it != entries.end()) return it->second;
    Entry entry;
    const Font::GlyphBitmap bitmap = _font.Rasterize(_glyph, _pixelSize);
    entry.Width = bitmap.Width;
    entry.Height = bitmap.Height;
    entry.Left = bitmap.Left;
    entry.Top = bitmap.Top;
    int x = 0, y = 0;
    if (bitmap.Width > 0 && bitmap.Height > 0 && Place(bitmap.Width, bitmap.Height, x, y)) {
        entry.Page = static_cast<int>(pages.size()) - 1;
        render::Texture& page = *pages.back();
        std::span<uint8_t> bytes = page.GetRawData();
        // Bitmap rows are top-down, texture rows bottom-up.
        for (int row = 0; row < bitmap.Height; ++row) {
            // With y = 13 and a height of 12, bitmap row 0 lands on texture row 24 and row 11 on
            // row 13.
            const int ty = y + bitmap.Height - 1 - row;
            for (int col = 0; col < bitmap.Width; ++col)
                bytes[(static_cast<size_t>(ty) * PageSize + static_cast<size_t>(x + col)) * 4 + 3] =
                    bitmap.Coverage[static_cast<size_t>(row) * static_cast<size_t>(bitmap.Width) + static_cast<size_t>(col)];
        }
        dirty[static_cast<size_t>(entry.Page)] = true;
        const float size = static_cast<float>(PageSize);
        entry.Uv = {x / size, y / size, bitmap.Width / size, bitmap.Height / size};
    }
    return entries.emplace(key, entry).first->second;
}

void GlyphAtlas::ApplyChanges() {
    for (size_t i = 0; i < pages.size(); ++i)
        if (dirty[i]) {
            pages[i]->Apply(false);
            dirty[i] = false;
        }
}

} // namespace ui

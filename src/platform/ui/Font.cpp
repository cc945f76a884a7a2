/*
 * Loads a scalable font face and serves it through two libraries: HarfBuzz for metrics, character
 * lookup and shaping, FreeType for glyph bitmaps. Both read the same bytes and the same face
 * index, so the glyph numbers Shape returns can be passed to Rasterize. Open reads the file and
 * hands over to FromMemory, which builds the Impl and then the Font. Shape works at any size from
 * font units, while Rasterize sets a pixel size on the shared FreeType face with each call.
 */
#include "platform/ui/Font.h"

#include <atomic>
#include <fstream>
#include <iterator>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include <hb.h>

namespace ui {
namespace {

// Ids start at 1 and are handed out by an atomic increment, so no two fonts share one, even when
// created on different threads.
std::atomic<uint32_t> nextFontId{1};

// Each face keeps the library alive, so faces may outlive any static holder.
std::shared_ptr<FT_LibraryRec_> SharedLibrary() {
    // A weak pointer, so the library closes with the last face that uses it; a later call then
    // starts a new one.
    static std::weak_ptr<FT_LibraryRec_> shared;
    if (auto library = shared.lock()) return library;
    FT_Library raw = nullptr;
    if (FT_Init_FreeType(&raw) != 0) return nullptr;
    std::shared_ptr<FT_LibraryRec_> library(raw, [](FT_Library _l) { FT_Done_FreeType(_l); });
    shared = library;
    return library;
}

} // namespace

// Owns the native handles and what they depend on. The destructor body releases the font and the
// face first; the members then go in reverse order, library before bytes. The face therefore
// closes while its library and its data still exist, so keep that order when adding members.
struct Font::Impl {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // the face and blob read them
    std::shared_ptr<FT_LibraryRec_> library;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
    float unitsPerEm = 1000.f;

    ~Impl() {
        if (font) hb_font_destroy(font);
        if (face) FT_Done_Face(face);
    }
};

engine::Result<std::unique_ptr<Font>> Font::Open(std::string _family, const std::filesystem::path& _file,
                                                 int _faceIndex, bool _syntheticBold, bool _syntheticItalic) {
    using R = engine::Result<std::unique_ptr<Font>>;
    std::ifstream in(_file, std::ios::binary);
    if (!in) return R::Failure("font '" + _family + "' (" + _file.string() + "): cannot read the file");
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return R::Failure("font '" + _family + "' (" + _file.string() + "): cannot read the file");
    // An empty file gets this far and is refused by FromMemory.
    return FromMemory(std::move(_family), std::move(bytes), _file, _faceIndex, _syntheticBold, _syntheticItalic);
}

engine::Result<std::unique_ptr<Font>> Font::FromMemory(std::string _family, std::shared_ptr<const std::vector<std::uint8_t>> _bytes,
                                                       const std::filesystem::path& _source, int _faceIndex,
                                                       bool _syntheticBold, bool _syntheticItalic) {
    using R = engine::Result<std::unique_ptr<Font>>;
    const std::string where = "font '" + _family + "' (" + _source.string() + ")";
    if (!_bytes || _bytes->empty()) return R::Failure(where + ": the font data is empty");
    // From here on the Impl owns whatever has been opened, so each early return below releases it
    // through the destructor.
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(_bytes);
    impl->library = SharedLibrary();
    if (!impl->library) return R::Failure(where + ": FreeType did not start");
    const auto* data = reinterpret_cast<const FT_Byte*>(impl->bytes->data());
    if (FT_New_Memory_Face(impl->library.get(), data, static_cast<FT_Long>(impl->bytes->size()), _faceIndex, &impl->face) != 0)
        return R::Failure(where + ": cannot open face " + std::to_string(_faceIndex));
    if (!FT_IS_SCALABLE(impl->face)) return R::Failure(where + ": not a scalable font");
    // The blob reads the bytes the face keeps alive.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(impl->bytes->data()),
                                     static_cast<unsigned>(impl->bytes->size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(_faceIndex));
    // HarfBuzz objects are reference counted: the face holds the blob and the font holds the face.
    // Dropping the local references at once leaves the font as the sole owner, and destroying it
    // in ~Impl frees the chain.
    hb_blob_destroy(blob);
    impl->font = hb_font_create(face);
    hb_face_destroy(face);
    impl->unitsPerEm = static_cast<float>(hb_face_get_upem(hb_font_get_face(impl->font)));
    auto font = std::unique_ptr<Font>(new Font(std::move(_family), _source, _syntheticBold, _syntheticItalic, std::move(impl)));
    return R::Success(std::move(font));
}

Font::Font(std::string _family, std::filesystem::path _file, bool _bold, bool _italic, std::unique_ptr<Impl> _impl)
    : id(nextFontId++), family(std::move(_family)), file(std::move(_file)), syntheticBold(_bold),
      syntheticItalic(_italic), impl(std::move(_impl)) {
    // The font's scale is left at HarfBuzz's default, the units per em, so extents arrive in font
    // units. Dividing by the em makes the metrics independent of size: an ascender of 1900 in a
    // 2000-unit em becomes 0.95, or 19 at size 20.
    hb_font_extents_t extents{};
    hb_font_get_h_extents(impl->font, &extents);
    const float em = impl->unitsPerEm;
    metrics.Ascender = static_cast<float>(extents.ascender) / em;
    metrics.Descender = static_cast<float>(extents.descender) / em;
    metrics.LineGap = static_cast<float>(extents.line_gap) / em;
}

Font::~Font() = default;

bool Font::HasCharacter(char32_t _codePoint) const {
    hb_codepoint_t glyph = 0;
    // Glyph 0 is the font's missing-glyph shape, so it does not count as having the character.
    return hb_font_get_nominal_glyph(impl->font, _codePoint, &glyph) && glyph != 0;
}

// Appends the glyphs of one run to _out without clearing it, so a caller can gather several runs
// in one vector.
void Font::Shape(std::span<const char32_t> _text, size_t _start, size_t _count, float _size,
                 std::vector<ShapedGlyph>& _out) const {
    if (_count == 0) return;
    hb_buffer_t* buffer = hb_buffer_create();
    static_assert(sizeof(char32_t) == sizeof(uint32_t));
    // The whole text is passed along with the range, which lets HarfBuzz see the characters around
    // the run. Cluster values are therefore indices into _text, not offsets from _start.
    hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(_text.data()), static_cast<int>(_text.size()),
                        static_cast<unsigned>(_start), static_cast<int>(_count));
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);  // layout is left to right only
    // Fills in only the properties still unset, such as the script, so the direction set above
    // stays.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(impl->font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    // Converts font units to the requested size: with 2000 units per em and size 20 the scale is
    // 0.01, so an advance of 1100 becomes 11, or about 11.83 with synthetic bold.
    const float scale = _size / impl->unitsPerEm;
    // FreeType's emboldening widens each glyph by a 24th of the em.
    const float boldExtra = syntheticBold ? _size / 24.f : 0.f;
    for (unsigned i = 0; i < count; ++i) {
        ShapedGlyph glyph;
        glyph.Glyph = infos[i].codepoint;
        glyph.Cluster = infos[i].cluster;
        glyph.Advance = static_cast<float>(positions[i].x_advance) * scale + boldExtra;
        glyph.Offset = {static_cast<float>(positions[i].x_offset) * scale,
                        static_cast<float>(positions[i].y_offset) * scale};
        _out.push_back(glyph);
    }
    hb_buffer_destroy(buffer);
}

// Returns an empty bitmap when the size is not positive or a FreeType step fails. The result is a
// copy because the face has a single glyph slot, which the next load overwrites.
Font::GlyphBitmap Font::Rasterize(uint32_t _glyph, int _pixelSize) const {
    GlyphBitmap bitmap;
    FT_Face face = impl->face;
    if (_pixelSize <= 0 || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(_pixelSize)) != 0) return bitmap;
    // Embedded bitmaps are refused so that the slot holds an outline, which the bold and italic
    // steps reshape before it is rendered.
    if (FT_Load_Glyph(face, _glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0) return bitmap;
    if (syntheticBold) FT_GlyphSlot_Embolden(face->glyph);
    if (syntheticItalic) FT_GlyphSlot_Oblique(face->glyph);
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return bitmap;
    const FT_Bitmap& source = face->glyph->bitmap;
    bitmap.Width = static_cast<int>(source.width);
    bitmap.Height = static_cast<int>(source.rows);
    bitmap.Left = face->glyph->bitmap_left;
    bitmap.Top = face->glyph->bitmap_top;
    bitmap.Coverage.resize(static_cast<size_t>(bitmap.Width) * static_cast<size_t>(bitmap.Height));
    for (int y = 0; y < bitmap.Height; ++y) {
        // Source rows are pitch bytes apart and may be padded, while Coverage is packed. With
        // width 5 and pitch 8, row 2 is read from byte 16 and written at 10.
        const unsigned char* row = source.buffer + static_cast<std::ptrdiff_t>(y) * source.pitch;
        std::copy(row, row + bitmap.Width, bitmap.Coverage.begin() + static_cast<std::ptrdiff_t>(y) * bitmap.Width);
    }
    return bitmap;
}

} // namespace ui

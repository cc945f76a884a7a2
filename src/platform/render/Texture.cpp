/*
 * Holds an image's pixel bytes on the CPU and converts them between the stored byte layouts and
 * Color32 or Color values. Access by coordinates goes through RequireBlock, Offset and the layout
 * table; the Color versions convert and hand over to the Color32 ones. Writing pixels changes only
 * the CPU bytes, so a caller ends a batch of writes with Apply, which raises the revision the
 * renderer compares. Destroy drops the storage but keeps the object, so pixel access, Apply and
 * Resize check for it first and throw engine::PreconditionError.
 */
#include "platform/render/Texture.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "platform/engine/Errors.h"
#include "platform/render/ImageServices.h"

namespace render {

namespace {

// Destroy leaves width, height and format as they were, so a message about a destroyed texture
// still shows its last size.
std::string Describe(const Texture& _texture) {
    return "texture '" + _texture.GetName() + "' (" + std::to_string(_texture.Width()) + "x" +
           std::to_string(_texture.Height()) + " " + ToString(_texture.Format()) + ")";
}

// Both limits are inclusive: 0 and 16384 pass, -1 and 16385 throw. It has to run before the sides
// are cast to size_t, where a negative one would turn into a huge byte count.
void RequireSize(const char* _operation, int _width, int _height) {
    if (_width < 0 || _height < 0 || _width > Texture::MaxSize || _height > Texture::MaxSize)
        throw engine::PreconditionError(std::string(_operation) + ": size " + std::to_string(_width) + "x" +
                                        std::to_string(_height) + " is outside 0.." +
                                        std::to_string(Texture::MaxSize));
}

// Per-format channel offsets (r, g, b, a; -1: no channel, reads 255).
struct Layout {
    int Bytes;
    int R, G, B, A;
};
// Indexed by the numeric value of TextureFormat, so the rows must stay in the enum's order and a
// new format needs a row here.
constexpr Layout layouts[] = {
    {3, 0, 1, 2, -1},  // RGB24
    {4, 0, 1, 2, 3},   // RGBA32
    {4, 1, 2, 3, 0},   // ARGB32
};
const Layout& LayoutOf(TextureFormat _format) { return layouts[static_cast<size_t>(_format)]; }

// The sign of A is tested before it is used as an index, because -1 would read the byte before the
// pixel.
Color32 Load(const uint8_t* _p, const Layout& _l) {
    return {_p[_l.R], _p[_l.G], _p[_l.B], _l.A < 0 ? uint8_t(255) : _p[_l.A]};
}
// Without an alpha channel _c.a is dropped: a colour stored in RGB24 with a = 10 loads back with a
// = 255.
void Store(uint8_t* _p, const Layout& _l, Color32 _c) {
    _p[_l.R] = _c.r;
    _p[_l.G] = _c.g;
    _p[_l.B] = _c.b;
    if (_l.A >= 0) _p[_l.A] = _c.a;
}

} // namespace

int BytesPerPixel(TextureFormat _format) { return LayoutOf(_format).Bytes; }

const char* ToString(TextureFormat _format) {
    switch (_format) {
    case TextureFormat::RGB24: return "RGB24";
    case TextureFormat::RGBA32: return "RGBA32";
    case TextureFormat::ARGB32: return "ARGB32";
    }
    return "unknown";
}

std::unique_ptr<Texture> Texture::Create(int _width, int _height, TextureFormat _format, bool _mipmaps) {
    RequireSize("Texture::Create", _width, _height);
    // The constructors are private, which rules out std::make_unique here.
    return std::unique_ptr<Texture>(new Texture(_width, _height, _format, _mipmaps));
}

std::unique_ptr<Texture> Texture::CreateUninitialized(int _width, int _height, TextureFormat _format, bool _mipmaps) {
    RequireSize("Texture::CreateUninitialized", _width, _height);
    return std::unique_ptr<Texture>(new Texture(_width, _height, _format, _mipmaps, Uninitialized{}));
}

Texture::Texture(int _width, int _height, TextureFormat _format, bool _mipmaps)
    : width(_width), height(_height), format(_format), mipmaps(_mipmaps),
      data(size_t(_width) * size_t(_height) * size_t(BytesPerPixel(_format)), 0) {}

Texture::Texture(int _width, int _height, TextureFormat _format, bool _mipmaps, Uninitialized)
    : width(_width), height(_height), format(_format), mipmaps(_mipmaps) {
    // A resize without a fill value uses the allocator's no-argument construct, which leaves the
    // new bytes unset. Passing a value would write them all, as the zero-filling constructor does.
    data.resize(size_t(_width) * size_t(_height) * size_t(BytesPerPixel(_format)));
}

Texture::~Texture() { Destroy(); }

int Texture::MipmapCount() const {
    if (!mipmaps) return 1;
    // The 1 makes an empty image count as one level. For 1024x256 the result is bit_width(1024) =
    // 11, for 5x3 it is bit_width(5) = 3 (sides 5, 2, 1).
    unsigned side = unsigned(std::max({width, height, 1}));
    return int(std::bit_width(side));
}

void Texture::RequireAlive(const char* _operation) const {
    if (IsDestroyed())
        throw engine::PreconditionError(std::string("Texture::") + _operation + ": " + Describe(*this) +
                                        " was destroyed");
}

// Comparing with width - _width instead of adding _x + _width keeps large arguments from
// overflowing int. With width 10, a block 3 wide may start at 7 but not at 8. An empty block
// passes even at x = width.
void Texture::RequireBlock(const char* _operation, int _x, int _y, int _width, int _height) const {
    RequireAlive(_operation);
    if (_x < 0 || _y < 0 || _width < 0 || _height < 0 || _x > width - _width || _y > height - _height)
        throw engine::PreconditionError(std::string("Texture::") + _operation + ": block (" + std::to_string(_x) +
                                        ", " + std::to_string(_y) + ", " + std::to_string(_width) + "x" +
                                        std::to_string(_height) + ") is outside " + Describe(*this));
}

// Does no checking, so callers run RequireBlock first. In an RGB24 texture 4 wide, pixel (1, 2)
// starts at (2 * 4 + 1) * 3 = 27.
size_t Texture::Offset(int _x, int _y) const {
    return (size_t(_y) * size_t(width) + size_t(_x)) * size_t(BytesPerPixel(format));
}

Color32 Texture::GetPixel32(int _x, int _y) const {
    RequireBlock("GetPixel", _x, _y, 1, 1);
    return Load(data.data() + Offset(_x, _y), LayoutOf(format));
}

Color Texture::GetPixel(int _x, int _y) const { return ToColor(GetPixel32(_x, _y)); }

void Texture::SetPixel(int _x, int _y, Color32 _color) {
    RequireBlock("SetPixel", _x, _y, 1, 1);
    Store(data.data() + Offset(_x, _y), LayoutOf(format), _color);
}

void Texture::SetPixel(int _x, int _y, const Color& _color) { SetPixel(_x, _y, ToColor32(_color)); }

std::vector<Color32> Texture::GetPixels32() const { return GetPixels32(0, 0, width, height); }

std::vector<Color32> Texture::GetPixels32(int _x, int _y, int _width, int _height) const {
    RequireBlock("GetPixels32", _x, _y, _width, _height);
    std::vector<Color32> out(size_t(_width) * size_t(_height));
    const Layout& l = LayoutOf(format);
    // RGBA32 bytes already have Color32's r, g, b, a order, so rows are copied whole. They still
    // go one at a time, because a block narrower than the texture is not contiguous in data.
    if (format == TextureFormat::RGBA32) {
        for (int row = 0; row < _height; ++row)
            std::memcpy(out.data() + size_t(row) * size_t(_width), data.data() + Offset(_x, _y + row),
                        size_t(_width) * 4);
        return out;
    }
    for (int row = 0; row < _height; ++row) {
        // The source offset is taken anew for each row, which skips the pixels left and right of
        // the block; the output has no such gaps.
        const uint8_t* src = data.data() + Offset(_x, _y + row);
        Color32* dst = out.data() + size_t(row) * size_t(_width);
        for (int col = 0; col < _width; ++col, src += l.Bytes) dst[col] = Load(src, l);
    }
    return out;
}

void Texture::SetPixels32(std::span<const Color32> _pixels) { SetPixels32(0, 0, width, height, _pixels); }

void Texture::SetPixels32(int _x, int _y, int _width, int _height, std::span<const Color32> _pixels) {
    RequireBlock("SetPixels32", _x, _y, _width, _height);
    // Both checks come before the first write, so a rejected call leaves the pixels as they were.
    if (_pixels.size() != size_t(_width) * size_t(_height))
        throw engine::PreconditionError("Texture::SetPixels32: " + std::to_string(_pixels.size()) +
                                        " pixels given for a block of " + std::to_string(_width) + "x" +
                                        std::to_string(_height) + " in " + Describe(*this));
    const Layout& l = LayoutOf(format);
    if (format == TextureFormat::RGBA32) {
        for (int row = 0; row < _height; ++row)
            std::memcpy(data.data() + Offset(_x, _y + row), _pixels.data() + size_t(row) * size_t(_width),
                        size_t(_width) * 4);
        return;
    }
    for (int row = 0; row < _height; ++row) {
        uint8_t* dst = data.data() + Offset(_x, _y + row);
        const Color32* src = _pixels.data() + size_t(row) * size_t(_width);
        for (int col = 0; col < _width; ++col, dst += l.Bytes) Store(dst, l, src[col]);
    }
}

std::vector<Color> Texture::GetPixels() const {
    std::vector<Color32> bytes = GetPixels32();
    std::vector<Color> out(bytes.size());
    std::transform(bytes.begin(), bytes.end(), out.begin(), ToColor);
    return out;
}

// Liveness and the pixel count are checked by SetPixels32, after the conversion but before any
// pixel changes.
void Texture::SetPixels(std::span<const Color> _pixels) {
    std::vector<Color32> bytes(_pixels.size());
    std::transform(_pixels.begin(), _pixels.end(), bytes.begin(), ToColor32);
    SetPixels32(bytes);
}

// The span points into data itself: Resize and Destroy invalidate it, and writes through it need
// an Apply to reach the GPU copy.
std::span<uint8_t> Texture::GetRawData() {
    RequireAlive("GetRawData");
    return data;
}

std::span<const uint8_t> Texture::GetRawData() const {
    RequireAlive("GetRawData");
    return data;
}

void Texture::LoadRawData(std::span<const uint8_t> _bytes) {
    RequireAlive("LoadRawData");
    if (_bytes.size() != data.size())
        throw engine::PreconditionError("Texture::LoadRawData: " + std::to_string(_bytes.size()) +
                                        " bytes given, " + Describe(*this) + " holds " +
                                        std::to_string(data.size()));
    std::memcpy(data.data(), _bytes.data(), data.size());
}

void Texture::Apply(bool _updateMipmaps) {
    RequireAlive("Apply");
    // Assigned rather than accumulated, so Apply(false) withdraws an earlier request, and a
    // texture without mipmaps never asks for them.
    mipmapsRequested = mipmaps && _updateMipmaps;
    ++revision;
}

void Texture::Resize(int _width, int _height) { Resize(_width, _height, format, mipmaps); }

void Texture::Resize(int _width, int _height, TextureFormat _format, bool _mipmaps) {
    RequireAlive("Resize");
    // Checked before any field changes, so a refused size leaves the texture intact.
    RequireSize("Texture::Resize", _width, _height);
    width = _width;
    height = _height;
    format = _format;
    mipmaps = _mipmaps;
    data.assign(size_t(_width) * size_t(_height) * size_t(BytesPerPixel(_format)), 0);
    // The GPU copy has the old size; the next upload recreates it.
    ++revision;
}

void Texture::ReadPixels(const RectInt& _source, int _destX, int _destY, bool _recalculateMipmaps) {
    // A rectangle that does not fit the destination is refused before the render target is read.
    RequireBlock("ReadPixels", _destX, _destY, _source.Width, _source.Height);
    engine::Engine* current = engine::Engine::TryCurrent();
    RenderTargetReader* reader = current ? current->GetSubsystem<ImageServices>().GetRenderTargetReader() : nullptr;
    if (!reader)
        throw engine::PreconditionError("Texture::ReadPixels into " + Describe(*this) +
                                        ": no render target is active (no renderer registered a reader)");
    std::vector<Color32> pixels = reader->ReadActiveTarget(_source);
    // The count check in here also rejects a reader result that does not match the rectangle's
    // size.
    SetPixels32(_destX, _destY, _source.Width, _source.Height, pixels);
    if (_recalculateMipmaps) mipmapsRequested = mipmaps;
}

void Texture::Destroy() {
    // The destructor calls Destroy as well, so this return covers textures that were destroyed
    // explicitly before.
    if (IsDestroyed()) return;
    MarkDestroyed();
    data.clear();
    // clear() alone keeps the vector's capacity, and with it the pixel memory.
    data.shrink_to_fit();
    gpuState.reset();
}

} // namespace render

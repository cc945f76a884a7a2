/*
 * Keeps a GL texture in step with a Texture's CPU pixels. UploadTexture finds or makes the state
 * stored in the texture and calls Upload when the revision differs; BindTexture takes the name
 * from it and passes it to BindTextureName, which selects the unit and sets the filter. Upload
 * binds on the unit that is active at that moment, before BindTexture has chosen its own, so an
 * upload replaces that unit's binding.
 */
#include "platform/render/detail/TextureGpu.h"

#include <GLES3/gl3.h>

#include <memory>
#include <vector>

#include "platform/render/GraphicsDevice.h"
#include "platform/render/detail/GlResource.h"
#include "platform/render/detail/GpuResources.h"

namespace render::detail {
namespace {

struct TextureState {
    uint64_t Generation = 0;
    GLuint Name = 0;
    uint64_t Revision = 0;
    // Tells a new state from one uploaded at revision 0.
    bool Uploaded = false;
    ~TextureState() { ReleaseGl(Generation, GlKind::Texture, Name); }
};

// Acts on the texture bound to the active unit. A mipmap filter on a texture without mipmaps makes
// it incomplete, and it would sample as black, hence the flag.
void SetFilter(FilterMode _filter, bool _mipmaps) {
    GLint minFilter = GL_LINEAR, magFilter = GL_LINEAR;
    switch (_filter) {
    case FilterMode::Point:
        minFilter = _mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
        magFilter = GL_NEAREST;
        break;
    case FilterMode::Bilinear: minFilter = _mipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR; break;
    case FilterMode::Trilinear: minFilter = _mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR; break;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
}

void Upload(Texture& _texture, TextureState& _state) {
    glBindTexture(GL_TEXTURE_2D, _state.Name);
    // RGB24 rows are tightly packed: a width of 3 takes 9 bytes, where the default alignment of 4
    // would read 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int width = _texture.Width(), height = _texture.Height();
    std::span<const uint8_t> raw = _texture.GetRawData();
    // An empty texture becomes one transparent texel, so its name can still be sampled.
    if (width == 0 || height == 0) {
        const uint8_t clear[4] = {0, 0, 0, 0};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, clear);
    } else if (_texture.Format() == TextureFormat::RGB24) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, raw.data());
    } else if (_texture.Format() == TextureFormat::RGBA32) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    } else {
        // ARGB32: GL ES has no a-r-g-b upload order; reorder on the CPU.
        std::vector<uint8_t> rgba(raw.size());
        // Moves alpha from first to last: 255, 10, 20, 30 becomes 10, 20, 30, 255.
        for (size_t i = 0; i + 3 < raw.size(); i += 4) {
            rgba[i] = raw[i + 1];
            rgba[i + 1] = raw[i + 2];
            rgba[i + 2] = raw[i + 3];
            rgba[i + 3] = raw[i];
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (_texture.HasMipmaps() && width > 0 && height > 0) glGenerateMipmap(GL_TEXTURE_2D);
    _state.Revision = _texture.Revision();
    _state.Uploaded = true;
}

bool Usable(const Texture* _texture) { return _texture && !_texture->IsDestroyed(); }

} // namespace

unsigned UploadTexture(Texture* _texture) {
    GraphicsDevice& device = GraphicsDevice::Current();
    if (!Usable(_texture)) return device.Resources().WhiteTexture();
    // The cast is unchecked, so this slot must hold nothing but a TextureState.
    auto state = std::static_pointer_cast<TextureState>(_texture->GetGpuState());
    // A name from another device generation is not reused; the new state starts with Uploaded
    // false, which forces an upload below.
    if (!state || state->Generation != device.Generation()) {
        state = std::make_shared<TextureState>();
        state->Generation = device.Generation();
        glGenTextures(1, &state->Name);
        _texture->SetGpuState(state);
    }
    if (!state->Uploaded || state->Revision != _texture->Revision()) Upload(*_texture, *state);
    return state->Name;
}

void BindTexture(Texture* _texture, int _unit, std::optional<FilterMode> _filter) {
    const unsigned name = UploadTexture(_texture);
    const bool usable = Usable(_texture);
    // The mipmap condition mirrors the one in Upload, as mipmaps exist just in that case.
    BindTextureName(name, _unit, usable ? _filter.value_or(_texture->GetFilterMode()) : FilterMode::Point,
                    usable && _texture->HasMipmaps() && _texture->Width() > 0 && _texture->Height() > 0);
}

// Leaves _unit active. The filter belongs to the texture object, not the unit, so a texture bound
// to two units samples with the filter set last.
void BindTextureName(unsigned _name, int _unit, FilterMode _filter, bool _mipmaps) {
    glActiveTexture(GL_TEXTURE0 + GLenum(_unit));
    glBindTexture(GL_TEXTURE_2D, _name);
    SetFilter(_filter, _mipmaps);
}

} // namespace render::detail

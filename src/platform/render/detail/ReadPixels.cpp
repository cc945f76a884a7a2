/*
 * Copies a rectangle of a render target from the GPU into CPU memory. ReadTargetPixels sizes a
 * vector and hands its bytes to ReadTargetPixelsInto, which checks the rectangle and the buffer
 * size before its first GL call.
 */
#include "platform/render/detail/ReadPixels.h"

#include <GLES3/gl3.h>

#include <string>

#include "platform/engine/Errors.h"
#include "platform/render/GraphicsDevice.h"

namespace render::detail {

namespace {
// Empty rectangles pass, even on the far edge: X 100 with Width 0 fits a target 100 wide.
void RequireInside(RenderTarget& _target, const RectInt& _rect) {
    if (_rect.X < 0 || _rect.Y < 0 || _rect.Width < 0 || _rect.Height < 0 || _rect.X + _rect.Width > _target.Width() ||
        _rect.Y + _rect.Height > _target.Height())
        throw engine::PreconditionError("render: reading (" + std::to_string(_rect.X) + ", " + std::to_string(_rect.Y) +
                                        ", " + std::to_string(_rect.Width) + "x" + std::to_string(_rect.Height) +
                                        ") from '" + _target.GetName() + "' of " + std::to_string(_target.Width()) +
                                        "x" + std::to_string(_target.Height()) + ": the rectangle leaves the target");
}
} // namespace

void ReadTargetPixelsInto(RenderTarget& _target, const RectInt& _rect, std::span<std::uint8_t> _rgba) {
    RequireInside(_target, _rect);
    const size_t bytes = size_t(_rect.Width) * size_t(_rect.Height) * 4;
    if (_rgba.size() != bytes)
        throw engine::PreconditionError("render: reading " + std::to_string(bytes) + " bytes into a buffer of " +
                                        std::to_string(_rgba.size()));
    if (bytes == 0) return;
    GraphicsDevice::Current();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _target.Framebuffer());
    // Packs rows without padding; an alignment of 8 left set elsewhere would stretch a row of 3
    // pixels from 12 to 16 bytes and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(_rect.X, _rect.Y, _rect.Width, _rect.Height, GL_RGBA, GL_UNSIGNED_BYTE, _rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

std::vector<Color32> ReadTargetPixels(RenderTarget& _target, const RectInt& _rect) {
    // Checked before the vector is sized, since a negative width would turn into a huge size_t.
    RequireInside(_target, _rect);
    std::vector<Color32> pixels(size_t(_rect.Width) * size_t(_rect.Height));
    ReadTargetPixelsInto(_target, _rect, std::span(reinterpret_cast<std::uint8_t*>(pixels.data()), pixels.size() * 4));
    return pixels;
}

} // namespace render::detail

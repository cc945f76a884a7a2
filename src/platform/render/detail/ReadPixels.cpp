#include "platform/render/detail/ReadPixels.h"

#include <GLES3/gl3.h>

#include <string>

#include "platform/engine/Errors.h"
#include "platform/render/GraphicsDevice.h"

namespace render::detail {

std::vector<Color32> ReadTargetPixels(RenderTarget& _target, const RectInt& _rect) {
    if (_rect.X < 0 || _rect.Y < 0 || _rect.Width < 0 || _rect.Height < 0 || _rect.X + _rect.Width > _target.Width() ||
        _rect.Y + _rect.Height > _target.Height())
        throw engine::PreconditionError("render: reading (" + std::to_string(_rect.X) + ", " + std::to_string(_rect.Y) +
                                        ", " + std::to_string(_rect.Width) + "x" + std::to_string(_rect.Height) +
                                        ") from '" + _target.GetName() + "' of " + std::to_string(_target.Width()) +
                                        "x" + std::to_string(_target.Height()) + ": the rectangle leaves the target");
    std::vector<Color32> pixels(size_t(_rect.Width) * size_t(_rect.Height));
    if (pixels.empty()) return pixels;
    GraphicsDevice::Current();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _target.Framebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(_rect.X, _rect.Y, _rect.Width, _rect.Height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixels;
}

} // namespace render::detail

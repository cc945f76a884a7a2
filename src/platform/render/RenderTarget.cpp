/*
 * Makes the GL objects behind an offscreen colour target on demand and rebuilds them when the
 * graphics device has changed. Create checks the arguments and stores only numbers. Framebuffer
 * and ColorTexture go through EnsureCreated, which compares the generation kept with the GL names
 * to the device's and builds a new, cleared set when they differ. Release drops that set but keeps
 * size and format, so the target can come back, while after Destroy any such use throws. The
 * active target is kept by FrameRenderer.
 */
#include "platform/render/RenderTarget.h"

#include <GLES3/gl3.h>

#include <string>

#include "platform/engine/Errors.h"
#include "platform/engine/MainThread.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/detail/GlResource.h"

namespace render {
namespace {

// The GL names of one device generation. They mean nothing to another device, so the destructor
// hands the generation over with each name. Depth stays 0 for a target without a depth buffer.
struct TargetGpu {
    uint64_t Generation = 0;
    GLuint Framebuffer = 0;
    GLuint Color = 0;
    GLuint Depth = 0;
    ~TargetGpu() {
        detail::ReleaseGl(Generation, detail::GlKind::Framebuffer, Framebuffer);
        detail::ReleaseGl(Generation, detail::GlKind::Texture, Color);
        detail::ReleaseGl(Generation, detail::GlKind::Renderbuffer, Depth);
    }
};

struct ColorLayout {
    GLenum Internal, Format, Type;
};

ColorLayout LayoutOf(RenderTargetFormat _format) {
    switch (_format) {
    case RenderTargetFormat::RGB24: return {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE};
    case RenderTargetFormat::RGB565: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case RenderTargetFormat::RGBA32: break;
    }
    return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

// Returns 0 for an unsupported bit count, which Create uses as its validity test.
GLenum DepthFormat(int _bits) {
    switch (_bits) {
    case 16: return GL_DEPTH_COMPONENT16;
    case 24: return GL_DEPTH24_STENCIL8;
    case 32: return GL_DEPTH_COMPONENT32F;
    }
    return 0;
}

} // namespace

const char* ToString(RenderTargetFormat _format) {
    switch (_format) {
    case RenderTargetFormat::RGBA32: return "RGBA32";
    case RenderTargetFormat::RGB24: return "RGB24";
    case RenderTargetFormat::RGB565: return "RGB565";
    }
    return "?";
}

std::unique_ptr<RenderTarget> RenderTarget::Create(int _width, int _height, int _depthBits, RenderTargetFormat _format) {
    const std::string what = "render::RenderTarget::Create(" + std::to_string(_width) + "x" + std::to_string(_height) +
                             ", depth " + std::to_string(_depthBits) + ")";
    if (_width < 1 || _height < 1 || _width > Texture::MaxSize || _height > Texture::MaxSize)
        throw engine::PreconditionError(what + ": each side must be 1.." + std::to_string(Texture::MaxSize));
    // Zero needs its own test because DepthFormat returns 0 for it as well: depth 0 passes as no
    // depth buffer, while 8 is refused.
    if (_depthBits != 0 && DepthFormat(_depthBits) == 0)
        throw engine::PreconditionError(what + ": the depth buffer has 0, 16, 24 or 32 bits");
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<RenderTarget>(new RenderTarget(_width, _height, _depthBits, _format));
}

RenderTarget::RenderTarget(int _width, int _height, int _depthBits, RenderTargetFormat _format)
    : engine::Object("RenderTarget " + std::to_string(_width) + "x" + std::to_string(_height)),
      width(_width), height(_height), depthBits(_depthBits), format(_format) {}

RenderTarget::~RenderTarget() { Destroy(); }

// Only compares generations and creates nothing, so after a device change it reads false although
// the old state is still held.
bool RenderTarget::IsCreated() const {
    auto state = std::static_pointer_cast<TargetGpu>(gpu);
    return state && state->Generation == detail::LiveGeneration();
}

void RenderTarget::Release() { gpu.reset(); }

void RenderTarget::Destroy() {
    if (IsDestroyed()) return;
    MarkDestroyed();
    Release();
}

void RenderTarget::EnsureCreated() {
    engine::RequireMainThread("render::RenderTarget");
    if (IsDestroyed()) throw engine::PreconditionError("render::RenderTarget: '" + GetName() + "' was destroyed");
    GraphicsDevice& device = GraphicsDevice::Current();
    auto state = std::static_pointer_cast<TargetGpu>(gpu);
    if (state && state->Generation == device.Generation()) return;
    // Creation may happen in the middle of another pass: keep its framebuffer and scissor.
    GLint previousFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    // Built in a local first: gpu is assigned only once the framebuffer is complete, so the throw
    // below drops the partial set through ~TargetGpu and this object does not keep it.
    state = std::make_shared<TargetGpu>();
    state->Generation = device.Generation();
    const ColorLayout layout = LayoutOf(format);
    glGenTextures(1, &state->Color);
    glBindTexture(GL_TEXTURE_2D, state->Color);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(layout.Internal), width, height, 0, layout.Format, layout.Type, nullptr);
    // The texture has a single level, and GL's default minification filter expects mipmaps;
    // without this line it would be incomplete for sampling.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &state->Framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, state->Framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, state->Color, 0);
    if (depthBits > 0) {
        glGenRenderbuffers(1, &state->Depth);
        glBindRenderbuffer(GL_RENDERBUFFER, state->Depth);
        glRenderbufferStorage(GL_RENDERBUFFER, DepthFormat(depthBits), width, height);
        // The packed 24-bit format holds stencil too and goes to the combined attachment point; 16
        // and 32 bits are depth only.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthBits == 24 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, state->Depth);
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // The caller's framebuffer goes back before the throw, so an interrupted pass is not left
        // bound to this one.
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
        throw GraphicsDeviceError("render::RenderTarget '" + GetName() + "' (" + ToString(format) + ", depth " +
                                  std::to_string(depthBits) + ") is not complete: status " + std::to_string(status));
    }
    gpu = state;
    // A new target reads as cleared (transparent black, far depth).
    glBindFramebuffer(GL_FRAMEBUFFER, state->Framebuffer);
    // glClear obeys the scissor box and the write masks, so either could leave part of the new
    // storage undefined; it was allocated without contents.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClearDepthf(1.f);
    glClear(GL_COLOR_BUFFER_BIT | (depthBits > 0 ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

unsigned RenderTarget::Framebuffer() {
    EnsureCreated();
    return std::static_pointer_cast<TargetGpu>(gpu)->Framebuffer;
}

unsigned RenderTarget::ColorTexture() {
    EnsureCreated();
    return std::static_pointer_cast<TargetGpu>(gpu)->Color;
}

void RenderTarget::SetActive(RenderTarget* _target) { FrameRenderer::Current().SetActiveTarget(_target); }

RenderTarget* RenderTarget::GetActive() { return FrameRenderer::Current().GetActiveTarget(); }

} // namespace render

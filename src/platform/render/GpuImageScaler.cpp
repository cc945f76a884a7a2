/*
 * Scales a texture by drawing it over a new offscreen target, and returns an image that owns that
 * target. Draw notes which target was active before it switches, and the image's destructor puts
 * that one back, so images dropped newest first unwind step by step.
 */
#include "platform/render/GpuImageScaler.h"

#include <GLES3/gl3.h>

#include <string>

#include "platform/engine/Errors.h"
#include "platform/engine/MainThread.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/RenderTarget.h"
#include "platform/render/detail/Draw.h"
#include "platform/render/detail/ReadPixels.h"

namespace render {
namespace {

class GpuScaledImage final : public ScaledImage {
public:
    GpuScaledImage(std::unique_ptr<RenderTarget> _target, engine::Ref<RenderTarget> _previous)
        : target(std::move(_target)), previous(std::move(_previous)) {}
    // The body runs before the members are destroyed, so the target is deactivated while it still
    // exists. If another target has become active since, the comparison fails and that choice is
    // left alone.
    ~GpuScaledImage() override {
        // Never create the frame renderer here: this may run while the engine shuts down.
        if (engine::Engine* current = engine::Engine::TryCurrent())
            if (FrameRenderer* frames = current->FindSubsystem<FrameRenderer>())
                if (frames->GetActiveTarget() == target.get()) frames->SetActiveTarget(previous.Get());
    }
    int Width() const override { return target->Width(); }
    int Height() const override { return target->Height(); }
    std::vector<Color32> ReadPixels(const RectInt& _rect) override { return detail::ReadTargetPixels(*target, _rect); }

private:
    std::unique_ptr<RenderTarget> target;
    engine::Ref<RenderTarget> previous;
};

} // namespace

std::unique_ptr<ScaledImage> GpuImageScaler::Draw(Texture& _source, int _width, int _height, FilterMode _mode) {
    engine::RequireMainThread("render::GpuImageScaler::Draw");
    if (_width <= 0 || _height <= 0)
        throw engine::PreconditionError("render::GpuImageScaler::Draw: the size " + std::to_string(_width) + "x" +
                                        std::to_string(_height) + " must be positive");
    auto target = RenderTarget::Create(_width, _height, 32);
    target->SetName("GpuImageScaler " + std::to_string(_width) + "x" + std::to_string(_height));
    glBindFramebuffer(GL_FRAMEBUFFER, target->Framebuffer());
    glViewport(0, 0, _width, _height);
    // State left by earlier draws would spoil the result: the scissor box and the colour mask
    // limit glClear as well as drawing, and blending would mix the source with the cleared
    // background.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    detail::DrawTextured(&_source, nullptr, {0.f, 0.f, 1.f, 1.f}, {-1.f, -1.f, 1.f, 1.f}, glm::vec4(1.f), _mode);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    FrameRenderer& frames = FrameRenderer::Current();
    // Must be read before the switch below, or the image would remember its own target as the
    // previous one. Moving the unique_ptr afterwards keeps the target's address, so the active
    // pointer stays valid.
    engine::Ref<RenderTarget> previous(frames.GetActiveTarget());
    frames.SetActiveTarget(target.get());
    return std::make_unique<GpuScaledImage>(std::move(target), std::move(previous));
}

} // namespace render

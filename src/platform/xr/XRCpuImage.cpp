/*
 * Cuts a rectangle out of a camera frame held in a render target, scales it, and hands it on as
 * packed RGB or RGBA bytes. ConvertAsync checks the request, then reads through the read-back
 * queue or, where that is not supported, directly; both ways go through Convert and end in
 * Deliver. Refused requests and direct reads are answered through the engine's queue, so on those
 * paths the callback does not run inside ConvertAsync.
 */
#include "platform/xr/XRCpuImage.h"

#include <algorithm>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/render/CpuImageScaler.h"
#include "platform/render/ReadbackQueue.h"
#include "platform/xr/detail/CpuImageFrame.h"

namespace xr {
namespace {

// The flags are the bits 1 and 2, so the mask is 3: a value of 3 (both mirrors) passes, while 4 &
// ~3 leaves 4 and fails.
bool IsSupportedTransformation(CpuImageTransformation _transformation) {
    const auto bits = static_cast<int32_t>(_transformation);
    constexpr auto all = static_cast<int32_t>(CpuImageTransformation::MirrorX) |
                         static_cast<int32_t>(CpuImageTransformation::MirrorY);
    return (bits & ~all) == 0;
}

bool HasTransformation(CpuImageTransformation _value, CpuImageTransformation _flag) {
    return (static_cast<int32_t>(_value) & static_cast<int32_t>(_flag)) != 0;
}

bool IsValidRequest(const ConversionParams& _params, int _width, int _height) {
    const render::RectInt& r = _params.inputRect;
    if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0) return false;
    // The sums are made in 64 bits because X + Width can overflow an int. On an image 640 wide, X
    // 600 with Width 100 gives 700 and is refused.
    if (int64_t(r.X) + r.Width > _width || int64_t(r.Y) + r.Height > _height) return false;
    // The default output size of 0 x 0 fails here, so a caller has to set one.
    if (_params.outputDimensions.x <= 0 || _params.outputDimensions.y <= 0) return false;
    if (_params.outputDimensions.x > render::Texture::MaxSize || _params.outputDimensions.y > render::Texture::MaxSize)
        return false;
    if (_params.outputFormat != render::TextureFormat::RGB24 && _params.outputFormat != render::TextureFormat::RGBA32)
        return false;
    return IsSupportedTransformation(_params.transformation);
}

// _pixels: the input rectangle as read back (RGBA, rows bottom-up). Returns the output bytes:
// native rows top-down unless mirrored.
std::vector<uint8_t> Convert(const ConversionParams& _params, std::vector<render::Color32> _pixels) {
    const int inW = _params.inputRect.Width, inH = _params.inputRect.Height;
    const int outW = _params.outputDimensions.x, outH = _params.outputDimensions.y;
    // With equal sizes the pixels are moved through without a copy; _pixels must not be read after
    // this.
    std::vector<render::Color32> scaled =
        (inW == outW && inH == outH)
            ? std::move(_pixels)
            : render::CpuImageScaler::Scale(_pixels, inW, inH, outW, outH, render::FilterMode::Bilinear, false);
    const bool mirrorX = HasTransformation(_params.transformation, CpuImageTransformation::MirrorX);
    const bool mirrorY = HasTransformation(_params.transformation, CpuImageTransformation::MirrorY);
    const bool alpha = _params.outputFormat == render::TextureFormat::RGBA32;
    const size_t bpp = alpha ? 4 : 3;
    // Rows have no padding: five RGB24 pixels take 15 bytes, not 16.
    std::vector<uint8_t> bytes(size_t(outW) * size_t(outH) * bpp);
    uint8_t* out = bytes.data();
    for (int row = 0; row < outH; ++row) {
        // Output row 0 is the top of the crop (native order); MirrorY makes it the bottom.
        const int sourceRow = mirrorY ? row : outH - 1 - row;
        // With outH 4 and no MirrorY, output rows 0 to 3 read scaled rows 3, 2, 1, 0.
        const render::Color32* line = scaled.data() + size_t(sourceRow) * size_t(outW);
        for (int column = 0; column < outW; ++column) {
            const render::Color32& c = line[mirrorX ? outW - 1 - column : column];
            *out++ = c.r;
            *out++ = c.g;
            *out++ = c.b;
            if (alpha) *out++ = c.a;
        }
    }
    return bytes;
}

// An empty callback is skipped. A std::exception from the callback ends here in the log instead of
// unwinding into the queue that runs it.
void Deliver(const XRCpuImage::ConversionCallback& _callback, AsyncConversionStatus _status,
             const ConversionParams& _params, std::span<const uint8_t> _bytes) {
    if (!_callback) return;
    try {
        _callback(_status, _params, _bytes);
    } catch (const std::exception& _error) {
        engine::Log::Error(std::string("XRCpuImage: conversion callback failed: ") + _error.what());
    }
}

void DeliverLater(XRCpuImage::ConversionCallback _callback, AsyncConversionStatus _status, ConversionParams _params,
                  std::vector<uint8_t> _bytes = {}) {
    // Posted closures run when the next frame drains the queue (also when posted while draining).
    engine::Engine::Current().GetQueue().Post(
        [callback = std::move(_callback), _status, _params, bytes = std::move(_bytes)] {
            Deliver(callback, _status, _params, bytes);
        });
}

} // namespace

XRCpuImage::XRCpuImage(std::shared_ptr<detail::CpuImageFrame> _frame) : frame(std::move(_frame)) {}

int XRCpuImage::width() const { return frame ? frame->Width : 0; }
int XRCpuImage::height() const { return frame ? frame->Height : 0; }
int64_t XRCpuImage::GetFrame() const { return frame ? frame->Frame : 0; }

void XRCpuImage::ConvertAsync(const ConversionParams& _params, ConversionCallback _onComplete) {
    engine::RequireMainThread("XRCpuImage::ConvertAsync");
    render::RenderTarget* target = frame ? frame->Target.Get() : nullptr;
    // A disposed image has no frame and so no target; it answers Failed just as a bad rectangle
    // does.
    if (!target || !IsValidRequest(_params, width(), height())) {
        DeliverLater(std::move(_onComplete), AsyncConversionStatus::Failed, _params);
        return;
    }
    // The native rows run top-down; the target's rows bottom-up.
    const render::RectInt& in = _params.inputRect;
    // Flips the rectangle's origin: at height 480, Y 100 with Height 50 becomes 480 - 150 = 330,
    // so rows 330 to 379 counted from the bottom are read.
    const render::RectInt source{in.X, height() - (in.Y + in.Height), in.Width, in.Height};
    if (render::ReadbackQueue::IsSupported()) {
        // The lambda holds its own parameters and callback and no pointer to this image, because
        // it may run after the image is gone.
        render::ReadbackQueue::Current().Request(
            *target, source, [params = _params, callback = std::move(_onComplete)](const render::AsyncReadbackRequest& _request) {
                if (_request.HasError()) {
                    Deliver(callback, AsyncConversionStatus::Failed, params, {});
                    return;
                }
                const std::span<const uint8_t> data = _request.GetData();
                // The division drops an incomplete last pixel, and the copy below is cut to the
                // same length, so it cannot write past the vector.
                std::vector<render::Color32> pixels(data.size() / 4);
                std::copy(data.begin(), data.begin() + std::ptrdiff_t(pixels.size() * 4),
                          reinterpret_cast<uint8_t*>(pixels.data()));
                const std::vector<uint8_t> bytes = Convert(params, std::move(pixels));
                Deliver(callback, AsyncConversionStatus::Ready, params, bytes);
            });
        return;
    }
    // No asynchronous read-back on this device: read now, answer in a later frame as the queue would.
    std::vector<uint8_t> bytes;
    AsyncConversionStatus status = AsyncConversionStatus::Ready;
    // The active target is shared state. It is put back on success and in the catch, or later work
    // would go to the camera's target.
    render::RenderTarget* previous = render::RenderTarget::GetActive();
    try {
        auto texture = render::Texture::Create(source.Width, source.Height, render::TextureFormat::RGBA32);
        render::RenderTarget::SetActive(target);
        texture->ReadPixels(source, 0, 0, false);
        render::RenderTarget::SetActive(previous);
        bytes = Convert(_params, texture->GetPixels32());
    } catch (const std::exception& _error) {
        render::RenderTarget::SetActive(previous);
        engine::Log::Error(std::string("XRCpuImage: reading the camera image failed: ") + _error.what());
        status = AsyncConversionStatus::Failed;
    }
    // After a failure the bytes are still empty, as they are assigned only once Convert has
    // returned.
    DeliverLater(std::move(_onComplete), status, _params, std::move(bytes));
}

} // namespace xr

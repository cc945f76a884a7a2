/*
 * Turns a finished web request into a texture, either in one call or with the pixel decoding moved
 * to a worker. Both ways pass a failed request's error on and replace a MaxSize of 0 with the
 * device's limit. The asynchronous way splits the work: DecodeTextureAsync starts the decoding,
 * and MakeTexture awaits the pixels and builds the texture.
 */
#include "platform/render/TextureDecode.h"

#include <algorithm>

#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/engine/WorkerPool.h"

namespace render {

namespace {

using TextureResult = engine::Result<std::unique_ptr<Texture>>;

// A view, not a copy: it is valid only while _result keeps its body.
std::span<const uint8_t> BodyOf(const http::WebResult& _result) {
    return {reinterpret_cast<const uint8_t*>(_result.Body.data()), _result.Body.size()};
}

} // namespace

int DeviceMaxTextureSize() {
    const device::Device* current = device::Device::Current();
    if (!current) return Texture::MaxSize;
    const int side = current->GetProfile().Hardware.MaxTextureSize;
    // A profile value of 8192 is returned as is, 32768 is cut to 16384, and zero or less counts as
    // unknown and gives 16384.
    return side > 0 ? std::min(side, Texture::MaxSize) : Texture::MaxSize;
}

TextureResult DecodeTexture(const http::WebResult& _result, DecodeOptions _options) {
    if (!_result.Ok()) return TextureResult::Failure(_result.Error);
    if (_options.MaxSize == 0) _options.MaxSize = DeviceMaxTextureSize();
    return ImageCodec::LoadImage(BodyOf(_result), _options);
}

namespace {

// Back on the main thread after the worker: the texture is an engine object.
engine::Task<TextureResult> MakeTexture(engine::Task<engine::Result<DecodedImage>> _pixels, bool _mipmaps) {
    auto decoded = co_await std::move(_pixels);
    if (!decoded) co_return TextureResult::Failure(decoded.Error());
    co_return TextureResult::Success(ImageCodec::ToTexture(std::move(decoded).Value(), _mipmaps));
}

} // namespace

// Not a coroutine itself: the worker's closure takes the body by value outside any frame.
engine::Task<TextureResult> DecodeTextureAsync(http::WebResult _result, DecodeOptions _options) {
    // The false for mipmaps has no effect, since MakeTexture returns the error before it reads
    // that argument.
    if (!_result.Ok()) return MakeTexture(engine::Task<engine::Result<DecodedImage>>::FromResult(
                                              engine::Result<DecodedImage>::Failure(_result.Error)),
                                          false);
    // Resolved here because the device is looked up on the main thread; the worker gets a plain
    // number.
    if (_options.MaxSize == 0) _options.MaxSize = DeviceMaxTextureSize();
    auto pixels = engine::RunOnWorker(engine::Engine::Current().GetWorkers(),
                                      [body = std::move(_result.Body), format = _options.Format, limit = _options.MaxSize] {
                                          // Built inside the closure so that it points at the
                                          // closure's own body.
                                          std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(body.data()),
                                                                         body.size());
                                          return ImageCodec::DecodePixels(bytes, format, limit);
                                      });
    return MakeTexture(std::move(pixels), _options.Mipmaps);
}

} // namespace render

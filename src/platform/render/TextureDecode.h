#pragma once
// render::DecodeTexture: turns the result of http::WebRequest::GetTexture(Async) into a
// texture. The request's failure passes through as the error; a body that is not a PNG or
// JPEG image, or one larger on a side than the device allows, fails with the codec's message.
// DecodeTextureAsync decodes the pixels on the engine's workers and makes the texture on the
// main thread, so a large picture does not stall a frame; DecodeTexture does it all at once.
// Main thread (the texture is an engine object).
#include <memory>

#include "platform/engine/Result.h"
#include "platform/engine/Task.h"
#include "platform/net/WebRequest.h"
#include "platform/render/ImageCodec.h"

namespace render {

// The largest texture side the current device takes: its profile's maxTextureSize (at most
// Texture::MaxSize), or Texture::MaxSize without a device. Main thread.
int DeviceMaxTextureSize();

// _options.MaxSize 0: DeviceMaxTextureSize().
engine::Result<std::unique_ptr<Texture>> DecodeTexture(const http::WebResult& _result, DecodeOptions _options = {});
engine::Task<engine::Result<std::unique_ptr<Texture>>> DecodeTextureAsync(http::WebResult _result,
                                                                          DecodeOptions _options = {});

} // namespace render

#pragma once
// render::DecodeTexture: turns the result of http::WebRequest::GetTexture(Async) into a
// texture. The request's failure passes through as the error; a body that is not a PNG or
// JPEG image fails with the codec's message. Main thread (the texture is an engine object).
#include <memory>

#include "platform/engine/Result.h"
#include "platform/net/WebRequest.h"
#include "platform/render/ImageCodec.h"

namespace render {

engine::Result<std::unique_ptr<Texture>> DecodeTexture(const http::WebResult& _result, DecodeOptions _options = {});

} // namespace render

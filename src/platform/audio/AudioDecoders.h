#pragma once
// audio::DecodeAudio: encoded clip bytes to float PCM. The decoders form a table of
// (format name, signature test, decode function); each decoder lives in its own file
// (WavDecoder.cpp: RIFF/WAVE PCM 16/24/32-bit and 32-bit float; VorbisDecoder.cpp: Ogg
// Vorbis through libvorbisfile). Pure functions; any thread.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Result.h"

namespace audio {

struct DecodedAudio {
    int Channels = 0;
    int Frequency = 0;
    std::vector<float> Samples;  // interleaved, nominally -1..1
};

using DecodeFunction = engine::Result<DecodedAudio> (*)(std::span<const std::uint8_t> _bytes);

struct AudioDecoderInfo {
    std::string_view Format;
    bool (*Matches)(std::span<const std::uint8_t> _bytes);
    DecodeFunction Decode;
};

// The decoder whose signature matches, or an error naming the formats known.
engine::Result<DecodedAudio> DecodeAudio(std::span<const std::uint8_t> _bytes);

// Each decoder file defines its entry.
AudioDecoderInfo WavDecoder();
AudioDecoderInfo VorbisDecoder();

} // namespace audio

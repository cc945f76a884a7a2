/*
 * Hands the bytes to the first decoder in table order whose signature test matches. That decoder's
 * result is final, even a failure; the names collected on the way serve the error when none
 * matches.
 */
#include "platform/audio/AudioDecoders.h"

#include <array>

namespace audio {

engine::Result<DecodedAudio> DecodeAudio(std::span<const std::uint8_t> _bytes) {
    static const std::array<AudioDecoderInfo, 2> decoders{WavDecoder(), VorbisDecoder()};
    std::string known;
    for (const auto& decoder : decoders) {
        if (decoder.Matches(_bytes)) return decoder.Decode(_bytes);
        known += (known.empty() ? "" : ", ") + std::string(decoder.Format);
    }
    return engine::Result<DecodedAudio>::Failure("is not an audio file of a known format (" + known + ")");
}

} // namespace audio

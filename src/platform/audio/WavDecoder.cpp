// RIFF/WAVE reader: format tag 1 (PCM, 8/16/24/32-bit) and 3 (IEEE float, 32-bit), and the
// extensible tag 0xFFFE with either sub-format. Chunks other than "fmt " and "data" are
// skipped; every size is checked against the bytes present.
#include <cstring>

#include "platform/audio/AudioDecoders.h"

namespace audio {
namespace {

using R = engine::Result<DecodedAudio>;

// Each byte is widened to unsigned before the shift, since shifting a promoted int left by 24
// could reach the sign bit.
uint32_t U32(const uint8_t* _p) { return uint32_t(_p[0]) | uint32_t(_p[1]) << 8 | uint32_t(_p[2]) << 16 | uint32_t(_p[3]) << 24; }
uint16_t U16(const uint8_t* _p) { return uint16_t(_p[0] | _p[1] << 8); }

bool Matches(std::span<const std::uint8_t> _b) {
    return _b.size() >= 12 && std::memcmp(_b.data(), "RIFF", 4) == 0 && std::memcmp(_b.data() + 8, "WAVE", 4) == 0;
}

// Reads one sample as a float, with integer PCM scaled so that the lowest value gives -1. The
// caller has already limited _bits and _float to the supported pairs, so the default case means
// 32-bit PCM.
float Sample(const uint8_t* _p, int _bits, bool _float) {
    if (_float) {
        float f;
        std::memcpy(&f, _p, 4);  // little-endian host
        return f;
    }
    switch (_bits) {
    // 8-bit WAV samples are unsigned around 128: 0 gives -1, 128 gives 0 and 255 gives about
    // 0.992.
    case 8: return (float(_p[0]) - 128.f) / 128.f;
    case 16: return float(int16_t(U16(_p))) / 32768.f;
    // The three bytes go to the top of the word and are shifted back down to extend the sign: FF
    // FF FF becomes 0xFFFFFF00, then -1. Bytes 00 00 80 give -8388608, which scales to -1.
    case 24: return float(int32_t(uint32_t(_p[0]) << 8 | uint32_t(_p[1]) << 16 | uint32_t(_p[2]) << 24) >> 8) / 8388608.f;
    default: return float(double(int32_t(U32(_p))) / 2147483648.0);
    }
}

R Decode(std::span<const std::uint8_t> _b) {
    const uint8_t* base = _b.data();
    const size_t size = _b.size();
    bool haveFormat = false;
    int tag = 0, channels = 0, rate = 0, bits = 0, blockAlign = 0;
    // Starts after the 12-byte header that Matches tests. A tail too short for an 8-byte chunk
    // header ends the walk.
    for (size_t at = 12; at + 8 <= size;) {
        const uint8_t* chunk = base + at;
        const size_t length = U32(chunk + 4);
        const size_t body = at + 8;
        // Compares with the bytes left instead of computing body + length, which could wrap where
        // size_t has 32 bits. The loop condition guarantees body <= size.
        if (length > size - body) return R::Failure("WAV chunk '" + std::string(reinterpret_cast<const char*>(chunk), 4) +
                                                    "' runs past the end of the file");
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below end at byte 16 of the chunk.
            if (length < 16) return R::Failure("WAV format chunk is too short");
            const uint8_t* f = base + body;
            tag = U16(f);
            channels = U16(f + 2);
            rate = int(U32(f + 4));
            blockAlign = U16(f + 12);
            bits = U16(f + 14);
            // In the extensible form the real encoding is in the sub-format, so the checks further
            // down see 1 or 3 as for a plain file.
            if (tag == 0xFFFE && length >= 40) tag = U16(f + 24);  // sub-format GUID's first two bytes
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return R::Failure("WAV data chunk comes before the format chunk");
            const bool isFloat = tag == 3;
            if (!(tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) && !(isFloat && bits == 32))
                return R::Failure("WAV encoding " + std::to_string(tag) + " with " + std::to_string(bits) +
                                  " bits is not supported (PCM 8/16/24/32-bit or 32-bit float)");
            // The block must hold exactly one frame: 16-bit stereo needs 2 * 16 / 8 = 4. This also
            // keeps the division below from being by zero. A rate too large for int turns negative
            // and is refused here.
            if (channels < 1 || channels > 8 || rate <= 0 || blockAlign != channels * bits / 8)
                return R::Failure("WAV format chunk is inconsistent (" + std::to_string(channels) + " channels, " +
                                  std::to_string(rate) + " Hz, block " + std::to_string(blockAlign) + ")");
            DecodedAudio out;
            out.Channels = channels;
            out.Frequency = rate;
            // An incomplete last frame is dropped: 10 bytes in blocks of 4 give 2 frames, so p
            // stays inside the chunk.
            const size_t frames = length / size_t(blockAlign);
            out.Samples.resize(frames * size_t(channels));
            const int bytes = bits / 8;
            const uint8_t* p = base + body;
            for (float& value : out.Samples) {
                value = Sample(p, bits, isFloat);
                p += bytes;
            }
            return R::Success(std::move(out));
        }
        // A 5-byte chunk with its body at 20 puts the next header at 26. If the final pad byte is
        // absent, at passes size and the loop ends.
        at = body + length + (length & 1);  // chunks are padded to even sizes
    }
    return R::Failure(haveFormat ? "WAV file has no data chunk" : "WAV file has no format chunk");
}

} // namespace

AudioDecoderInfo WavDecoder() { return {"WAV", &Matches, &Decode}; }

} // namespace audio

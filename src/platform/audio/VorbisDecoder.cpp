// Ogg Vorbis through libvorbisfile, reading from memory with custom callbacks.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "platform/audio/AudioDecoders.h"

namespace audio {
namespace {

using R = engine::Result<DecodedAudio>;

// The read cursor shared by the three callbacks. At stays between 0 and Bytes.size(), and Read's
// subtraction relies on that.
struct MemoryReader {
    std::span<const std::uint8_t> Bytes;
    size_t At = 0;
};

size_t Read(void* _out, size_t _size, size_t _count, void* _source) {
    auto& in = *static_cast<MemoryReader*>(_source);
    // Guards the division by _size on the next line.
    if (_size == 0) return 0;
    // Counts whole items, as fread does: with 10 bytes left and items of 4, two are copied and 2
    // bytes stay unread.
    const size_t items = std::min(_count, (in.Bytes.size() - in.At) / _size);
    std::memcpy(_out, in.Bytes.data() + in.At, items * _size);
    in.At += items * _size;
    return items;
}

int Seek(void* _source, ogg_int64_t _offset, int _whence) {
    auto& in = *static_cast<MemoryReader*>(_source);
    ogg_int64_t base = _whence == SEEK_SET ? 0 : _whence == SEEK_CUR ? ogg_int64_t(in.At) : ogg_int64_t(in.Bytes.size());
    const ogg_int64_t target = base + _offset;
    // A target equal to the size is allowed, because seeking to the end and asking Tell is how the
    // stream's length is found. A refused seek leaves At where it was.
    if (target < 0 || target > ogg_int64_t(in.Bytes.size())) return -1;
    in.At = size_t(target);
    return 0;
}

long Tell(void* _source) { return long(static_cast<MemoryReader*>(_source)->At); }

// Tests the Ogg container's marker only. An Ogg file holding another codec also matches and is
// then refused when Decode opens it.
bool Matches(std::span<const std::uint8_t> _b) { return _b.size() >= 4 && std::memcmp(_b.data(), "OggS", 4) == 0; }

R Decode(std::span<const std::uint8_t> _b) {
    MemoryReader reader{_b};
    OggVorbis_File file;
    // There is no close callback because the bytes belong to the caller. The file keeps a pointer
    // to reader, so reader must outlive it.
    const ov_callbacks callbacks{&Read, &Seek, nullptr, &Tell};
    if (const int opened = ov_open_callbacks(&reader, &file, nullptr, 0, callbacks); opened < 0)
        return R::Failure("is not an Ogg Vorbis stream (libvorbisfile error " + std::to_string(opened) + ")");
    const vorbis_info* info = ov_info(&file, -1);
    DecodedAudio out;
    out.Channels = info->channels;
    out.Frequency = int(info->rate);
    if (out.Channels < 1 || out.Channels > 8) {
        // After a successful open, each way out has to clear the file, which holds the decoder's
        // allocations.
        ov_clear(&file);
        return R::Failure("Ogg Vorbis stream has " + std::to_string(out.Channels) + " channels (1 to 8 are supported)");
    }
    // The total only sizes the reservation. If it is zero or an error code, the samples simply
    // grow as they are appended.
    if (const ogg_int64_t total = ov_pcm_total(&file, -1); total > 0) out.Samples.reserve(size_t(total) * out.Channels);
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        // Zero means the end and a negative value an error, which discards what was decoded so
        // far. The pcm pointers lead into the decoder's own buffers, so the samples are copied out
        // before the next read.
        const long frames = ov_read_float(&file, &pcm, 4096, &section);
        if (frames == 0) break;
        if (frames < 0) {
            ov_clear(&file);
            return R::Failure("Ogg Vorbis stream is damaged (libvorbisfile error " + std::to_string(frames) + ")");
        }
        // A chained stream may change its layout; the clip keeps the first section's.
        const int channels = ov_info(&file, section)->channels;
        // Interleaves the per-channel arrays. A section with fewer channels repeats its last one:
        // for a stereo clip and a mono section, both outputs read pcm[0]. Extra channels are
        // dropped.
        for (long i = 0; i < frames; ++i)
            for (int c = 0; c < out.Channels; ++c) out.Samples.push_back(pcm[std::min(c, channels - 1)][i]);
    }
    ov_clear(&file);
    return R::Success(std::move(out));
}

} // namespace

AudioDecoderInfo VorbisDecoder() { return {"Ogg Vorbis", &Matches, &Decode}; }

} // namespace audio

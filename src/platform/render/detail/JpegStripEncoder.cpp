/*
 * Splits an image into strips, compresses them in parallel and splices the results into one JPEG.
 * PlanJpegStrips picks the strip size, and EncodeJpegStrips runs a shared StripJob on pool workers
 * and the calling thread. Once every strip is finished, Join parses each strip's own JPEG, checks
 * that the headers agree and concatenates the scan data behind a single header. An encoding
 * failure or an unexpected stream layout yields nullopt instead of a damaged image.
 */
#include "platform/render/detail/JpegStripEncoder.h"

#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>

#include "platform/engine/WorkerPool.h"

namespace render::detail {

namespace {

constexpr int McuSide = 16;  // 4:2:0
// The restart interval is stored in a 16-bit field.
constexpr int MaxRestartInterval = 65535;

// The compressor allocates the output buffer itself, so it has to go back through tjFree.
struct TjFree {
    void operator()(unsigned char* _bytes) const { tjFree(_bytes); }
};
using TjBytes = std::unique_ptr<unsigned char, TjFree>;

struct EncodedStrip {
    TjBytes Bytes;
    std::size_t Size = 0;
};

// Where a strip's own JPEG keeps what the join needs.
struct StripLayout {
    std::size_t HeightAt = 0;  // the frame header's 2-byte height
    std::size_t ScanAt = 0;    // the SOS marker
    std::size_t DataAt = 0;    // the entropy-coded segment, up to the EOI marker
    std::size_t DataEnd = 0;
};

// Reads a big-endian pair, so 0x04 0x38 gives 1080. The caller ensures that _at + 1 is in range.
std::size_t Be16(std::span<const std::uint8_t> _bytes, std::size_t _at) {
    return std::size_t(_bytes[_at]) << 8 | _bytes[_at + 1];
}

// A baseline, Huffman-coded frame without restarts, as libjpeg-turbo writes it by default;
// anything else cannot be joined.
std::optional<StripLayout> Parse(std::span<const std::uint8_t> _bytes) {
    if (_bytes.size() < 4 || _bytes[0] != 0xFF || _bytes[1] != 0xD8) return std::nullopt;
    StripLayout layout;
    std::size_t at = 2;
    while (at + 4 <= _bytes.size() && _bytes[at] == 0xFF) {
        const std::uint8_t marker = _bytes[at + 1];
        const std::size_t length = Be16(_bytes, at + 2);
        // A segment's length counts its own two bytes but not the marker's, hence at least 2 and a
        // next segment at 2 + length.
        if (length < 2 || at + 2 + length > _bytes.size()) return std::nullopt;
        if (marker == 0xC0) {
            if (length < 8) return std::nullopt;
            // Marker (2), length (2) and sample precision (1) come before the height.
            layout.HeightAt = at + 5;
        } else if ((marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) ||
                   marker == 0xDD) {
            return std::nullopt;  // another frame type, or restarts of its own
        } else if (marker == 0xDA) {
            // Offset 0 holds the start-of-image marker, so 0 can stand for "no frame header seen
            // yet".
            if (layout.HeightAt == 0) return std::nullopt;
            layout.ScanAt = at;
            layout.DataAt = at + 2 + length;
            // The end marker must be the last two bytes, since all between DataAt and there is
            // copied as scan data.
            if (_bytes.size() < layout.DataAt + 2 || _bytes[_bytes.size() - 2] != 0xFF || _bytes.back() != 0xD9)
                return std::nullopt;
            layout.DataEnd = _bytes.size() - 2;
            return layout;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

// Every strip must carry the first strip's tables and scan header (its height aside).
bool SameHeaders(std::span<const std::uint8_t> _a, const StripLayout& _la, std::span<const std::uint8_t> _b,
                 const StripLayout& _lb) {
    // Equal offsets also make the two comparisons below cover the same lengths in both strips.
    if (_la.HeightAt != _lb.HeightAt || _la.DataAt != _lb.DataAt) return false;
    return std::memcmp(_a.data(), _b.data(), _la.HeightAt) == 0 &&
           std::memcmp(_a.data() + _la.HeightAt + 2, _b.data() + _lb.HeightAt + 2, _la.DataAt - _la.HeightAt - 2) == 0;
}

// Needs at least one strip, because the first supplies the header for the whole file.
std::optional<std::vector<std::uint8_t>> Join(const std::vector<EncodedStrip>& _strips, int _height,
                                              int _restartInterval) {
    std::vector<StripLayout> layouts;
    layouts.reserve(_strips.size());
    std::size_t total = 0;
    for (const EncodedStrip& strip : _strips) {
        const std::span<const std::uint8_t> bytes(strip.Bytes.get(), strip.Size);
        std::optional<StripLayout> layout = Parse(bytes);
        if (!layout) return std::nullopt;
        if (!layouts.empty() &&
            !SameHeaders({_strips[0].Bytes.get(), _strips[0].Size}, layouts[0], bytes, *layout))
            return std::nullopt;
        // The extra 2 bytes are the marker after each strip: a restart between strips, the end
        // marker after the last.
        total += layout->DataEnd - layout->DataAt + 2;
        layouts.push_back(*layout);
    }
    const StripLayout& first = layouts[0];
    const std::uint8_t* head = _strips[0].Bytes.get();
    std::vector<std::uint8_t> out;
    out.reserve(first.DataAt + 6 + total);
    out.insert(out.end(), head, head + first.ScanAt);
    // The height lies before ScanAt, so its offset in the first strip is also its offset in the
    // output.
    out[first.HeightAt] = std::uint8_t(_height >> 8);
    out[first.HeightAt + 1] = std::uint8_t(_height);
    // The length of 4 covers itself and the interval. The segment must precede the scan header to
    // apply to that scan.
    const std::uint8_t restart[] = {0xFF, 0xDD, 0x00, 0x04, std::uint8_t(_restartInterval >> 8),
                                    std::uint8_t(_restartInterval)};
    out.insert(out.end(), std::begin(restart), std::end(restart));
    out.insert(out.end(), head + first.ScanAt, head + first.DataAt);
    for (std::size_t i = 0; i < _strips.size(); ++i) {
        // Restart markers count modulo 8: strip 1 is preceded by D0, strip 8 by D7 and strip 9 by
        // D0 again.
        if (i > 0) out.insert(out.end(), {0xFF, std::uint8_t(0xD0 + (i - 1) % 8)});
        const std::uint8_t* bytes = _strips[i].Bytes.get();
        out.insert(out.end(), bytes + layouts[i].DataAt, bytes + layouts[i].DataEnd);
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// The strips, taken in turn by whichever thread is free; shared with the pool's workers,
// which may start after the caller has finished them all.
struct StripJob {
    JpegStripSource Source;
    JpegStripPlan Plan;
    std::vector<EncodedStrip> Strips;
    // The next strip to claim. It runs past Plan.Strips as threads find nothing left, which is
    // what ends their loops.
    std::atomic<int> Next{0};
    std::atomic<bool> Failed{false};
    std::mutex Mutex;
    std::condition_variable Done;
    // Guarded by Mutex; counts failed strips too, or the caller would wait forever.
    int Finished = 0;

    void Work() {
        tjhandle handle = nullptr;
        for (int strip; (strip = Next.fetch_add(1)) < Plan.Strips;) {
            // Each thread has its own compressor, made only once it has claimed a strip, so a late
            // worker creates none.
            if (!handle) handle = tjInitCompress();
            // Failed is set before the strip is counted under the lock, so the waiting caller is
            // sure to see it.
            if (!handle || !Encode(handle, strip)) Failed = true;
            std::lock_guard lock(Mutex);
            if (++Finished == Plan.Strips) Done.notify_all();
        }
        if (handle) tjDestroy(handle);
    }

    // File rows [first, end) are texture rows [Height - end, Height - first).
    bool Encode(tjhandle _handle, int _strip) {
        // With Height 1000 and 256 lines per strip, strip 0 is file rows 0 to 255, so bottom
        // points at texture row 744. Strip 3 is file rows 768 to 999, 232 lines starting at
        // texture row 0.
        const int first = _strip * Plan.LinesPerStrip;
        const int end = std::min(Source.Height, first + Plan.LinesPerStrip);
        const std::uint8_t* bottom = Source.Pixels + std::size_t(Source.Height - end) * std::size_t(Source.Pitch);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // The bottom-up flag lets the encoder read the texture's row order in place, without a
        // flipped copy.
        const int rc = tjCompress2(_handle, bottom, Source.Width, Source.Pitch, end - first, Source.PixelFormat, &out,
                                   &size, TJSAMP_420, Source.Quality, TJFLAG_BOTTOMUP);
        // Each index is claimed by one thread and the vector is never resized during the job, so
        // this needs no lock. Storing before the result is checked lets TjBytes free the buffer on
        // failure as well.
        Strips[std::size_t(_strip)] = {TjBytes(out), std::size_t(size)};
        return rc == 0;
    }
};

} // namespace

// For 4000 x 3000 on 8 threads there are 188 MCU rows of 250 MCUs. The pixel count would allow 183
// strips, so the threads decide: 24 rows per strip, 8 strips of 384 lines (the last has 312) and a
// restart interval of 6000.
JpegStripPlan PlanJpegStrips(int _width, int _height, std::size_t _threads) {
    if (_width <= 0 || _height <= 0) return {};
    const int mcuRows = (_height + McuSide - 1) / McuSide;
    const int mcusPerRow = (_width + McuSide - 1) / McuSide;
    const std::size_t pixels = std::size_t(_width) * std::size_t(_height);
    const std::size_t wanted = std::min({_threads, pixels / MinJpegStripPixels, std::size_t(mcuRows)});
    if (wanted < 2) return {};
    const int rowsPerStrip = std::min((mcuRows + int(wanted) - 1) / int(wanted), MaxRestartInterval / mcusPerRow);
    // Zero when a single MCU row already exceeds the largest restart interval.
    if (rowsPerStrip < 1) return {};
    JpegStripPlan plan;
    plan.Strips = (mcuRows + rowsPerStrip - 1) / rowsPerStrip;
    plan.LinesPerStrip = rowsPerStrip * McuSide;
    plan.RestartInterval = rowsPerStrip * mcusPerRow;
    return plan.Strips < 2 ? JpegStripPlan{} : plan;
}

std::optional<std::vector<std::uint8_t>> EncodeJpegStrips(const JpegStripSource& _source, const JpegStripPlan& _plan,
                                                          engine::WorkerPool& _pool) {
    if (_plan.Strips < 2) return std::nullopt;
    auto job = std::make_shared<StripJob>();
    job->Source = _source;
    job->Plan = _plan;
    job->Strips.resize(std::size_t(_plan.Strips));
    // One helper fewer than strips, as the caller takes a share itself.
    const std::size_t helpers = std::min(_pool.ThreadCount(), std::size_t(_plan.Strips - 1));
    // Each task holds the job by shared_ptr, so one that starts after this function has returned
    // still finds it alive, claims nothing and leaves without touching the source pixels.
    for (std::size_t i = 0; i < helpers; ++i) _pool.Post([job] { job->Work(); });
    job->Work();
    {
        std::unique_lock lock(job->Mutex);
        // The pixels must stay valid up to this point; afterwards no thread reads them or writes a
        // strip.
        job->Done.wait(lock, [&] { return job->Finished == _plan.Strips; });
    }
    if (job->Failed) return std::nullopt;
    return Join(job->Strips, _source.Height, _plan.RestartInterval);
}

} // namespace render::detail

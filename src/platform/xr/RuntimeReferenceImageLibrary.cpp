/*
 * Turns reference pictures into comparable fingerprints and content-derived identities, and finds
 * the library picture nearest to a given fingerprint. Adding a picture starts on the main thread,
 * where the pixels are copied. A coroutine then does the heavy computation on a worker and resumes
 * to append the finished entry. The coroutine reaches its library only through a shared Lifetime
 * record, which the library's destructor clears, and reports through a status shared with the
 * returned job.
 */
#include "platform/xr/RuntimeReferenceImageLibrary.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "platform/engine/Engine.h"
#include "platform/engine/WorkerPool.h"
#include "platform/engine/Log.h"
#include "platform/vision/ReferencePicture.h"
#include "platform/xr/detail/ImageFingerprint.h"

namespace xr {
namespace detail {

// Averages the luminance of each grid cell, then normalises the cells. The result is row by row,
// FingerprintGrid squared values long, or empty when the size is not positive or there are too few
// pixels. FingerprintDistance treats an empty result as infinitely far from everything.
std::vector<float> ComputeFingerprint(std::span<const render::Color32> _pixels, int _width, int _height) {
    if (_width <= 0 || _height <= 0 || _pixels.size() < size_t(_width) * size_t(_height)) return {};
    constexpr int n = FingerprintGrid;
    std::vector<float> cells(size_t(n) * n, 0.f);
    // Box average of each cell; an image smaller than the grid repeats its pixels.
    for (int gy = 0; gy < n; ++gy) {
        const int y0 = std::min(gy * _height / n, _height - 1);
        // The lower bound of y0 + 1 keeps every cell at least one pixel high, so the division
        // below never sees zero. With a grid of 8 and a height of 4, row 0 would span 0 to 0 and
        // becomes 0 to 1. Columns work the same way.
        const int y1 = std::max((gy + 1) * _height / n, y0 + 1);
        for (int gx = 0; gx < n; ++gx) {
            const int x0 = std::min(gx * _width / n, _width - 1);
            const int x1 = std::max((gx + 1) * _width / n, x0 + 1);
            double sum = 0.0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const render::Color32& c = _pixels[size_t(y) * size_t(_width) + size_t(x)];
                    sum += 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
                }
            cells[size_t(gy) * n + size_t(gx)] = float(sum / double((y1 - y0) * (x1 - x0)));
        }
    }
    // Mean 0, unit variance: brightness and contrast changes of the whole picture cancel out.
    double mean = 0.0;
    for (float v : cells) mean += v;
    mean /= double(cells.size());
    double variance = 0.0;
    for (float v : cells) variance += (v - mean) * (v - mean);
    variance /= double(cells.size());
    const double deviation = std::sqrt(variance);
    // A picture of one flat colour has no deviation to divide by, so its fingerprint is all zeros.
    for (float& v : cells) v = deviation > 1e-6 ? float((v - mean) / deviation) : 0.f;
    return cells;
}

// Mean squared difference per cell. Between two normalised fingerprints it is 0 when they are
// equal, about 2 when they are unrelated and 4 when one is the negative of the other. Empty or
// differently sized inputs give infinity, which no threshold accepts.
float FingerprintDistance(const std::vector<float>& _a, const std::vector<float>& _b) {
    if (_a.empty() || _a.size() != _b.size()) return std::numeric_limits<float>::infinity();
    double sum = 0.0;
    for (size_t i = 0; i < _a.size(); ++i) sum += double(_a[i] - _b[i]) * double(_a[i] - _b[i]);
    return float(sum / double(_a.size()));
}

Guid ImageGuid(std::string_view _name, std::span<const render::Color32> _pixels, int _width, int _height) {
    // Two FNV-1a streams with different bases, each finished with a 64-bit mixer.
    uint64_t high = 0xcbf29ce484222325ull, low = 0x84222325cbf29ce4ull;
    auto feed = [&](const void* _data, size_t _size) {
        const auto* bytes = static_cast<const uint8_t*>(_data);
        for (size_t i = 0; i < _size; ++i) {
            high = (high ^ bytes[i]) * 0x100000001b3ull;
            low = (low ^ bytes[i]) * 0x100000001b3ull;
            // The rotation makes this stream evolve differently from the high one, which otherwise
            // takes the same bytes through the same multiplier.
            low = (low << 7) | (low >> 57);
        }
    };
    feed(_name.data(), _name.size());
    // The size is hashed too, so the same pixels arranged as 2 x 8 and as 4 x 4 get different
    // identities.
    const int32_t size[2] = {_width, _height};
    feed(size, sizeof size);
    feed(_pixels.data(), _pixels.size_bytes());
    auto mix = [](uint64_t _x) {
        _x ^= _x >> 30;
        _x *= 0xbf58476d1ce4e5b9ull;
        _x ^= _x >> 27;
        _x *= 0x94d049bb133111ebull;
        return _x ^ (_x >> 31);
    };
    Guid guid{mix(high), mix(low ^ 0x9e3779b97f4a7c15ull)};
    if (guid.IsEmpty()) guid.Low = 1;  // the empty identity means "none"
    return guid;
}

} // namespace detail

// The returned pointer refers into the images vector, so appending a picture or assigning the
// library can invalidate it. Don't keep it across frames in which an add job may finish.
const XRReferenceImage* RuntimeReferenceImageLibrary::Match(const std::vector<float>& _fingerprint) const {
    const XRReferenceImage* best = nullptr;
    float bestDistance = detail::FingerprintMatchThreshold;
    for (const XRReferenceImage& image : images) {
        if (!image.fingerprint) continue;
        const float distance = detail::FingerprintDistance(_fingerprint, *image.fingerprint);
        // The comparison is strict: a distance equal to the threshold is no match, and of two
        // equally near pictures the one added first wins.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &image;
        }
    }
    return best;
}

// The jobs' way back into the library: cleared when the library goes, so a late job adds
// nothing to freed memory.
struct MutableRuntimeReferenceImageLibrary::Lifetime {
    MutableRuntimeReferenceImageLibrary* Library = nullptr;
    bool Append(XRReferenceImage _image) {
        if (!Library) return false;
        Library->images.push_back(std::move(_image));
        return true;
    }
};

// The lifetime stays null in the copy, which makes its own when it first schedules a job. If it
// were shared, destroying the copy would cut off the original's running jobs.
MutableRuntimeReferenceImageLibrary::MutableRuntimeReferenceImageLibrary(const MutableRuntimeReferenceImageLibrary& _other)
    : RuntimeReferenceImageLibrary(_other) {}

// Replaces the pictures but keeps this library's own lifetime, so jobs already running for it
// still append to it afterwards.
MutableRuntimeReferenceImageLibrary& MutableRuntimeReferenceImageLibrary::operator=(
    const MutableRuntimeReferenceImageLibrary& _other) {
    images = _other.images;
    return *this;
}

// Running jobs share ownership of the record, so it outlives the library and their Append then
// returns false.
MutableRuntimeReferenceImageLibrary::~MutableRuntimeReferenceImageLibrary() {
    if (lifetime) lifetime->Library = nullptr;
}

namespace {

struct ComputedImage {
    Guid Id;
    std::vector<float> Fingerprint;
    std::shared_ptr<const vision::ReferencePicture> Features;
};

// _append joins the picture to its library on the main thread; false when the library is gone.
engine::Task<> RunAddImageJob(std::shared_ptr<AddReferenceImageJobStatus> _status, std::vector<render::Color32> _pixels,
                              int _width, int _height, std::string _name, std::optional<float> _physicalWidth,
                              std::function<bool(XRReferenceImage)> _append) {
    ComputedImage computed;
    bool failed = false;
    try {
        // The default width is used only to build the features; the entry itself keeps the
        // caller's optional width, so an unknown size stays unknown.
        const float physicalWidth = _physicalWidth.value_or(XRReferenceImage::DefaultPhysicalWidth);
        // The worker's lambda refers to the pixels and the name by reference. Both are coroutine
        // parameters held in the coroutine's frame, which stays in place while it is suspended,
        // and the name is moved from only after the await.
        computed = co_await engine::RunOnWorker(engine::Engine::Current().GetWorkers(),
                                                [&_pixels, _width, _height, &_name, physicalWidth] {
            return ComputedImage{
                detail::ImageGuid(_name, _pixels, _width, _height), detail::ComputeFingerprint(_pixels, _width, _height),
                vision::ReferencePicture::Build(vision::GrayImage::FromColors(_pixels, _width, _height, true), physicalWidth)};
        });
    } catch (...) {
        // Whatever the worker's computation throws ends up as ErrorUnknown in the status instead
        // of leaving through the task.
        failed = true;
    }
    if (failed) {
        *_status = AddReferenceImageJobStatus::ErrorUnknown;
        co_return;
    }
    XRReferenceImage image;
    image.guid = computed.Id;
    image.name = std::move(_name);
    image.width = _physicalWidth;
    image.fingerprint = std::make_shared<const std::vector<float>>(std::move(computed.Fingerprint));
    image.features = std::move(computed.Features);
    if (image.features && image.features->KeypointCount() < vision::ReferencePicture::WeakKeypointCount)
        engine::Log::Warning("xr: reference image '" + image.name + "' has few features (score " +
                             std::to_string(image.features->Score()) + ")");
    *_status = _append(std::move(image)) ? AddReferenceImageJobStatus::Success : AddReferenceImageJobStatus::ErrorUnknown;
}

} // namespace

AddReferenceImageJob MutableRuntimeReferenceImageLibrary::ScheduleAddImageJob(const render::Texture& _texture,
                                                                              std::string _name,
                                                                              std::optional<float> _width) {
    engine::RequireMainThread("MutableRuntimeReferenceImageLibrary::ScheduleAddImageJob");
    auto status = std::make_shared<AddReferenceImageJobStatus>(AddReferenceImageJobStatus::Pending);
    // Checked before any pixels are read or a lifetime is made; the caller gets a job that is
    // already done.
    if (_texture.IsDestroyed() || _texture.Width() == 0 || _texture.Height() == 0) {
        *status = AddReferenceImageJobStatus::ErrorInvalidImage;
        return AddReferenceImageJob(engine::Task<>::Completed(), status);
    }
    if (!lifetime) lifetime = std::make_shared<Lifetime>(Lifetime{this});
    // The worker reads only this copy; the texture may change or go meanwhile.
    std::vector<render::Color32> pixels = _texture.GetPixels32();
    // The closure holds the shared record, not the library pointer, since the library may be
    // destroyed before the job finishes.
    auto append = [lifetime = lifetime](XRReferenceImage _image) { return lifetime->Append(std::move(_image)); };
    engine::Task<> task = RunAddImageJob(status, std::move(pixels), _texture.Width(), _texture.Height(),
                                         std::move(_name), _width, std::move(append));
    return AddReferenceImageJob(std::move(task), status);
}

// Uses the same computation as the add jobs, so the result can be passed to Match. A destroyed or
// zero-sized texture gives an empty fingerprint, which matches nothing.
std::vector<float> ComputeImageFingerprint(const render::Texture& _texture) {
    if (_texture.IsDestroyed() || _texture.Width() == 0 || _texture.Height() == 0) return {};
    const std::vector<render::Color32> pixels = _texture.GetPixels32();
    return detail::ComputeFingerprint(pixels, _texture.Width(), _texture.Height());
}

} // namespace xr

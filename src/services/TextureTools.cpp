#include "services/TextureTools.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/Errors.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/WorkerPool.h"
#include "platform/render/ImageServices.h"

namespace TesselModule::Runtime::Cores::Common {

using render::Color32;
using render::Texture;

namespace {

constexpr const char* InvalidSize = "Invalid texture size";
constexpr const char* CropTooLarge = "Set value crop less than origin texture size";

// The crop shared by CropWithRect and CropSquare; the result is not uploaded.
std::unique_ptr<Texture> CropCore(const Texture& _source, render::Rect _rect, TextureTools::RectOptions _options,
                                  int _xMod, int _yMod) {
    float x = _rect.X, y = _rect.Y;
    const float w = _rect.Width, h = _rect.Height;
    // Sizes that are not numbers or no texture can hold are invalid as well as negative ones.
    if (h < 0 || w < 0 || !std::isfinite(w) || !std::isfinite(h) || w > float(Texture::MaxSize) ||
        h > float(Texture::MaxSize))
        throw std::invalid_argument(InvalidSize);
    const int width = int(std::trunc(w)), height = int(std::trunc(h));
    if (w == 0 || h == 0) return Texture::Create(width, height, render::TextureFormat::RGBA32, true);

    const float W = float(_source.Width()), H = float(_source.Height());
    float cx, cy;
    switch (_options) {
    case TextureTools::RectOptions::Center:
        cx = (W - w) * 0.5f;
        cy = (H - h) * 0.5f;
        break;
    case TextureTools::RectOptions::BottomRight:
        cx = W - w;
        cy = y;
        break;
    case TextureTools::RectOptions::TopRight:
        cx = W - w;
        cy = H - h;
        break;
    case TextureTools::RectOptions::TopLeft:
        cx = x;
        cy = H - h;
        break;
    case TextureTools::RectOptions::Custom:
        cx = W - w - float(_xMod);
        cy = H - h - float(_yMod);
        if (x > W) x = 0;
        if (y > H) y = 0;
        break;
    case TextureTools::RectOptions::BottomLeft:
    default:
        cx = x;
        cy = y;
        break;
    }
    if (x + w > W || y + h > H || cx > x + W || cy < 0 || cx < 0 || cy > y + H) throw std::invalid_argument(CropTooLarge);

    const int bx = int(std::floor(cx)), by = int(std::floor(cy));
    const int bw = int(std::floor(w)), bh = int(std::floor(h));
    // A Custom origin moved by negative mods can pass the checks above and still reach past
    // the source; such a crop does not fit either.
    if (bx > _source.Width() - bw || by > _source.Height() - bh) throw std::invalid_argument(CropTooLarge);

    auto result = Texture::Create(width, height, render::TextureFormat::RGBA32, true);
    result->SetPixels32(0, 0, bw, bh, _source.GetPixels32(bx, by, bw, bh));
    return result;
}

// Rows [_begin, _end) of the rotation. Products are hoisted (per row and per column) without
// changing a bit: each is the same double product the formula rounds, and the sums keep
// the formula's order, (c*dy - s*dx) + hy and (s*dy + c*dx) + hx. The band is walked in
// column blocks so that the source pixels a block reads stay in cache.
void RotateRows(const Color32* _in, Color32* _out, int _width, int _height, const double* _sdx, const double* _cdx,
                double _s, double _c, int _hx, int _hy, int _begin, int _end) {
    constexpr int BlockColumns = 256;
    const double hx = _hx, hy = _hy;
    for (int x0 = 0; x0 < _width; x0 += BlockColumns) {
        const int x1 = std::min(_width, x0 + BlockColumns);
        for (int y = _begin; y < _end; ++y) {
            const double dy = double(y - _hy);
            const double cdy = _c * dy, sdy = _s * dy;
            Color32* row = _out + size_t(y) * size_t(_width);
            for (int x = x0; x < x1; ++x) {
                // Conversion to an integer truncates toward zero, as the formula asks.
                const int64_t sy = int64_t(cdy - _sdx[x] + hy);
                const int64_t sx = int64_t(sdy + _cdx[x] + hx);
                // Every pixel is written: the output was not cleared beforehand.
                row[x] = uint64_t(sx) < uint64_t(_width) && uint64_t(sy) < uint64_t(_height) ? _in[sy * _width + sx] : Color32{};
            }
        }
    }
}

// Shared by the calling thread and the helpers it posts. The rows are cut into one even band
// per thread; each taker writes whole bands of its own. A helper that starts after the last
// band was taken leaves at once, so the caller only waits for bands already running.
struct RowJob {
    const Color32* In;
    Color32* Out;
    int Width, Height, Hx, Hy, Bands;
    double S, C;
    std::vector<double> Sdx, Cdx;
    std::atomic<int> Next{0};
    std::mutex Mutex;
    std::condition_variable Done;
    int Finished = 0;

    void Work() {
        for (int band; (band = Next.fetch_add(1)) < Bands;) {
            const int begin = int(int64_t(band) * Height / Bands), end = int(int64_t(band + 1) * Height / Bands);
            RotateRows(In, Out, Width, Height, Sdx.data(), Cdx.data(), S, C, Hx, Hy, begin, end);
            std::lock_guard lock(Mutex);
            if (++Finished == Bands) Done.notify_all();
        }
    }
};

// Below this many pixels the hand-over costs more than it saves.
constexpr size_t ParallelPixels = 64 * 1024;

} // namespace

std::unique_ptr<Texture> TextureTools::CropWithRect(const Texture& texture, render::Rect rect, RectOptions rectOptions,
                                                    int xMod, int yMod) {
    auto result = CropCore(texture, rect, rectOptions, xMod, yMod);
    result->Apply();
    return result;
}

engine::Routine TextureTools::CropSquare(engine::Ref<Texture> texture, RectOptions rectOptions, CropCallback callback) {
    // The camera image is complete once the frame has rendered.
    co_await engine::EndOfFrame();
    if (!texture) throw engine::PreconditionError("TextureTools::CropSquare: the camera image was destroyed before it was read");
    const int s = std::min(texture->Width(), texture->Height());
    std::unique_ptr<Texture> result = CropCore(*texture, {0.f, 0.f, float(s), float(s)}, rectOptions, 0, 0);
    if (s != 0) {
        co_await engine::NextFrame();
        result->Apply();
    }
    co_await engine::NextFrame();
    callback(std::move(result));
}

std::unique_ptr<render::ScaledImage> TextureTools::_gpu_scale(Texture& src, int width, int height,
                                                              render::FilterMode fmode) {
    src.SetFilterMode(fmode);
    src.Apply(true);
    return render::GetImageScaler().Draw(src, width, height, fmode);
}

std::unique_ptr<Texture> TextureTools::scaled(Texture& src, int width, int height, render::FilterMode mode) {
    std::unique_ptr<render::ScaledImage> target = _gpu_scale(src, width, height, mode);
    auto result = Texture::Create(width, height, render::TextureFormat::ARGB32, true);
    result->SetPixels32(0, 0, width, height, target->ReadPixels({0, 0, width, height}));
    return result;  // the target is released here, after the read-back
}

void TextureTools::scale(Texture& tex, int width, int height, render::FilterMode mode) {
    std::unique_ptr<render::ScaledImage> target = _gpu_scale(tex, width, height, mode);
    tex.Resize(width, height);
    tex.SetPixels32(0, 0, width, height, target->ReadPixels({0, 0, width, height}));
    tex.Apply(true);
}

engine::Task<RotatedPixels> TextureTools::RotateTexture(const Texture& _originTexture, int _angle) {
    std::vector<Color32> pixels = _originTexture.GetPixels32();
    const int width = _originTexture.Width(), height = _originTexture.Height();
    engine::WorkerPool* pool = &engine::Engine::Current().GetWorkers();
    const double phi = _angle * 0.017453292519943295;
    // Named steps: GCC 12 mishandles temporaries of a co_await inside co_return.
    engine::Task<RotatedPixels> rotation = engine::RunOnWorker(
        *pool, [pixels = std::move(pixels), width, height, phi, pool] { return rotateSquare(pixels, width, height, phi, pool); });
    RotatedPixels rotated = co_await std::move(rotation);
    co_return rotated;
}

engine::Task<std::unique_ptr<Texture>> TextureTools::RotateTextureAsync(const Texture& _originTexture, int _angle) {
    const int width = _originTexture.Width(), height = _originTexture.Height();
    engine::Task<RotatedPixels> rotation = RotateTexture(_originTexture, _angle);
    RotatedPixels rotated = co_await std::move(rotation);
    auto result = Texture::Create(width, height, render::TextureFormat::RGBA32, true);
    result->SetPixels32(rotated);
    result->Apply();
    co_return result;
}

RotatedPixels TextureTools::RotateImageMatrix(std::span<const Color32> matrix, int width, int height, int angle) {
    return rotateSquare(matrix, width, height, angle * 0.017453292519943295);
}

RotatedPixels TextureTools::rotateSquare(std::span<const Color32> arr, int width, int height, double phi) {
    engine::Engine* current = engine::Engine::TryCurrent();
    engine::WorkerPool* pool = current && engine::IsMainThread() ? &current->GetWorkers() : nullptr;
    return rotateSquare(arr, width, height, phi, pool);
}

RotatedPixels TextureTools::rotateSquare(std::span<const Color32> arr, int width, int height, double phi,
                                                engine::WorkerPool* _pool) {
    if (width < 0 || height < 0 || arr.size() < size_t(width) * size_t(height))
        throw std::invalid_argument("rotateSquare: " + std::to_string(arr.size()) + " pixels for a " +
                                    std::to_string(width) + "x" + std::to_string(height) + " image");
    // Not cleared: the rows are written once, by whichever thread takes them. Pixels past
    // the image (a longer arr) are no row of it and have no source.
    RotatedPixels output(arr.size());
    std::fill(output.begin() + std::ptrdiff_t(size_t(width) * size_t(height)), output.end(), Color32{});
    if (width == 0 || height == 0) return output;

    auto job = std::make_shared<RowJob>();
    job->In = arr.data();
    job->Out = output.data();
    job->Width = width;
    job->Height = height;
    job->Hx = width / 2;
    job->Hy = height / 2;
    job->S = std::sin(phi);
    job->C = std::cos(phi);
    job->Sdx.resize(size_t(width));
    job->Cdx.resize(size_t(width));
    for (int x = 0; x < width; ++x) {
        const double dx = double(x - job->Hx);
        job->Sdx[size_t(x)] = job->S * dx;
        job->Cdx[size_t(x)] = job->C * dx;
    }

    const bool parallel = _pool && size_t(width) * size_t(height) >= ParallelPixels;
    const size_t helpers = parallel ? std::min<size_t>(_pool->ThreadCount(), size_t(height) - 1) : 0;
    job->Bands = int(helpers + 1);
    for (size_t i = 0; i < helpers; ++i) _pool->Post([job] { job->Work(); });
    job->Work();
    std::unique_lock lock(job->Mutex);
    job->Done.wait(lock, [&] { return job->Finished == job->Bands; });
    return output;
}

} // namespace TesselModule::Runtime::Cores::Common

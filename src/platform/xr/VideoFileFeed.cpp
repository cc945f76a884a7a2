#include "platform/xr/VideoFileFeed.h"

#include <condition_variable>
#include <mutex>
#include <system_error>

#include "platform/media/detail/VideoDecoder.h"

namespace xr {
namespace {

constexpr double OpenTimeoutSeconds = 10.0;
constexpr double CatchUpSeconds = 0.05;

// The decoder reports opening on its own thread; Open waits for that answer.
struct OpenAnswer {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::string error;
    media::detail::VideoInfo info;
};

} // namespace

engine::Result<std::unique_ptr<CameraFeed>> VideoFileFeed::Open(const std::filesystem::path& _path) {
    using R = engine::Result<std::unique_ptr<CameraFeed>>;
    std::error_code error;
    if (!std::filesystem::is_regular_file(_path, error)) return R::Failure("no such video file");
    auto answer = std::make_shared<OpenAnswer>();
    media::detail::VideoDecoder::Callbacks callbacks;
    callbacks.Opened = [answer](const media::detail::VideoInfo& _info) {
        std::lock_guard lock(answer->mutex);
        answer->info = _info;
        answer->done = true;
        answer->changed.notify_all();
    };
    callbacks.Failed = [answer](const std::string& _message) {
        std::lock_guard lock(answer->mutex);
        if (answer->done) return;
        answer->error = _message.empty() ? "it does not decode" : _message;
        answer->done = true;
        answer->changed.notify_all();
    };
    std::unique_ptr<VideoFileFeed> feed(new VideoFileFeed());
    feed->decoder = std::make_unique<media::detail::VideoDecoder>(
        std::filesystem::absolute(_path).string(), media::detail::DecoderOptions{}, std::move(callbacks),
        [](std::span<const float>, int, int, double) {});
    std::unique_lock lock(answer->mutex);
    if (!answer->changed.wait_for(lock, std::chrono::duration<double>(OpenTimeoutSeconds), [&] { return answer->done; }))
        return R::Failure("it did not open in time");
    if (!answer->error.empty()) return R::Failure(answer->error);
    if (answer->info.Width <= 0 || answer->info.Height <= 0) return R::Failure("it has no video");
    feed->width = answer->info.Width;
    feed->height = answer->info.Height;
    return R::Success(std::move(feed));
}

VideoFileFeed::~VideoFileFeed() = default;

std::optional<FeedFrame> VideoFileFeed::Next(double _seconds, bool _stepped) {
    std::optional<media::detail::DecodedFrame> shown = Take(_seconds, _stepped);
    if (!shown && decoder->IsDrained()) {
        // A recording stands in for a camera that keeps running: it plays on a loop.
        decoder->Restart();
        loopStart = _seconds;
        shown = Take(_seconds, _stepped);
    }
    if (!shown || shown->Rgba.size() != size_t(width) * size_t(height) * 4) return std::nullopt;
    return FeedFrame{width, height, std::move(shown->Rgba)};
}

std::optional<media::detail::DecodedFrame> VideoFileFeed::Take(double _seconds, bool _stepped) {
    if (_stepped) return decoder->Next(std::nullopt, true);
    // Late frames are skipped: the newest one due is shown. The decoder keeps only a few frames
    // ahead, so frames due but not decoded yet are waited for (briefly: a decoder slower than the
    // file's rate must not stall the frame).
    std::optional<media::detail::DecodedFrame> due;
    while (auto next = decoder->Next(_seconds - loopStart, true, due ? CatchUpSeconds : OpenTimeoutSeconds)) due = std::move(next);
    return due;
}

} // namespace xr

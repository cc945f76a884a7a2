#pragma once
// xr::VideoFileFeed: a video file (MP4 and what else FFmpeg reads) as a camera feed, decoded
// by the video player's decoder. Frames come at the file's rate; its sound is ignored; after
// the last frame it starts again from the first (a recording stands in for a running camera).
#include <filesystem>
#include <memory>

#include "platform/engine/Result.h"
#include "platform/xr/CameraFeed.h"

namespace media::detail {
class VideoDecoder;
struct DecodedFrame;
}

namespace xr {

class VideoFileFeed final : public CameraFeed {
public:
    // Waits (up to 10 s) until the file is open; fails with the decoder's text.
    static engine::Result<std::unique_ptr<CameraFeed>> Open(const std::filesystem::path& _path);
    ~VideoFileFeed() override;
    std::optional<FeedFrame> Next(double _seconds, bool _stepped) override;

private:
    VideoFileFeed() = default;
    std::optional<media::detail::DecodedFrame> Take(double _seconds, bool _stepped);
    std::unique_ptr<media::detail::VideoDecoder> decoder;
    int width = 0, height = 0;
    double loopStart = 0.0;  // feed seconds at which the current pass over the file began
};

} // namespace xr

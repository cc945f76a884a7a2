#pragma once
// xr::V4L2CameraFeed: a real camera (a V4L2 device such as /dev/video0) as a camera feed,
// through libv4l2, which converts the device's own pixel format to RGB. Asks for 640 x 480
// and takes what the device gives. A thread reads frames as they come and keeps the newest;
// Next hands it out once (stepped: waits up to a second for a new one). A device that goes
// away (unplugged: end of stream or ENODEV) ends the feed with an error logged.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/engine/Result.h"
#include "platform/xr/CameraFeed.h"

namespace xr {

class V4L2CameraFeed final : public CameraFeed {
public:
    // Fails with the device's error text (it does not exist, is no capture device, refuses RGB).
    static engine::Result<std::unique_ptr<CameraFeed>> Open(const std::filesystem::path& _device);
    // Reads frames from _fd, already set up for capture (Open's device; tests hand in a pipe):
    // RGB24, _width x _height, rows top-down _stride bytes apart, a read asking for _imageBytes
    // (at least _stride x _height); _name names it in log lines. Takes the descriptor over.
    static std::unique_ptr<CameraFeed> FromDescriptor(int _fd, int _width, int _height, int _stride, size_t _imageBytes,
                                                      std::string _name);
    ~V4L2CameraFeed() override;
    std::optional<FeedFrame> Next(double _seconds, bool _stepped) override;

private:
    V4L2CameraFeed() = default;
    void Capture();

    int fd = -1;
    int width = 0, height = 0, stride = 0;
    size_t imageBytes = 0;
    std::string name;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<FeedFrame> newest;
    bool ended = false;  // the device went away; nothing more comes
    std::thread reader;
};

} // namespace xr

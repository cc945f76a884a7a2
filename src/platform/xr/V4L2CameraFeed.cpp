/*
 * Captures RGB24 frames from a video device and hands out the newest as RGBA with the bottom row
 * first. Open agrees on a format and passes the descriptor to FromDescriptor, which starts a
 * thread running Capture. That thread converts each complete frame and stores it in newest,
 * replacing one not yet taken; Next moves it out on the caller's thread. The mutex guards newest
 * and ended, arrived signals a change to either, and stopping asks the thread to finish.
 */
#include "platform/xr/V4L2CameraFeed.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/engine/Log.h"

namespace xr {
namespace {

constexpr int WantedWidth = 640;
constexpr int WantedHeight = 480;

std::string SystemError(const char* _what) { return std::string(_what) + ": " + std::strerror(errno); }

} // namespace

engine::Result<std::unique_ptr<CameraFeed>> V4L2CameraFeed::Open(const std::filesystem::path& _device) {
    using R = engine::Result<std::unique_ptr<CameraFeed>>;
    // The feed holds the descriptor from here on, so its destructor closes it on each early return
    // below.
    std::unique_ptr<V4L2CameraFeed> feed(new V4L2CameraFeed());
    feed->fd = v4l2_open(_device.c_str(), O_RDWR | O_NONBLOCK);
    // libv4l2 asks for the capabilities while opening: a file that is no V4L2 device fails here.
    if (feed->fd < 0) return R::Failure(errno == ENOTTY ? std::string("not a V4L2 device") : SystemError("cannot open"));
    v4l2_capability capability{};
    if (v4l2_ioctl(feed->fd, VIDIOC_QUERYCAP, &capability) < 0) return R::Failure(SystemError("not a V4L2 device"));
    // device_caps describes this device node alone, while capabilities covers the whole device,
    // where another node may be the one that captures.
    const uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE)) return R::Failure("not a video capture device");
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = WantedWidth;
    format.fmt.pix.height = WantedHeight;
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    // A driver may adjust the request and still report success, so the pixel format and size are
    // read back afterwards.
    if (v4l2_ioctl(feed->fd, VIDIOC_S_FMT, &format) < 0) return R::Failure(SystemError("no RGB format"));
    if (format.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24) return R::Failure("no RGB format");
    const int width = int(format.fmt.pix.width), height = int(format.fmt.pix.height);
    if (width <= 0 || height <= 0) return R::Failure("the device gives empty frames");
    // Rows may be padded; width * 3 is the least a row can take, 1920 bytes for 640 pixels.
    const int stride = std::max(int(format.fmt.pix.bytesperline), width * 3);
    const size_t imageBytes = std::max(size_t(format.fmt.pix.sizeimage), size_t(stride) * size_t(height));
    // Takes the descriptor out of this temporary feed, whose destructor would otherwise close it
    // under the feed returned.
    const int fd = std::exchange(feed->fd, -1);
    return R::Success(FromDescriptor(fd, width, height, stride, imageBytes, _device.string()));
}

std::unique_ptr<CameraFeed> V4L2CameraFeed::FromDescriptor(int _fd, int _width, int _height, int _stride,
                                                           size_t _imageBytes, std::string _name) {
    std::unique_ptr<V4L2CameraFeed> feed(new V4L2CameraFeed());
    feed->fd = _fd;
    feed->width = _width;
    feed->height = _height;
    feed->stride = _stride;
    feed->imageBytes = std::max(_imageBytes, size_t(_stride) * size_t(_height));
    feed->name = std::move(_name);
    // Started last, because Capture reads the fields set above without a lock.
    feed->reader = std::thread([raw = feed.get()] { raw->Capture(); });
    return feed;
}

V4L2CameraFeed::~V4L2CameraFeed() {
    stopping = true;
    // The thread must have ended before the descriptor it polls is closed.
    if (reader.joinable()) reader.join();
    if (fd >= 0) v4l2_close(fd);
}

void V4L2CameraFeed::Capture() {
    std::vector<uint8_t> rgb(imageBytes);
    while (!stopping) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;  // the timeout lets the destructor stop us
        const ssize_t got = v4l2_read(fd, rgb.data(), rgb.size());
        const int error = errno;
        if (got == 0 || (got < 0 && error == ENODEV)) {
            // Unplugged: every later poll and read fails at once, so reading on would spin, and a
            // stepped run would wait a second for each frame.
            engine::Log::Error("xr: camera " + name + " stopped: " + (got == 0 ? std::string("end of stream") : std::strerror(error)));
            std::lock_guard lock(mutex);
            ended = true;
            arrived.notify_all();
            return;
        }
        // Drops incomplete frames. The last row may lack its padding: 640 x 480 with a stride of
        // 2048 needs 2048 * 479 + 1920 = 982912 bytes.
        if (got < ssize_t(size_t(stride) * size_t(height - 1) + size_t(width) * 3)) continue;
        FeedFrame frame{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4)};
        for (int y = 0; y < height; ++y) {
            const uint8_t* from = rgb.data() + size_t(y) * size_t(stride);
            uint8_t* to = frame.Rgba.data() + size_t(height - 1 - y) * size_t(width) * 4;  // bottom row first
            for (int x = 0; x < width; ++x, from += 3, to += 4) to[0] = from[0], to[1] = from[1], to[2] = from[2], to[3] = 255;
        }
        std::lock_guard lock(mutex);
        newest = std::move(frame);
        arrived.notify_all();
    }
}

std::optional<FeedFrame> V4L2CameraFeed::Next(double, bool _stepped) {
    std::unique_lock lock(mutex);
    if (_stepped) arrived.wait_for(lock, std::chrono::seconds(1), [&] { return newest.has_value() || ended; });
    std::optional<FeedFrame> taken = std::move(newest);
    // A moved-from optional still counts as holding a value, so without the reset the next call
    // would return an emptied frame.
    newest.reset();
    return taken;
}

} // namespace xr

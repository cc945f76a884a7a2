#pragma once
// xr::CameraFeed: colour frames from outside the simulation (a video file, a real camera),
// for FeedCameraSource. Opening happens in the feed's Open function, which reports a failure
// as a text; a feed that is open hands out frames until it ends. Main thread only (a feed may
// decode or capture on its own thread behind this).
#include <cstdint>
#include <optional>
#include <vector>

namespace xr {

struct FeedFrame {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgba;  // Width * Height * 4, bottom row first (a texture's layout)
};

class CameraFeed {
public:
    virtual ~CameraFeed() = default;
    // The frame to show at _seconds since the feed started (real time: the newest one due,
    // skipping late ones), or with _stepped the next frame in order, waiting for it. nullopt:
    // nothing new (not due yet, or the feed ended).
    virtual std::optional<FeedFrame> Next(double _seconds, bool _stepped) = 0;
};

} // namespace xr

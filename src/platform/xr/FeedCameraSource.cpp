/*
 * Turns each frame of a camera feed into two things: the sensor camera's background texture and
 * the grey image that tracking reads. Open picks the feed from the path, and the constructor
 * registers Pull with the engine; Pull asks the feed for a frame and passes it to Show, which
 * publishes both forms. TakeLatest then returns the stored image while someone holds the source.
 * The registered callback captures this object, so the destructor has to remove it.
 */
#include "platform/xr/FeedCameraSource.h"

#include <sys/stat.h>

#include <cmath>

#include "platform/render/Camera.h"
#include "platform/xr/V4L2CameraFeed.h"
#include "platform/xr/VideoFileFeed.h"
#include "platform/xr/XRSimulation.h"

namespace xr {
namespace {

// Before the AR frame step (order -100), so the step's managers see this frame's image.
constexpr int PullOrder = -200;

// The file type decides when the path can be read; the name counts only when stat fails. A missing
// /dev/video0 is therefore still treated as a camera, and its error comes from the camera code.
bool IsDevice(const std::filesystem::path& _path) {
    struct stat info {};
    if (::stat(_path.c_str(), &info) == 0) return S_ISCHR(info.st_mode);
    return _path.string().rfind("/dev/video", 0) == 0;  // a camera that is not plugged in
}

struct FeedKind {
    bool (*Matches)(const std::filesystem::path&);
    engine::Result<std::unique_ptr<CameraFeed>> (*Open)(const std::filesystem::path&);
};

// First match wins; the video file takes what nothing else claims.
const FeedKind FeedKinds[] = {
    {IsDevice, V4L2CameraFeed::Open},
    {[](const std::filesystem::path&) { return true; }, VideoFileFeed::Open},
};

} // namespace

engine::Result<std::unique_ptr<FeedCameraSource>> FeedCameraSource::Open(XRSimulation& _simulation,
                                                                         const std::filesystem::path& _path) {
    using R = engine::Result<std::unique_ptr<FeedCameraSource>>;
    for (const FeedKind& kind : FeedKinds) {
        if (!kind.Matches(_path)) continue;
        auto feed = kind.Open(_path);
        // A failure of the first matching kind is final: the later kinds are not tried, so the
        // error text is the one from the feed that claimed the path.
        if (!feed) return R::Failure("camera " + _path.string() + ": " + feed.Error());
        return R::Success(std::make_unique<FeedCameraSource>(_simulation, std::move(feed).Value()));
    }
    return R::Failure("camera " + _path.string() + ": not a video file or camera");
}

FeedCameraSource::FeedCameraSource(XRSimulation& _simulation, std::unique_ptr<CameraFeed> _feed)
    : simulation(_simulation), engine(engine::Engine::Current()), feed(std::move(_feed)),
      started(std::chrono::steady_clock::now()) {
    systemId = engine.AddSystem(engine::FramePhase::Animation, PullOrder, [this] { Pull(); });
}

FeedCameraSource::~FeedCameraSource() {
    // The sensor camera's background reference reads as null once the texture goes.
    engine.RemoveSystem(systemId);
}

void FeedCameraSource::Pull() {
    const bool stepped = engine.GetClock().GetSettings().Mode == engine::ClockMode::Stepped;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // With no new frame, the background and the stored image stay as they were, and the image
    // keeps its older frame number.
    if (auto frame = feed->Next(seconds, stepped)) Show(*frame);
}

void FeedCameraSource::Show(const FeedFrame& _frame) {
    ++shown;
    // The texture is reused while the frame size stays the same, and made again on the first frame
    // or a change of size.
    if (!background || background->Width() != _frame.Width || background->Height() != _frame.Height) {
        background = render::Texture::Create(_frame.Width, _frame.Height, render::TextureFormat::RGBA32, false);
        background->SetName("[Camera feed]");
    }
    background->LoadRawData(_frame.Rgba);
    background->Apply(false);
    render::Camera& sensor = simulation.GetSensorCamera();
    sensor.BackgroundTexture = engine::Ref<render::Texture>(background.get());
    // Centred aspect fill of the sensor target.
    const float target = float(sensor.GetTargetWidth()) / float(std::max(1, sensor.GetTargetHeight()));
    const float source = float(_frame.Width) / float(_frame.Height);
    // A target wider than the source keeps the full width and cuts top and bottom; otherwise the
    // sides are cut. With a target of 0.5 and a source of 2.0, target / source is 0.25, so the
    // middle quarter, starting at x = 0.375, is shown at full height.
    sensor.BackgroundUvRect = target > source ? glm::vec4(0.f, (1.f - source / target) * 0.5f, 1.f, source / target)
                                              : glm::vec4((1.f - target / source) * 0.5f, 0.f, target / source, 1.f);

    const auto* colors = reinterpret_cast<const render::Color32*>(_frame.Rgba.data());
    vision::GrayImage full = vision::GrayImage::FromColors({colors, size_t(_frame.Width) * size_t(_frame.Height)},
                                                           _frame.Width, _frame.Height, true);
    // Keeps the frame's aspect ratio, with at least one row for very wide frames.
    const int height = std::max(1, int(std::lround(double(WorkingWidth) * _frame.Height / _frame.Width)));
    auto image = std::make_shared<vision::GrayImage>(full.Width == WorkingWidth && full.Height == height
                                                         ? std::move(full)
                                                         : full.Scaled(WorkingWidth, height));
    const auto intrinsics = vision::CameraIntrinsics::FromVerticalFieldOfView(
        simulation.GetWorld().Sensor.VerticalFieldOfView, image->Width, image->Height);
    // The image is stamped with the engine frame and device pose of the moment it is shown.
    // Readers share ownership of the pixels, so replacing latest leaves an image they still hold
    // intact.
    latest = CameraFrame{engine.GetClock().FrameCount(), std::move(image), intrinsics, simulation.GetDevicePose()};
}

std::optional<CameraFrame> FeedCameraSource::TakeLatest(int64_t _after) {
    // The comparison is strict, so a caller that passes the frame number it last received does not
    // get the same image twice.
    if (holders == 0 || !latest || latest->Frame <= _after) return std::nullopt;
    return latest;
}

} // namespace xr

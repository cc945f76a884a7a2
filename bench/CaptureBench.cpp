// Capture and recording against the bare tools, runs interleaved A B A B, min and median:
//  1. a rendered 1080 x 2340 frame captured with its interface, watermarked and saved as JPEG
//     (Screenshot) against libjpeg-turbo encoding and writing the same pixels;
//  2. 10 s at 30 fps of 1080 x 2340 frames: the recorder fed in real time (frames dropped, goal
//     zero), the recorder fed as fast as it takes them (encode time per frame), and the ffmpeg
//     program encoding the same raw frames with the same settings through a pipe.
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "capture/Screenshot.h"
#include "capture/WatermarkManager.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/SceneObject.h"
#include "platform/media/Mp4Writer.h"
#include "platform/render/Camera.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitives.h"
#include "platform/render/ScreenCapture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "support/TestPhone.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using RecordCapture::Runtime::Screenshot;

// One recording is Rate * Seconds = 300 frames, and each of the three recording subjects runs
// Rounds times.
constexpr int Width = 1080, Height = 2340, Rate = 30, Seconds = 10, Rounds = 3;
// Not a constant, because main can replace it from the command line.
int Shots = 9;

double Since(Clock::time_point _start) { return std::chrono::duration<double>(Clock::now() - _start).count(); }

// Takes its values by copy because it sorts them, and needs at least one. The median is the
// element at size / 2: the fifth of 9, or the upper middle one when the count is even. _scale
// converts the stored values, 1e3 for seconds to milliseconds and 1 for plain counts.
void Print(const char* _name, std::vector<double> _values, const char* _unit, double _scale) {
    std::sort(_values.begin(), _values.end());
    std::printf("%-54s min %9.3f %s   median %9.3f %s\n", _name, _values.front() * _scale, _unit,
                _values[_values.size() / 2] * _scale, _unit);
}

void BuildScene() {
    engine::SceneObject* cameraObject = engine::SceneObject::Create("Main Camera");
    cameraObject->SetTag("MainCamera");
    cameraObject->GetTransform()->SetPosition({0.f, 0.f, -4.f});
    cameraObject->AddComponent<render::Camera>()->BackgroundColor = {0.1f, 0.2f, 0.4f, 1.f};
    render::CreatePrimitive(render::PrimitiveType::Cube)->GetComponent<render::MeshRenderer>()->GetMaterial()->Color = {1.f, 0.2f, 0.f, 1.f};
    engine::SceneObject::Create("Sun")->AddComponent<render::Light>();
    engine::SceneObject* canvas = engine::SceneObject::Create("Canvas", nullptr, engine::TransformKind::Rect);
    canvas->AddComponent<ui::Canvas>();
    engine::SceneObject* panel = engine::SceneObject::Create("Panel", canvas->GetTransform(), engine::TransformKind::Rect);
    // The cast holds because the panel was created with TransformKind::Rect just above.
    static_cast<engine::RectTransform*>(panel->GetTransform())->SetLayout({0, 0}, {1, 0}, {0.5f, 0}, {-80, 300}, {0, 200});
    panel->AddComponent<ui::Image>()->Color = {1.f, 1.f, 1.f, 0.8f};
}

void ScreenshotBench(const fs::path& _folder) {
    auto mark = render::Texture::Create(200, 80, render::TextureFormat::RGBA32);
    // The gradient fits a byte without wrapping: x ends at 199 and y * 3 at 237.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 200; ++x) mark->SetPixel(x, y, render::Color32{uint8_t(x), uint8_t(y * 3), 200, 255});
    WatermarkManager::SetWatermark(*mark);
    Screenshot& shot = Screenshot::GetScreenShot();
    // One compressor serves all rounds, so creating it is not part of the measured time.
    tjhandle tj = tjInitCompress();
    std::vector<double> ours, saveOnly, turbo;
    for (int round = 0; round < Shots; ++round) {
        auto start = Clock::now();
        auto image = shot.GetScreenshot(true);
        const auto path = shot.SaveToSandbox(image.get());
        ours.push_back(Since(start));
        if (!path) std::printf("screenshot not saved\n");

        // The same pixels: stamped and saved by Screenshot, then by libjpeg-turbo alone.
        auto pixels = render::ScreenCapture::CaptureScreenshotAsTexture();
        // The clock restarts after the capture, so this row holds only the stamping and saving.
        start = Clock::now();
        // Stamps the captured pixels in place, so libjpeg-turbo below encodes the image with its
        // watermark too.
        WatermarkManager::AddWatermark(pixels.get());
        if (!shot.SaveToSandbox(pixels.get())) std::printf("screenshot not saved\n");
        saveOnly.push_back(Since(start));
        start = Clock::now();
        // With a null buffer and size 0, tjCompress2 allocates the output itself, and tjFree must
        // release it.
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // The pitch is Width * 4 bytes with no padding, and the bottom-up flag says that the first
        // row in memory is the lowest of the picture. The size comes from the constants, so the
        // capture must have exactly that size.
        tjCompress2(tj, pixels->GetRawData().data(), Width, Width * 4, Height, TJPF_RGBA, &out, &size, TJSAMP_420, 75,
                    TJFLAG_BOTTOMUP);
        const fs::path file = _folder / ("turbo" + std::to_string(round) + ".jpg");
        if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
            std::fwrite(out, 1, size, f);
            std::fclose(f);
        }
        tjFree(out);
        turbo.push_back(Since(start));
    }
    tjDestroy(tj);
    std::printf("screenshot %d x %d with watermark, JPEG 75\n", Width, Height);
    Print("  capture + watermark + Screenshot save", ours, "ms", 1e3);
    Print("  watermark + Screenshot save (captured pixels)", saveOnly, "ms", 1e3);
    Print("  libjpeg-turbo encode + write (same pixels)", turbo, "ms", 1e3);
}

// 30 distinct frames (a bar moving across a gradient), repeated.
std::vector<std::vector<uint8_t>> MakeFrames() {
    // Each frame takes 1080 * 2340 * 4 = 10,108,800 bytes, so the 30 together hold about 303 MB.
    std::vector<std::vector<uint8_t>> frames(Rate, std::vector<uint8_t>(size_t(Width) * Height * 4));
    for (int i = 0; i < Rate; ++i)
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                uint8_t* p = &frames[size_t(i)][(size_t(y) * Width + x) * 4];
                // The bar's centre moves 1080 / 30 = 36 pixels per frame. In frame 10 it is at
                // 360, and the bar covers columns 301 to 419.
                const bool bar = std::abs(x - i * Width / Rate) < 60;
                // Red and green stay within a byte (at most 215 and 233), while blue wraps at 256
                // and shifts by 7 per frame, so pixels outside the bar change as well.
                p[0] = bar ? 255 : uint8_t(x / 5), p[1] = uint8_t(y / 10), p[2] = uint8_t((x + y + i * 7) & 255), p[3] = 255;
            }
    return frames;
}

// PerFrame is in seconds. Both fields stay zero when the recorder could not be created.
struct RecorderRun {
    double PerFrame = 0;
    double Dropped = 0;
};

RecorderRun RunRecorder(engine::Engine& _engine, const fs::path& _path, const std::vector<std::vector<uint8_t>>& _frames,
                        bool _realTime) {
    // Only the size is set here; everything else keeps the defaults of MediaRecorderSettings,
    // which the ffmpeg command has to match for a fair comparison.
    media::MediaRecorderSettings settings;
    settings.Width = Width;
    settings.Height = Height;
    auto made = media::Mp4Writer::Create(_path, settings);
    if (!made) {
        std::printf("recorder: %s\n", made.Error().c_str());
        return {};
    }
    auto& writer = *made.Value();
    const auto start = Clock::now();
    for (int i = 0; i < Rate * Seconds; ++i) {
        // Waits for a point counted from the start, not for a fixed pause, so small delays do not
        // add up: frame 45 is due at 1.5 s.
        if (_realTime) std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(i) * 1000000 / Rate));
        // The timestamp follows the frame number, not the clock, so both modes describe the same
        // 10 s. When unpaced, the loop below then waits until at least i - 4 frames are encoded:
        // after frame 10 it needs 6, which leaves at most 5 outstanding.
        writer.CommitFrame(_frames[size_t(i % Rate)], double(i) / Rate);
        // Fed as fast as it goes: wait for a free buffer instead of dropping.
        while (!_realTime && writer.Stats().FramesEncoded + 4 < uint64_t(i)) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The callback writes to this local by reference, so the function must not return before it
    // has run; the loop steps the engine until then.
    bool done = false;
    writer.FinishWriting([&](const engine::Result<std::string>&) { done = true; });
    while (!done) {
        _engine.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Read after finishing, so the unpaced figure includes encoding the last frames and closing
    // the file.
    const double total = Since(start);
    const media::MediaRecorderStats stats = writer.Stats();
    // In real time the wall clock would mostly show the pacing, about 33 ms per frame, so the
    // encoder's own total is divided by the frames it encoded, with 1 as the lowest divisor.
    // Unpaced, the wall time is spread over all 300 frames.
    return {_realTime ? stats.EncodeSecondsTotal / double(std::max<uint64_t>(1, stats.FramesEncoded))
                      : total / double(Rate * Seconds),
            double(stats.FramesDropped)};
}

double RunFfmpeg(const fs::path& _path, const std::vector<std::vector<uint8_t>>& _frames) {
    // The size follows the constants, but the frame rate, bit rate and GOP are written out, so a
    // change to Rate must be repeated here. The vertical flip is part of ffmpeg's measured work.
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s " + std::to_string(Width) + "x" +
                                std::to_string(Height) + " -r 30 -i - -vf vflip -c:v libx264 -preset veryfast -b:v 5909760 "
                                "-g 90 -pix_fmt yuv420p '" + _path.string() + "'";
    // Starting the clock before popen counts the program's launch, and pclose waits for its exit,
    // so the final encoding counts too.
    const auto start = Clock::now();
    std::FILE* pipe = ::popen(command.c_str(), "w");
    if (!pipe) return 0;
    for (int i = 0; i < Rate * Seconds; ++i) std::fwrite(_frames[size_t(i % Rate)].data(), 1, _frames[0].size(), pipe);
    ::pclose(pipe);
    return Since(start) / double(Rate * Seconds);
}

} // namespace

// With the argument "screenshot" [N] only the screenshot rows run, N rounds (for profiling).
int main(int _argc, char** _argv) {
    const bool screenshotOnly = _argc > 1 && std::string(_argv[1]) == "screenshot";
    // atoi gives 0 for text that is no number; the lower bound of 1 keeps Print from receiving an
    // empty list.
    if (screenshotOnly && _argc > 2) Shots = std::max(1, std::atoi(_argv[2]));
    engine::Log::SetConsoleEnabled(false);
    const fs::path root = fs::temp_directory_path() / ("tessel-capture-bench-" + std::to_string(::getpid()));
    engine::Engine engine;
    std::unique_ptr<device::Device> phone;
    device::DeviceProfile profile;
    profile.Screen.Width = Width;
    profile.Screen.Height = Height;
    profile.Screen.SafeArea = {0, 0, float(Width), float(Height)};
    tessel_test::InstallPhone(phone, engine, profile, root);
    const fs::path folder = phone->GetDataRoot().PersistentDataPath();

    // Only the screenshot rows need a graphics device. The recording rows use frames computed on
    // the CPU and run without one.
    if (auto available = render::GraphicsDevice::CheckAvailable(); available) {
        BuildScene();
        engine.Step();
        ScreenshotBench(folder);
    } else {
        std::printf("screenshot bench skipped: %s\n", available.Error().c_str());
    }

    // Leaves before the large frame set is built.
    if (screenshotOnly) {
        phone.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
        return 0;
    }
    // Built once and shared by all runs, so making the frames is in none of the timings.
    const auto frames = MakeFrames();
    std::vector<double> paced, dropped, ours, theirs;
    for (int round = 0; round < Rounds; ++round) {
        const RecorderRun live = RunRecorder(engine, folder / "paced.mp4", frames, true);
        paced.push_back(live.PerFrame);
        dropped.push_back(live.Dropped);
        ours.push_back(RunRecorder(engine, folder / "ours.mp4", frames, false).PerFrame);
        theirs.push_back(RunFfmpeg(folder / "ffmpeg.mp4", frames));
    }
    std::printf("recording %d s at %d fps, %d x %d, H.264 veryfast 5909760 bit/s, GOP 90\n", Seconds, Rate, Width, Height);
    Print("  frames dropped fed in real time (goal 0)", dropped, "frames", 1);
    Print("  encode time per frame, fed in real time", paced, "ms", 1e3);
    Print("  wall time per frame, recorder as fast as it goes", ours, "ms", 1e3);
    Print("  wall time per frame, ffmpeg program (same frames)", theirs, "ms", 1e3);
    // The device goes before its data folder is deleted, and before the engine, which is destroyed
    // when main returns.
    phone.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}

#pragma once
// The FFmpeg side of media::VideoPlayer: one decoding thread per opened address. It opens the
// container (a file, or HTTPS with the peer verified), reports the stream facts or the
// failure through the callbacks (called on the decoding thread; the player posts them to the
// main thread), then decodes video frames ahead into a small queue as RGBA rows bottom-up,
// and hands decoded sound to the audio sink. Restart() goes back to the first frame; frames
// decoded before it are never handed out after it. The destructor interrupts any blocking
// read and joins. Implementation-only header: it does not include FFmpeg.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace media::detail {

struct VideoInfo {
    int Width = 0;
    int Height = 0;
    double FrameRate = 0.0;
    int64_t FrameCount = 0;
    double Length = 0.0;  // seconds
    bool HasAudio = false;
    int AudioChannels = 0;
    int AudioSampleRate = 0;
};

struct DecodedFrame {
    int64_t Index = 0;    // from the presentation time at the frame rate
    double Time = 0.0;    // seconds from the start of the stream
    std::vector<uint8_t> Rgba;  // Width * Height * 4, bottom row first
};

// Interleaved 32-bit float samples, their channel count and rate, and their stream time.
using AudioSink = std::function<void(std::span<const float> _samples, int _channels, int _sampleRate, double _time)>;

struct DecoderOptions {
    std::string CaFile;           // PEM bundle for HTTPS; empty: the system's store
    double TimeoutSeconds = 10.0; // any single network read or connect
};

class VideoDecoder {
public:
    struct Callbacks {
        std::function<void(const VideoInfo&)> Opened;
        std::function<void(const std::string&)> Failed;
    };

    VideoDecoder(std::string _url, DecoderOptions _options, Callbacks _callbacks, AudioSink _audio);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // The next frame in presentation order, when its time is at most _until (or any when
    // _until is empty). With _wait, blocks (up to _maxWait seconds) until such a frame is
    // decoded, or it is clear none comes (the end, or a failure).
    std::optional<DecodedFrame> Next(std::optional<double> _until, bool _wait, double _maxWait = 5.0);
    // Decoding reached the end and every decoded frame was taken.
    bool IsDrained();
    void Restart();

private:
    void Run();

    std::string url;
    DecoderOptions options;
    Callbacks callbacks;
    AudioSink audio;
    std::atomic<bool> stopping{false};

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<DecodedFrame> frames;
    uint64_t generation = 0;      // Restart() counts up; the thread seeks when it sees a change
    bool ended = false;           // the thread decoded the last frame of this generation
    bool failed = false;
    std::thread thread;
};

} // namespace media::detail

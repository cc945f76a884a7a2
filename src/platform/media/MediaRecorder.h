#pragma once
// media::MediaRecorder: writes a video with an optional sound track from committed frames
// and samples. Frames are RGBA, 8 bits a channel, rows bottom-up (a texture's layout), of
// exactly FrameWidth() x FrameHeight(); samples are interleaved floats of the settings'
// channel count. Timestamps are seconds on the recording's clock (0 = its start).
//
// Threading: CommitFrame and CommitSamples may be called from any thread, also at the same
// time (picture from the main thread, sound from the audio thread); both return at once and
// encoding happens on the recorder's own thread. FinishWriting is called once, from the main
// thread; its callback runs on the main thread in a later frame. Nothing committed after
// FinishWriting reaches the file.
// Implementations: Mp4Writer (FFmpeg). Owned by whoever created it; destroying a recorder
// that was not finished finishes the file without a callback.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/engine/Result.h"

namespace media {

struct MediaRecorderSettings {
    int Width = 0;                    // the frames' size in pixels, as committed
    int Height = 0;
    int FrameRate = 30;               // frames per second of the video track
    int SampleRate = 0;               // 0 or Channels 0: no sound track
    int Channels = 0;
    int64_t VideoBitRate = 5909760;   // bits per second
    double KeyframeIntervalSeconds = 3.0;
};

// Counters of one recording; readable from any thread.
struct MediaRecorderStats {
    uint64_t FramesCommitted = 0;
    uint64_t FramesEncoded = 0;
    uint64_t FramesDropped = 0;     // the encoder fell behind: no free frame buffer
    uint64_t FramesCoalesced = 0;   // two frames in one frame interval: the later one kept out
    uint64_t SamplesEncoded = 0;    // per channel
    double EncodeSecondsTotal = 0;  // colour conversion + encoding of the video frames
};

class MediaRecorder {
public:
    using FinishedCallback = std::function<void(const engine::Result<std::string>& _path)>;

    virtual ~MediaRecorder() = default;
    MediaRecorder(const MediaRecorder&) = delete;
    MediaRecorder& operator=(const MediaRecorder&) = delete;

    virtual int FrameWidth() const = 0;
    virtual int FrameHeight() const = 0;
    virtual void CommitFrame(std::span<const uint8_t> _rgba, double _timestamp) = 0;
    virtual void CommitSamples(std::span<const float> _interleaved, double _timestamp) = 0;
    // Ends the recording: what was committed is encoded, the file is closed and _done gets its
    // path (or the reason it could not be written) on the main thread.
    virtual void FinishWriting(FinishedCallback _done) = 0;
    virtual MediaRecorderStats Stats() const = 0;

protected:
    MediaRecorder() = default;
};

} // namespace media

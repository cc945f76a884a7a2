#pragma once
// media::Mp4Writer: the MediaRecorder that writes an MP4 file with FFmpeg — H.264 through
// libx264 (yuv420p, "veryfast") and AAC (FFmpeg's native encoder, 128 kbit/s).
//
// Sizes: H.264 in 4:2:0 needs even sides, so an odd width or height is rounded down and the
// frame cropped to fit: the rightmost column and the top row are left out, so a pixel keeps
// its coordinates from the bottom-left corner. FrameWidth()/FrameHeight() stay the committed
// size. Frames: timestamps map to the frame grid (round(t x rate)); a frame landing on a
// slot already taken is coalesced (left out), one before 0 is ignored. Frames wait for the
// encoder in a fixed pool of buffers allocated at Create; when none is free the frame is
// dropped and counted. Sound: samples are written one after the other from the first
// committed block on (the sound track starts with the video); the timestamps only keep out
// blocks from before the start.
//
// Threads: see MediaRecorder.h. The callback of FinishWriting is posted to the main-thread
// queue of the engine that was current at Create.
#include <filesystem>
#include <memory>

#include "platform/media/MediaRecorder.h"

namespace media {

class Mp4Writer final : public MediaRecorder {
public:
    static constexpr int FrameBuffers = 6;

    // Opens the encoders and the file (its folder must exist). Fails with a message naming the
    // file or the missing encoder; a size outside 2..16384 or a frame rate below 1 fails too.
    static engine::Result<std::unique_ptr<Mp4Writer>> Create(const std::filesystem::path& _path,
                                                              const MediaRecorderSettings& _settings);
    ~Mp4Writer() override;

    int FrameWidth() const override;
    int FrameHeight() const override;
    void CommitFrame(std::span<const uint8_t> _rgba, double _timestamp) override;
    void CommitSamples(std::span<const float> _interleaved, double _timestamp) override;
    void FinishWriting(FinishedCallback _done) override;
    MediaRecorderStats Stats() const override;

    const std::filesystem::path& Path() const;

    struct State;

private:
    explicit Mp4Writer(std::unique_ptr<State> _state);
    std::unique_ptr<State> state;
};

} // namespace media

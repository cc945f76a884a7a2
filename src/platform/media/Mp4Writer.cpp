/*
 * Turns committed RGBA frames and interleaved float samples into an H.264 and AAC file on one
 * background thread per recording. Create checks the settings, lets State::Open set up encoders,
 * file and buffers, and only then starts State::Run. Commits copy their data into queues guarded
 * by State::mutex and wake that thread, which encodes outside the lock and passes packets to the
 * muxer through Send. FinishWriting or the destructor sets finishing; Run then empties the queues,
 * flushes the encoders, writes the trailer, closes the file and posts the result.
 */
#include "platform/media/Mp4Writer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/media/detail/FfmpegHandles.h"

namespace media {

namespace {

using detail::AvErrorText;
using detail::CodecContextPtr;
using detail::FramePtr;
using detail::PacketPtr;
using detail::SwsPtr;

} // namespace

// Lives on the heap because the encoder thread keeps a raw pointer to it, which stays valid when
// the owning unique_ptr is moved. Open fills the FFmpeg members before that thread exists, so they
// need no lock; the queues, flags and stats below the mutex do.
struct Mp4Writer::State {
    std::filesystem::path path;
    MediaRecorderSettings settings;
    int encodedWidth = 0;
    int encodedHeight = 0;
    bool hasAudio = false;
    engine::MainThreadQueue* mainQueue = nullptr;

    // FFmpeg objects: touched by the encoder thread only once it runs.
    AVFormatContext* format = nullptr;
    CodecContextPtr video;
    CodecContextPtr audio;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsPtr scaler;
    FramePtr yuv;
    FramePtr audioFrame;
    PacketPtr packet;
    // Last slot of the frame grid given to the video encoder. Starting at -1 lets slot 0 through,
    // and EncodeFrame refuses a slot not above it, so pts rise strictly.
    int64_t lastPts = -1;
    // Counts samples per channel, which matches the audio time base of 1/SampleRate.
    int64_t audioPts = 0;
    std::vector<float> audioFifo;  // interleaved, not yet encoded
    // Needs no lock: Run, on the same thread that sets it, also turns it into the final result.
    std::string writeError;        // first failure of the encoder thread

    // Shared between the committing threads and the encoder thread.
    struct PendingFrame {
        // Index into buffers, not a pointer. Whoever takes the entry out of frames must put the
        // index back into freeBuffers.
        int Buffer;
        double Timestamp;
    };
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::vector<uint8_t>> buffers;
    // An index is either here, in frames, or held by the one thread that is copying into or
    // encoding from that buffer, so pixels can be touched without the lock.
    std::vector<int> freeBuffers;
    std::deque<PendingFrame> frames;
    std::vector<float> pendingSamples;
    bool audioStarted = false;
    bool finishing = false;
    // Kept apart from finishing, which the destructor sets too; this one only detects a second
    // FinishWriting.
    bool finishCalled = false;
    FinishedCallback done;
    MediaRecorderStats stats;
    std::thread encoder;

    // Covers an Open that failed halfway as well as the normal end. After Run, avio_closep has
    // already set pb to null, so only the context is left to free.
    ~State() {
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    engine::Result<void> Open();
    void Run();
    bool EncodeFrame(const std::vector<uint8_t>& _rgba, double _timestamp);
    bool EncodeAudio(bool _flushAll);
    bool Send(AVCodecContext* _codec, AVStream* _stream, AVFrame* _frame);
    // Keeps the first message, since later errors tend to be consequences of it.
    void Fail(const std::string& _what) {
        if (writeError.empty()) writeError = _what;
    }
};

// Allocates in the order the muxer needs: encoders are opened before their parameters are copied
// to the streams, and both streams exist before the header is written. On failure it returns at
// once and leaves the release of what was built so far to the members and ~State.
engine::Result<void> Mp4Writer::State::Open() {
    const std::string name = path.string();
    int rc = avformat_alloc_output_context2(&format, nullptr, "mp4", name.c_str());
    if (rc < 0 || !format) return engine::Result<void>::Failure("recording " + name + ": no MP4 muxer: " + AvErrorText(rc));

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) return engine::Result<void>::Failure("recording " + name + ": the H.264 encoder libx264 is missing");
    video.reset(avcodec_alloc_context3(h264));
    video->width = encodedWidth;
    video->height = encodedHeight;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = AVRational{1, settings.FrameRate};
    video->framerate = AVRational{settings.FrameRate, 1};
    video->bit_rate = settings.VideoBitRate;
    // Converts seconds to frames: 2 s at 30 frames per second gives a keyframe at least every 60
    // frames. The lower bound of 1 keeps a tiny or zero interval from rounding to 0.
    video->gop_size = std::max(1, int(std::lround(settings.KeyframeIntervalSeconds * settings.FrameRate)));
    // Must be set before avcodec_open2: it makes the encoder put its parameter sets into
    // extradata, which MP4 stores once in the file's header data instead of in the stream.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(video->priv_data, "preset", "veryfast", 0);
    if ((rc = avcodec_open2(video.get(), h264, nullptr)) < 0)
        return engine::Result<void>::Failure("recording " + name + ": H.264 encoder: " + AvErrorText(rc));
    videoStream = avformat_new_stream(format, nullptr);
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = video->framerate;
    // Only valid after avcodec_open2, because the extradata copied here is produced by it.
    avcodec_parameters_from_context(videoStream->codecpar, video.get());

    if (hasAudio) {
        const AVCodec* aac = avcodec_find_encoder_by_name("aac");
        if (!aac) return engine::Result<void>::Failure("recording " + name + ": the AAC encoder is missing");
        audio.reset(avcodec_alloc_context3(aac));
        audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio->sample_rate = settings.SampleRate;
        av_channel_layout_default(&audio->ch_layout, settings.Channels);
        audio->bit_rate = 128000;
        audio->time_base = AVRational{1, settings.SampleRate};
        if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((rc = avcodec_open2(audio.get(), aac, nullptr)) < 0)
            return engine::Result<void>::Failure("recording " + name + ": AAC encoder: " + AvErrorText(rc));
        audioStream = avformat_new_stream(format, nullptr);
        audioStream->time_base = audio->time_base;
        avcodec_parameters_from_context(audioStream->codecpar, audio.get());
        audioFrame.reset(av_frame_alloc());
        audioFrame->format = AV_SAMPLE_FMT_FLTP;
        audioFrame->sample_rate = settings.SampleRate;
        av_channel_layout_copy(&audioFrame->ch_layout, &audio->ch_layout);
        // The AAC encoder fixes frame_size when it is opened, so the frame buffer can be sized
        // only now. EncodeAudio cuts the fifo into pieces of this length.
        audioFrame->nb_samples = audio->frame_size;
        if ((rc = av_frame_get_buffer(audioFrame.get(), 0)) < 0)
            return engine::Result<void>::Failure("recording " + name + ": audio frame: " + AvErrorText(rc));
    }

    if ((rc = avio_open(&format->pb, name.c_str(), AVIO_FLAG_WRITE)) < 0)
        return engine::Result<void>::Failure("recording " + name + ": cannot be written: " + AvErrorText(rc));
    // The muxer may replace the streams' time bases here, which is why Send rescales each packet
    // instead of assuming the encoder's units.
    if ((rc = avformat_write_header(format, nullptr)) < 0)
        return engine::Result<void>::Failure("recording " + name + ": MP4 header: " + AvErrorText(rc));

    // Source and target sizes are equal, so this converts the pixel format without resizing.
    scaler.reset(sws_getContext(encodedWidth, encodedHeight, AV_PIX_FMT_RGBA, encodedWidth, encodedHeight,
                                AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
    yuv.reset(av_frame_alloc());
    yuv->format = AV_PIX_FMT_YUV420P;
    yuv->width = encodedWidth;
    yuv->height = encodedHeight;
    if (!scaler || av_frame_get_buffer(yuv.get(), 0) < 0)
        return engine::Result<void>::Failure("recording " + name + ": colour conversion could not be set up");
    packet.reset(av_packet_alloc());

    // Uses the committed size, not the even encoded one, because CommitFrame copies whole frames
    // and the cropping happens in EncodeFrame.
    const size_t frameBytes = size_t(settings.Width) * size_t(settings.Height) * 4;
    buffers.assign(FrameBuffers, std::vector<uint8_t>(frameBytes));
    // Pushed in descending order so that the first frame takes index 0 from the back.
    for (int i = FrameBuffers - 1; i >= 0; --i) freeBuffers.push_back(i);
    return engine::Result<void>::Success();
}

// Feeds one frame, then writes out every packet the encoder has ready; one frame may yield none or
// several. A null frame starts the final drain, after which the codec accepts no more input.
// Returns false after recording the error with Fail.
bool Mp4Writer::State::Send(AVCodecContext* _codec, AVStream* _stream, AVFrame* _frame) {
    int rc = avcodec_send_frame(_codec, _frame);
    if (rc < 0 && rc != AVERROR_EOF) {
        Fail("encoding: " + AvErrorText(rc));
        return false;
    }
    while ((rc = avcodec_receive_packet(_codec, packet.get())) >= 0) {
        // Packets carry times in encoder units, such as 1/30 s for video, and the muxer reads them
        // in the stream's units.
        av_packet_rescale_ts(packet.get(), _codec->time_base, _stream->time_base);
        packet->stream_index = _stream->index;
        // The muxer takes over the packet's reference and leaves it blank, so the same packet can
        // be filled again by the next receive. Interleaving orders video and audio packets by
        // time.
        if ((rc = av_interleaved_write_frame(format, packet.get())) < 0) {
            Fail("writing: " + AvErrorText(rc));
            return false;
        }
    }
    // EAGAIN means the encoder wants more input, EOF that a drain is complete. Both are the normal
    // ways out of the loop.
    if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) {
        Fail("encoding: " + AvErrorText(rc));
        return false;
    }
    return true;
}

// Maps the timestamp to a grid slot, converts the pixels to YUV and sends them. A skipped frame
// still returns true, since false makes Run stop encoding for good.
bool Mp4Writer::State::EncodeFrame(const std::vector<uint8_t>& _rgba, double _timestamp) {
    if (_timestamp < 0) return true;
    // At 30 frames per second, 0.034 s gives 1.02 and 0.04 s gives 1.2; both round to slot 1, so
    // the second is coalesced.
    const int64_t pts = std::llround(_timestamp * settings.FrameRate);
    if (pts <= lastPts) {
        std::lock_guard lock(mutex);
        ++stats.FramesCoalesced;
        return true;
    }
    const auto started = std::chrono::steady_clock::now();
    // The encoder may still hold a reference to the previous picture for lookahead. This gives yuv
    // a fresh buffer in that case, so the conversion does not overwrite pixels still in use.
    if (av_frame_make_writable(yuv.get()) < 0) {
        Fail("encoding: frame buffer");
        return false;
    }
    // Rows are bottom-up: start at the highest kept row and walk down (a negative stride);
    // the committed stride stays the full width, which crops an odd column away.
    const int stride = settings.Width * 4;
    // For a height of 5 the encoded height is 4: row 3 is the first one read and row 0 the last,
    // and row 4, the top one, is never touched.
    const uint8_t* top = _rgba.data() + size_t(encodedHeight - 1) * size_t(stride);
    const uint8_t* const planes[1] = {top};
    const int strides[1] = {-stride};
    sws_scale(scaler.get(), planes, strides, 0, encodedHeight, yuv->data, yuv->linesize);
    yuv->pts = pts;
    lastPts = pts;
    const bool ok = Send(video.get(), videoStream, yuv.get());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::lock_guard lock(mutex);
    ++stats.FramesEncoded;
    stats.EncodeSecondsTotal += seconds;
    return ok;
}

// Encodes full codec frames from the fifo and keeps the rest for the next call. With _flushAll the
// remainder goes out as one short frame, which AAC accepts only as the last, so Run flushes just
// once.
bool Mp4Writer::State::EncodeAudio(bool _flushAll) {
    if (!hasAudio) return true;
    const int channels = settings.Channels;
    const size_t frameSize = size_t(audio->frame_size);
    size_t offset = 0;
    // With a frame size of 1024 in stereo, 5000 floats give two rounds of 2048 and leave 904; a
    // flush then sends those as 452 samples per channel.
    while (audioFifo.size() - offset >= frameSize * channels || (_flushAll && audioFifo.size() > offset)) {
        const size_t count = std::min(frameSize, (audioFifo.size() - offset) / channels);
        // Fewer floats left than channels make no whole sample; without this exit a flush would
        // loop forever.
        if (count == 0) break;
        if (av_frame_make_writable(audioFrame.get()) < 0) {
            Fail("encoding: audio buffer");
            return false;
        }
        audioFrame->nb_samples = int(count);
        for (int c = 0; c < channels; ++c) {
            float* plane = reinterpret_cast<float*>(audioFrame->data[c]);
            // Splits the interleaved samples into one plane per channel, as the planar float
            // format requires.
            for (size_t i = 0; i < count; ++i) plane[i] = audioFifo[offset + i * channels + c];
        }
        audioFrame->pts = audioPts;
        audioPts += int64_t(count);
        offset += count * channels;
        if (!Send(audio.get(), audioStream, audioFrame.get())) return false;
        std::lock_guard lock(mutex);
        stats.SamplesEncoded += count;
    }
    // Removes everything used in one go after the loop, so the remainder is moved to the front
    // only once per call.
    audioFifo.erase(audioFifo.begin(), audioFifo.begin() + std::ptrdiff_t(offset));
    return true;
}

// Body of the encoder thread. Each pass takes all waiting samples but only one frame, and works on
// them unlocked, so a commit never waits for the codec. After a failure the loop keeps running
// without encoding, which still returns buffers and lets it reach the end.
void Mp4Writer::State::Run() {
    std::vector<float> samples;
    bool ok = true;
    for (;;) {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return finishing || !frames.empty() || !pendingSamples.empty(); });
        // Swapping keeps the lock short and hands the emptied vector back, so its capacity is
        // reused.
        samples.swap(pendingSamples);
        const bool hasFrame = !frames.empty();
        const PendingFrame next = hasFrame ? frames.front() : PendingFrame{-1, 0};
        if (hasFrame) frames.pop_front();
        // The pass that takes the final frame is not the last; one more finds the queue empty.
        // Commits are refused once finishing is set, so that pass also picks up the final samples.
        const bool last = finishing && frames.empty() && !hasFrame;
        lock.unlock();

        if (ok && !samples.empty()) {
            audioFifo.insert(audioFifo.end(), samples.begin(), samples.end());
            ok = EncodeAudio(false);
        }
        samples.clear();
        if (hasFrame) {
            if (ok) ok = EncodeFrame(buffers[size_t(next.Buffer)], next.Timestamp);
            lock.lock();
            freeBuffers.push_back(next.Buffer);
            lock.unlock();
        }
        if (last) break;
    }
    // The order is fixed: the partial audio frame must go in before the audio encoder is drained,
    // and both drains must be written before the trailer indexes the packets.
    if (ok) ok = EncodeAudio(true);
    if (ok) ok = Send(video.get(), videoStream, nullptr);
    if (ok && hasAudio) ok = Send(audio.get(), audioStream, nullptr);
    if (ok) {
        const int rc = av_write_trailer(format);
        if (rc < 0) Fail("writing the MP4 index: " + AvErrorText(rc));
    }
    // Done after a failure too, and before the callback is posted, so the file is closed by the
    // time the receiver runs.
    avio_closep(&format->pb);

    // The encoder drains and closes the file on its own thread, so the frame never waits for
    // it; the result reaches the main thread through its queue.
    FinishedCallback callback;
    {
        std::lock_guard lock(mutex);
        callback = std::move(done);
    }
    // A recorder destroyed without FinishWriting has no callback, so its file is completed but
    // nobody is told.
    if (!callback || !mainQueue) return;
    engine::Result<std::string> result = writeError.empty()
                                             ? engine::Result<std::string>::Success(path.string())
                                             : engine::Result<std::string>::Failure("recording " + path.string() + ": " + writeError);
    mainQueue->Post([callback = std::move(callback), result = std::move(result)] { callback(result); });
}

Mp4Writer::Mp4Writer(std::unique_ptr<State> _state) : state(std::move(_state)) {}

engine::Result<std::unique_ptr<Mp4Writer>> Mp4Writer::Create(const std::filesystem::path& _path,
                                                             const MediaRecorderSettings& _settings) {
    using R = engine::Result<std::unique_ptr<Mp4Writer>>;
    if (_settings.Width < 2 || _settings.Height < 2 || _settings.Width > 16384 || _settings.Height > 16384)
        return R::Failure("recording " + _path.string() + ": a frame size of " + std::to_string(_settings.Width) + " x " +
                          std::to_string(_settings.Height) + " cannot be encoded");
    if (_settings.FrameRate < 1) return R::Failure("recording " + _path.string() + ": the frame rate must be at least 1");
    // The libraries' own progress and summary lines would flood the engine's console.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)quiet;
    auto state = std::make_unique<State>();
    state->path = _path;
    state->settings = _settings;
    // Clearing the lowest bit rounds down to even: 1281 becomes 1280. The minimum of 2 checked
    // above keeps the result from being 0.
    state->encodedWidth = _settings.Width & ~1;
    state->encodedHeight = _settings.Height & ~1;
    // A zero sample rate or channel count means a recording without sound; CommitSamples then
    // ignores its input.
    state->hasAudio = _settings.SampleRate > 0 && _settings.Channels > 0;
    state->mainQueue = engine::MainThreadQueue::Current();
    if (auto opened = state->Open(); !opened) return R::Failure(opened.Error());
    State* raw = state.get();
    // Started last, so the thread sees a fully opened State and a failed Open leaves nothing to
    // join.
    state->encoder = std::thread([raw] { raw->Run(); });
    return R::Success(std::unique_ptr<Mp4Writer>(new Mp4Writer(std::move(state))));
}

// Blocks until all queued frames are encoded and the file is closed. The join must come before
// State is destroyed, because Run uses it to the end.
Mp4Writer::~Mp4Writer() {
    {
        std::lock_guard lock(state->mutex);
        state->finishing = true;
    }
    state->wake.notify_all();
    if (state->encoder.joinable()) state->encoder.join();
}

int Mp4Writer::FrameWidth() const { return state->settings.Width; }
int Mp4Writer::FrameHeight() const { return state->settings.Height; }
const std::filesystem::path& Mp4Writer::Path() const { return state->path; }

// Never waits for the encoder: with all buffers taken, the frame is counted as committed and as
// dropped. A wrong size throws before anything is counted.
void Mp4Writer::CommitFrame(std::span<const uint8_t> _rgba, double _timestamp) {
    const size_t expected = size_t(state->settings.Width) * size_t(state->settings.Height) * 4;
    if (_rgba.size() != expected)
        throw engine::PreconditionError("Mp4Writer::CommitFrame: " + std::to_string(_rgba.size()) +
                                        " bytes for a frame of " + std::to_string(expected));
    std::unique_lock lock(state->mutex);
    if (state->finishing) return;
    ++state->stats.FramesCommitted;
    if (state->freeBuffers.empty()) {
        ++state->stats.FramesDropped;
        return;
    }
    const int buffer = state->freeBuffers.back();
    state->freeBuffers.pop_back();
    // The buffer is ours until the encoder returns it, so the copy can run unlocked.
    lock.unlock();
    std::memcpy(state->buffers[size_t(buffer)].data(), _rgba.data(), expected);
    // Only now does the encoder learn of the buffer, so it cannot read a half-copied frame.
    lock.lock();
    state->frames.push_back({buffer, _timestamp});
    lock.unlock();
    state->wake.notify_one();
}

void Mp4Writer::CommitSamples(std::span<const float> _interleaved, double _timestamp) {
    // Comes before the size check, so blocks that would be ignored anyway do not throw.
    if (!state->hasAudio || _interleaved.empty() || _timestamp < 0) return;
    // Half a sample group would shift the channels of everything after it in the fifo.
    if (_interleaved.size() % size_t(state->settings.Channels) != 0)
        throw engine::PreconditionError("Mp4Writer::CommitSamples: " + std::to_string(_interleaved.size()) +
                                        " values do not make whole frames of " +
                                        std::to_string(state->settings.Channels) + " channels");
    {
        std::lock_guard lock(state->mutex);
        if (state->finishing) return;
        state->pendingSamples.insert(state->pendingSamples.end(), _interleaved.begin(), _interleaved.end());
    }
    state->wake.notify_one();
}

// Returns at once; the result arrives through the callback. Setting done and finishing under one
// lock ensures that Run cannot see the end without its callback.
void Mp4Writer::FinishWriting(FinishedCallback _done) {
    engine::RequireMainThread("media::Mp4Writer::FinishWriting");
    {
        std::lock_guard lock(state->mutex);
        if (state->finishCalled) throw engine::PreconditionError("Mp4Writer::FinishWriting: the recording was already finished");
        state->finishCalled = true;
        state->finishing = true;
        state->done = std::move(_done);
    }
    state->wake.notify_all();
}

// Returns a copy made under the lock, so the counters in it belong together.
MediaRecorderStats Mp4Writer::Stats() const {
    std::lock_guard lock(state->mutex);
    return state->stats;
}

} // namespace media

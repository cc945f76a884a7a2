/*
 * Decodes one video address on a thread of its own and hands the pictures over through a bounded
 * queue. The constructor starts the thread, which opens the container and its codecs, reports the
 * facts, then reads packets in a loop: pictures go into the queue, sound goes straight to the
 * sink. One mutex guards the queue, the generation and the end and failure flags, and both sides
 * sleep on the same condition variable. A restart only raises the generation; the thread notices
 * at its next check, seeks back and discards any picture it still holds from before.
 */
#include "platform/media/detail/VideoDecoder.h"
#include "platform/media/detail/FfmpegHandles.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace media::detail {
namespace {

// Bounds the memory: at 1920 x 1080 a frame takes 8,294,400 bytes, so six take about 50 MB. A full
// queue blocks the thread in emitVideo, which holds back the sound too, as one loop decodes both.
constexpr size_t QueueCapacity = 6;

bool StartsWith(const std::string& _s, const char* _prefix) { return _s.rfind(_prefix, 0) == 0; }

// Carries a message from any depth of Run to its own catch, and from there to the Failed callback.
// It does not derive from std::exception, so it needs that separate catch.
struct Failure {
    std::string Message;
};

// Throws rather than returning null, so Run uses the result unchecked.
CodecContextPtr OpenCodec(AVStream& _stream) {
    const AVCodec* codec = avcodec_find_decoder(_stream.codecpar->codec_id);
    if (!codec) throw Failure{std::string("no decoder for ") + avcodec_get_name(_stream.codecpar->codec_id)};
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (int e = avcodec_parameters_to_context(context.get(), _stream.codecpar); e < 0) throw Failure{AvErrorText(e)};
    // The codec parameters do not carry the unit of the packet timestamps, so the decoder is told
    // it here.
    context->pkt_timebase = _stream.time_base;
    if (int e = avcodec_open2(context.get(), codec, nullptr); e < 0) throw Failure{AvErrorText(e)};
    return context;
}

// Subtracts the stream's start, so the first picture lies near 0 whatever the container counts
// from: with base 1/90000 and start 9000, a timestamp of 99000 gives 90000 / 90000 = 1.0 s. A
// missing timestamp gives 0.
double Seconds(int64_t _pts, AVRational _base, int64_t _start) {
    if (_pts == AV_NOPTS_VALUE) return 0.0;
    return double(_pts - (_start == AV_NOPTS_VALUE ? 0 : _start)) * av_q2d(_base);
}

} // namespace

VideoDecoder::VideoDecoder(std::string _url, DecoderOptions _options, Callbacks _callbacks, AudioSink _audio)
    : url(std::move(_url)), options(std::move(_options)), callbacks(std::move(_callbacks)), audio(std::move(_audio)) {
    // Started in the body, once all members are built, because Run uses the mutex, the queue and
    // the flags.
    thread = std::thread([this] { Run(); });
}

VideoDecoder::~VideoDecoder() {
    {
        // Under the lock, so a thread between its wait's check and its sleep cannot miss it.
        std::lock_guard lock(mutex);
        stopping = true;
    }
    // Reaches the thread whether it waits for room in the queue or is parked at the end. A
    // blocking read notices the flag through the interrupt callback instead.
    changed.notify_all();
    if (thread.joinable()) thread.join();
}

void VideoDecoder::Restart() {
    std::lock_guard lock(mutex);
    // Raised under the same lock that clears the queue, so no older frame can slip in after the
    // clearing. The failed flag stays set, because after a failure the thread is gone.
    ++generation;
    frames.clear();
    ended = false;
    changed.notify_all();
}

bool VideoDecoder::IsDrained() {
    std::lock_guard lock(mutex);
    // A failure counts as an end too, but frames queued before it are still handed out first.
    return (ended || failed) && frames.empty();
}

std::optional<DecodedFrame> VideoDecoder::Next(std::optional<double> _until, bool _wait, double _maxWait) {
    std::unique_lock lock(mutex);
    // Half a microsecond of slack: stepped clocks add 1/60 s sixty times to make one second.
    const auto due = [&] { return !frames.empty() && (!_until || frames.front().Time <= *_until + 5e-7); };
    // With _until at 1.0 and the front frame at 1.04, the wait ends at once and Next returns
    // nothing; the frame stays queued for a later call.
    const auto decided = [&] {
        if (due() || ended || failed) return true;
        // A decoded frame beyond _until settles it: nothing earlier can come.
        return !frames.empty();
    };
    // A timeout is not told apart from "nothing due": both return an empty optional, and IsDrained
    // tells whether more can come.
    if (_wait) changed.wait_for(lock, std::chrono::duration<double>(_maxWait), decided);
    if (!due()) return std::nullopt;
    DecodedFrame frame = std::move(frames.front());
    frames.pop_front();
    // A slot is free again, which the thread may be waiting for in emitVideo.
    changed.notify_all();
    return frame;
}

void VideoDecoder::Run() {
    std::string failure;
    try {
        const bool network = StartsWith(url, "https://");
        std::string path = StartsWith(url, "file://") ? url.substr(7) : url;
        if (!network && path.find("://") != std::string::npos)
            throw Failure{"only files and https:// addresses are played"};

        // Allocated here rather than by avformat_open_input, so that the interrupt callback is in
        // place before the first connect or read.
        AVFormatContext* raw = avformat_alloc_context();
        // FFmpeg polls this during blocking calls and gives up on a nonzero answer. It runs
        // without the mutex, which is why stopping is atomic.
        raw->interrupt_callback.callback = [](void* _self) -> int {
            return static_cast<VideoDecoder*>(_self)->stopping.load() ? 1 : 0;
        };
        raw->interrupt_callback.opaque = this;
        AVDictionary* dictionary = nullptr;
        // Only the protocols the address needs: a container cannot pull in anything else.
        av_dict_set(&dictionary, "protocol_whitelist", network ? "https,tls,tcp" : "file", 0);
        if (network) {
            av_dict_set(&dictionary, "tls_verify", "1", 0);
            if (!options.CaFile.empty()) av_dict_set(&dictionary, "ca_file", options.CaFile.c_str(), 0);
            // FFmpeg takes these limits in microseconds: 10.0 s becomes "10000000".
            const auto micros = std::to_string(int64_t(options.TimeoutSeconds * 1e6));
            av_dict_set(&dictionary, "rw_timeout", micros.c_str(), 0);
            av_dict_set(&dictionary, "timeout", micros.c_str(), 0);
        }
        // On failure this call frees the context itself, so the owning handle takes it only after
        // success. The dictionary remains ours either way.
        const int opened = avformat_open_input(&raw, path.c_str(), nullptr, &dictionary);
        av_dict_free(&dictionary);
        if (opened < 0) throw Failure{"cannot open " + url + ": " + AvErrorText(opened)};
        InputFormatPtr format(raw);
        if (int e = avformat_find_stream_info(format.get(), nullptr); e < 0) throw Failure{AvErrorText(e)};

        const int videoIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (videoIndex < 0) throw Failure{url + " has no video stream"};
        AVStream& videoStream = *format->streams[videoIndex];
        CodecContextPtr video = OpenCodec(videoStream);
        // Passing the video's index prefers sound that belongs to the same program.
        const int audioIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
        CodecContextPtr sound;
        SwrPtr resampler;
        if (audioIndex >= 0) {
            sound = OpenCodec(*format->streams[audioIndex]);
            SwrContext* swr = nullptr;
            // Channels and rate stay the same; only the sample format changes, to interleaved
            // float. If that cannot be set up, sound is reset and the video plays as a silent one.
            if (swr_alloc_set_opts2(&swr, &sound->ch_layout, AV_SAMPLE_FMT_FLT, sound->sample_rate, &sound->ch_layout,
                                    sound->sample_fmt, sound->sample_rate, 0, nullptr) < 0 || swr_init(swr) < 0) {
                swr_free(&swr);
                sound.reset();
            } else {
                resampler.reset(swr);
            }
        }

        VideoInfo info;
        info.Width = video->width;
        info.Height = video->height;
        AVRational rate = videoStream.avg_frame_rate.num ? videoStream.avg_frame_rate : videoStream.r_frame_rate;
        info.FrameRate = rate.num && rate.den ? av_q2d(rate) : 30.0;
        info.Length = format->duration != AV_NOPTS_VALUE ? double(format->duration) / AV_TIME_BASE : 0.0;
        // Without a stored count it is estimated: 10 s at 25 frames per second gives 250. With
        // one, the next line derives the length from it, so that count, rate and length agree.
        info.FrameCount = videoStream.nb_frames > 0 ? videoStream.nb_frames : int64_t(std::llround(info.Length * info.FrameRate));
        if (videoStream.nb_frames > 0) info.Length = double(info.FrameCount) / info.FrameRate;
        info.HasAudio = sound != nullptr;
        info.AudioChannels = sound ? sound->ch_layout.nb_channels : 0;
        info.AudioSampleRate = sound ? sound->sample_rate : 0;
        if (info.Width <= 0 || info.Height <= 0) throw Failure{url + " has no picture size"};

        // Made before Opened is called, so an unsupported picture format is reported as a failure
        // rather than after a successful opening.
        SwsPtr scaler(sws_getContext(video->width, video->height, video->pix_fmt,
                                                                      video->width, video->height, AV_PIX_FMT_RGBA,
                                                                      SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scaler) throw Failure{"cannot convert the picture format of " + url};
        if (callbacks.Opened) callbacks.Opened(info);

        PacketPtr packet(av_packet_alloc());
        FramePtr frame(av_frame_alloc());
        uint64_t decoding;
        {
            std::lock_guard lock(mutex);
            // A Restart that came during the opening needs no seek, since no packet has been taken
            // yet.
            decoding = generation;
        }
        const int64_t videoStart = videoStream.start_time;
        // Converts before taking the lock, so that Next is not held up by the slow part.
        const auto emitVideo = [&] {
            DecodedFrame out;
            out.Time = Seconds(frame->best_effort_timestamp, videoStream.time_base, videoStart);
            // Computed from the time, not counted, so it stays right after a seek or a dropped
            // frame: 0.4 s at 25 frames per second is index 10.
            out.Index = std::llround(out.Time * info.FrameRate);
            out.Rgba.resize(size_t(info.Width) * size_t(info.Height) * 4);
            // Bottom row first, as textures hold their rows.
            const int stride = info.Width * 4;
            // Starts at the last row and steps backwards. For a 4 x 3 picture the stride is 16, so
            // the rows go to bytes 32, 16 and 0.
            uint8_t* planes[4] = {out.Rgba.data() + size_t(stride) * size_t(info.Height - 1), nullptr, nullptr, nullptr};
            int strides[4] = {-stride, 0, 0, 0};
            // A stream may change its picture size or format mid-way (H.264 allows it): the
            // converter follows each frame, scaling it to the size the player opened with, rather
            // than reading a smaller frame with the first one's layout.
            scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height,
                                              AVPixelFormat(frame->format), info.Width, info.Height, AV_PIX_FMT_RGBA,
                                              SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (!scaler || frame->width <= 0 || frame->height <= 0) return;  // a frame it cannot convert is dropped
            sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
            std::unique_lock lock(mutex);
            // Stop and restart must end this wait too: with a full queue and nobody taking frames,
            // the destructor's join would otherwise hang.
            changed.wait(lock, [&] { return stopping || generation != decoding || frames.size() < QueueCapacity; });
            if (stopping || generation != decoding) return;
            frames.push_back(std::move(out));
            changed.notify_all();
        };
        const auto emitAudio = [&] {
            if (!audio || !resampler) return;
            std::vector<float> samples(size_t(frame->nb_samples) * size_t(info.AudioChannels));
            uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data())};
            const int count = swr_convert(resampler.get(), out, frame->nb_samples,
                                          const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            if (count <= 0) return;
            // The count is per channel: 1024 samples of stereo sound make 2048 floats.
            samples.resize(size_t(count) * size_t(info.AudioChannels));
            const AVStream& stream = *format->streams[audioIndex];
            // The span points into this call's buffer, so the sink has to copy what it keeps.
            audio(samples, info.AudioChannels, info.AudioSampleRate,
                  Seconds(frame->best_effort_timestamp, stream.time_base, stream.start_time));
        };
        // One packet can yield no frame or several, so the codec is emptied after each one; it
        // then has room for the next.
        const auto drain = [&](AVCodecContext& _codec, bool _isVideo) {
            while (avcodec_receive_frame(&_codec, frame.get()) == 0) {
                if (_isVideo) emitVideo();
                else emitAudio();
                av_frame_unref(frame.get());
            }
        };

        while (!stopping) {
            {
                std::unique_lock lock(mutex);
                // After the end the thread parks here instead of leaving, so a Restart can replay
                // without opening the address again.
                changed.wait(lock, [&] { return stopping || generation != decoding || !ended; });
                if (stopping) break;
                if (generation != decoding) {
                    decoding = generation;
                    // Seeking may block on the network, and Next must not wait for that.
                    lock.unlock();
                    av_seek_frame(format.get(), videoIndex, videoStart == AV_NOPTS_VALUE ? 0 : videoStart, AVSEEK_FLAG_BACKWARD);
                    // Drops pictures the codec still holds from before the seek, and lets a codec
                    // that was drained at the end accept packets again.
                    avcodec_flush_buffers(video.get());
                    if (sound) avcodec_flush_buffers(sound.get());
                    continue;
                }
            }
            const int read = av_read_frame(format.get(), packet.get());
            if (read == AVERROR_EOF) {
                // A null packet tells the codec that no more follow, so it releases the frames it
                // held back for reordering.
                avcodec_send_packet(video.get(), nullptr);
                drain(*video, true);
                if (sound) {
                    avcodec_send_packet(sound.get(), nullptr);
                    drain(*sound, false);
                }
                std::lock_guard lock(mutex);
                // A Restart during the draining has already cleared ended. Setting it again would
                // make the new generation look finished and park the thread after its seek.
                if (generation == decoding) ended = true;
                changed.notify_all();
                continue;
            }
            if (read < 0) {
                // A read interrupted by the destructor also returns an error, but is no failure.
                if (stopping) break;
                throw Failure{"reading " + url + " failed: " + AvErrorText(read)};
            }
            if (packet->stream_index == videoIndex) {
                // A packet the codec rejects is skipped and playback goes on.
                if (avcodec_send_packet(video.get(), packet.get()) == 0) drain(*video, true);
            } else if (sound && packet->stream_index == audioIndex) {
                if (avcodec_send_packet(sound.get(), packet.get()) == 0) drain(*sound, false);
            }
            av_packet_unref(packet.get());
        }
    } catch (const Failure& _failure) {
        failure = _failure.Message;
    } catch (const std::exception& _error) {
        failure = _error.what();
    }
    // Stopping during the opening throws as well; nobody is told about that.
    if (failure.empty() || stopping) return;
    {
        std::lock_guard lock(mutex);
        failed = true;
        changed.notify_all();
    }
    // Called after the lock is released, so the callback may itself call into the decoder.
    if (callbacks.Failed) callbacks.Failed(failure);
}

} // namespace media::detail

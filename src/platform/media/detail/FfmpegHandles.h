#pragma once
// Owning handles of FFmpeg's objects and its error text, shared by the recorder and the
// player (only their .cpp files include it: it pulls FFmpeg's headers).
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace media::detail {

inline std::string AvErrorText(int _code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(_code, text, sizeof text);
    return text;
}

struct InputFormatDeleter {
    void operator()(AVFormatContext* _c) const { avformat_close_input(&_c); }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* _c) const { avcodec_free_context(&_c); }
};
struct FrameDeleter {
    void operator()(AVFrame* _f) const { av_frame_free(&_f); }
};
struct PacketDeleter {
    void operator()(AVPacket* _p) const { av_packet_free(&_p); }
};
struct SwsDeleter {
    void operator()(SwsContext* _c) const { sws_freeContext(_c); }
};
struct SwrDeleter {
    void operator()(SwrContext* _c) const { swr_free(&_c); }
};
using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;

} // namespace media::detail

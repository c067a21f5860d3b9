#pragma once

// The FFmpeg functions the video capture calls, bound by name from the libraries loaded at run
// time. Only the capture's own sources include this header: it brings in FFmpeg's.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// Library, then each function bound from it.
#define GS_CAPTURE_AVCODEC_FUNCTIONS(X)                                                                            \
  X(avcodec_find_encoder_by_name)                                                                                  \
  X(avcodec_find_encoder)                                                                                          \
  X(avcodec_alloc_context3)                                                                                        \
  X(avcodec_open2)                                                                                                 \
  X(avcodec_free_context)                                                                                          \
  X(avcodec_send_frame)                                                                                            \
  X(avcodec_receive_packet)                                                                                        \
  X(avcodec_parameters_from_context)                                                                               \
  X(avcodec_get_hw_config)                                                                                         \
  X(av_codec_iterate)                                                                                              \
  X(av_packet_alloc)                                                                                               \
  X(av_packet_free)                                                                                                \
  X(av_packet_rescale_ts)                                                                                          \
  X(av_packet_unref)

#define GS_CAPTURE_AVFORMAT_FUNCTIONS(X)                                                                           \
  X(avformat_alloc_output_context2)                                                                                \
  X(avformat_new_stream)                                                                                           \
  X(avformat_write_header)                                                                                         \
  X(av_guess_format)                                                                                               \
  X(av_interleaved_write_frame)                                                                                    \
  X(av_write_trailer)                                                                                              \
  X(avformat_free_context)                                                                                         \
  X(avformat_query_codec)                                                                                          \
  X(avio_open)                                                                                                     \
  X(avio_closep)

#define GS_CAPTURE_AVUTIL_FUNCTIONS(X)                                                                             \
  X(av_channel_layout_default)                                                                                     \
  X(av_channel_layout_copy)                                                                                        \
  X(av_opt_set_chlayout)                                                                                           \
  X(av_frame_alloc)                                                                                                \
  X(av_frame_get_buffer)                                                                                           \
  X(av_frame_free)                                                                                                 \
  X(av_frame_make_writable)                                                                                        \
  X(av_strerror)                                                                                                   \
  X(av_reduce)                                                                                                     \
  X(av_dict_parse_string)                                                                                          \
  X(av_dict_get)                                                                                                   \
  X(av_dict_free)                                                                                                  \
  X(av_opt_set_int)                                                                                                \
  X(av_opt_set_sample_fmt)                                                                                         \
  X(av_compare_ts)                                                                                                 \
  X(av_get_bytes_per_sample)                                                                                       \
  X(av_sample_fmt_is_planar)                                                                                       \
  X(av_d2q)                                                                                                        \
  X(av_hwdevice_get_type_name)                                                                                     \
  X(av_hwdevice_ctx_create)                                                                                        \
  X(av_hwframe_ctx_alloc)                                                                                          \
  X(av_hwframe_ctx_init)                                                                                           \
  X(av_hwframe_transfer_data)                                                                                      \
  X(av_hwframe_get_buffer)                                                                                         \
  X(av_buffer_ref)                                                                                                 \
  X(av_buffer_unref)                                                                                               \
  X(av_get_pix_fmt_name)

#define GS_CAPTURE_SWSCALE_FUNCTIONS(X)                                                                            \
  X(sws_getCachedContext)                                                                                          \
  X(sws_scale)                                                                                                     \
  X(sws_freeContext)

#define GS_CAPTURE_SWRESAMPLE_FUNCTIONS(X)                                                                         \
  X(swr_alloc)                                                                                                     \
  X(swr_init)                                                                                                      \
  X(swr_free)                                                                                                      \
  X(swr_convert)                                                                                                   \
  X(swr_next_pts)

namespace GSCaptureFFmpeg {

// One pointer per function, named after it; all null while FFmpeg is not loaded.
struct Api
{
#define GS_CAPTURE_POINTER(name) decltype(&::name) name = nullptr;
  GS_CAPTURE_AVCODEC_FUNCTIONS(GS_CAPTURE_POINTER)
  GS_CAPTURE_AVFORMAT_FUNCTIONS(GS_CAPTURE_POINTER)
  GS_CAPTURE_AVUTIL_FUNCTIONS(GS_CAPTURE_POINTER)
  GS_CAPTURE_SWSCALE_FUNCTIONS(GS_CAPTURE_POINTER)
  GS_CAPTURE_SWRESAMPLE_FUNCTIONS(GS_CAPTURE_POINTER)
#undef GS_CAPTURE_POINTER
};

extern Api api;

// The major versions of the libraries this build was compiled against (FFmpeg 5.1).
constexpr int kAvcodecVersion = 59;
constexpr int kAvformatVersion = 59;
constexpr int kAvutilVersion = 57;
constexpr int kSwscaleVersion = 6;
constexpr int kSwresampleVersion = 4;

// Loads the five libraries and binds every function; nothing to do when loaded. On failure
// everything is released and, with report set, the host is told which versions are needed.
bool Load(bool report);
void Unload();

} // namespace GSCaptureFFmpeg

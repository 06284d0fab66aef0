#include "decoders/libav_decoder.h"
#include "decoders/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "decoders/libav_formats.h"

namespace audiere {
namespace {

constexpr int kIoBufferBytes = 64 * 1024;
// A damaged stream that decodes nothing for this many packets in a row is at its end.
constexpr int kMaxFailedPackets = 256;
// Frames decoded before a seek's target at least, for the codecs that state no pre-roll.
constexpr std::int64_t kSeekPreroll = 4096;

// The descriptor libavformat reads through; it never opens anything itself.
struct FileInput {
  int fd = -1;
  std::int64_t offset = 0;
  std::int64_t size = 0;
};

int readInput(void* opaque, std::uint8_t* buffer, int bytes) {
  auto* in = static_cast<FileInput*>(opaque);
  for (;;) {
    const ssize_t n = ::pread(in->fd, buffer, static_cast<std::size_t>(bytes), static_cast<off_t>(in->offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return AVERROR(EIO);
    if (n == 0) return AVERROR_EOF;
    in->offset += n;
    return static_cast<int>(n);
  }
}

std::int64_t seekInput(void* opaque, std::int64_t offset, int whence) {
  auto* in = static_cast<FileInput*>(opaque);
  std::int64_t to = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return in->size;
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = in->offset + offset; break;
    case SEEK_END: to = in->size + offset; break;
    default: return AVERROR(EINVAL);
  }
  if (to < 0) return AVERROR(EINVAL);
  in->offset = to;
  return to;
}

// Every file or address a demuxer would open besides the one given is refused.
int refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

struct FormatCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct IoCloser {
  void operator()(AVIOContext* c) const {
    if (c) av_freep(&c->buffer);
    avio_context_free(&c);
  }
};
struct SwrCloser {
  void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FrameCloser {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

class LibavDecoder final : public Decoder {
 public:
  ~LibavDecoder() override {
    // The demuxer goes first: it may still touch the I/O context, which goes before the file.
    format_.reset();
    io_.reset();
    if (input_.fd >= 0) ::close(input_.fd);
  }

  bool open(const std::string& path) {
    input_.fd = openRegularFile(path);
    if (input_.fd < 0) return false;
    struct stat info {};
    if (fstat(input_.fd, &info) != 0 || info.st_size <= 0) return false;
    input_.size = info.st_size;

    demuxer_ = libavDemuxerOf(input_.fd, static_cast<std::uint64_t>(input_.size), path);
    if (!demuxer_ || !openStream() || !openCodec()) return false;
    // A truncated file's container states more than it holds: its last frame does not decode.
    if (length_ > 0 && !(seek(length_ - 1) && decodeFrame())) {
      length_ = -1;
      exactLength_ = false;
    }
    return seek(0);
  }

  int channels() const override { return channels_; }
  int rate() const override { return rate_; }
  std::int64_t length() const override { return length_; }
  bool seekable() const override { return true; }

  int read(float* out, int frames) override {
    int done = 0;
    while (done < frames) {
      if (pendingAt_ < pendingFrames()) {
        int n = std::min(frames - done, pendingFrames() - pendingAt_);
        if (exactLength_) n = static_cast<int>(std::min<std::int64_t>(n, length_ - delivered_));
        if (n <= 0) break;
        std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_) * channels_,
                    static_cast<std::size_t>(n) * static_cast<std::size_t>(channels_),
                    out + static_cast<std::ptrdiff_t>(done) * channels_);
        pendingAt_ += n;
        done += n;
        delivered_ += n;
        continue;
      }
      if (!decodeFrame()) break;
    }
    return done;
  }

  bool seek(std::int64_t frame) override {
    if (frame < 0 || !codec_) return false;  // no codec: a restart found the file changed
    const std::int64_t start = stream_->start_time == AV_NOPTS_VALUE ? 0 : stream_->start_time;
    // Transform codecs need the frames before the target to rebuild it: decode from a little earlier.
    const std::int64_t preroll = std::max<std::int64_t>({stream_->codecpar->seek_preroll,
                                                         4 * std::int64_t{stream_->codecpar->frame_size}, kSeekPreroll});
    const std::int64_t from = std::max<std::int64_t>(0, frame - preroll);
    const std::int64_t ts = start + av_rescale_q(from, AVRational{1, rate_}, stream_->time_base);
    if (from == 0) {
      // Back to the start the demuxer and decoder open afresh, so that the codec's priming is
      // skipped as on the first pass (a seek would land after it).
      if (!restart()) return false;
    } else {
      if (av_seek_frame(format_.get(), stream_->index, ts, AVSEEK_FLAG_BACKWARD) < 0) return false;
      avcodec_flush_buffers(codec_.get());
    }
    pending_.clear();
    pendingAt_ = 0;
    draining_ = false;
    ended_ = false;
    skipTo_ = frame;
    delivered_ = frame;
    return true;
  }

 private:
  bool restart() {
    const int channels = channels_;
    const int rate = rate_;
    swr_.reset();
    codec_.reset();
    format_.reset();
    io_.reset();
    stream_ = nullptr;
    const std::int64_t length = length_;
    const bool exactLength = exactLength_;
    input_.offset = 0;
    // The same file gives the same stream; a file changed under the decoder ends it.
    const bool same = openStream() && openCodec() && channels_ == channels && rate_ == rate;
    length_ = length;  // as found at the open, not as the container states it
    exactLength_ = exactLength;
    if (!same) codec_.reset();  // nothing decodes from here on
    return same;
  }

  bool openStream() {
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    if (!buffer) return false;
    io_.reset(avio_alloc_context(buffer, kIoBufferBytes, 0, &input_, readInput, nullptr, seekInput));
    if (!io_) {
      av_free(buffer);
      return false;
    }
    AVFormatContext* format = avformat_alloc_context();
    if (!format) return false;
    format->pb = io_.get();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->io_open = refuseOpen;
    format->format_whitelist = av_strdup(libavAllowedDemuxers().c_str());
    format->protocol_whitelist = av_strdup("none");
    AVDictionary* options = nullptr;
    av_dict_set(&options, "enable_drefs", "0", 0);  // MP4 references to other files
    // avformat_open_input frees the context when it fails.
    const int opened = avformat_open_input(&format, nullptr, demuxer_, &options);
    av_dict_free(&options);
    if (opened < 0) return false;
    format_.reset(format);
    std::vector<AVDictionary*> streamOptions(format_->nb_streams, nullptr);
    for (AVDictionary*& o : streamOptions) av_dict_set(&o, "threads", "1", 0);
    const int found = avformat_find_stream_info(format_.get(), streamOptions.data());
    for (AVDictionary*& o : streamOptions) av_dict_free(&o);
    if (found < 0) return false;
    const int index = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) return false;
    stream_ = format_->streams[index];
    for (unsigned i = 0; i < format_->nb_streams; ++i)
      if (static_cast<int>(i) != index) format_->streams[i]->discard = AVDISCARD_ALL;
    return true;
  }

  bool openCodec() {
    const AVCodecParameters* par = stream_->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec || par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0) return false;
    codec_.reset(avcodec_alloc_context3(codec));
    if (!codec_ || avcodec_parameters_to_context(codec_.get(), par) < 0) return false;
    codec_->pkt_timebase = stream_->time_base;
    codec_->thread_count = 1;
    if (avcodec_open2(codec_.get(), codec, nullptr) < 0) return false;
    rate_ = par->sample_rate;
    channels_ = par->ch_layout.nb_channels;
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!frame_ || !packet_) return false;
    // The stream's own duration is exact (MP4, WavPack, APE); one guessed from the bitrate is not.
    if (stream_->duration != AV_NOPTS_VALUE && stream_->duration > 0) {
      length_ = av_rescale_q(stream_->duration, stream_->time_base, AVRational{1, rate_});
      exactLength_ = format_->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
    } else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
      length_ = av_rescale_q(format_->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, rate_});
    }
    return true;
  }

  int pendingFrames() const { return static_cast<int>(pending_.size() / static_cast<std::size_t>(channels_)); }

  // Decodes the next frame into pending_; false at the end or when the stream cannot go on.
  bool decodeFrame() {
    int failures = 0;
    while (!ended_ && codec_) {
      const int received = avcodec_receive_frame(codec_.get(), frame_.get());
      if (received == 0) {
        const bool kept = keepFrame();
        av_frame_unref(frame_.get());
        if (kept) return true;
        if (ended_) return false;
        continue;
      }
      if (received != AVERROR(EAGAIN) || draining_) {
        ended_ = true;
        break;
      }
      if (!sendPacket() && ++failures > kMaxFailedPackets) ended_ = true;
    }
    return false;
  }

  // Gives the decoder the next packet of the stream, or the end; false when it was refused.
  bool sendPacket() {
    for (;;) {
      const int got = av_read_frame(format_.get(), packet_.get());
      if (got < 0) {
        draining_ = true;
        return avcodec_send_packet(codec_.get(), nullptr) == 0;
      }
      if (packet_->stream_index != stream_->index) {
        av_packet_unref(packet_.get());
        continue;
      }
      const int sent = avcodec_send_packet(codec_.get(), packet_.get());
      av_packet_unref(packet_.get());
      return sent == 0;
    }
  }

  // Converts the decoded frame into pending_, less what a seek skips; false when nothing is left.
  bool keepFrame() {
    const AVFrame* f = frame_.get();
    if (f->nb_samples <= 0) return false;
    // A stream that changes its rate or channel count mid-way is damaged: it ends there.
    if (f->sample_rate != rate_ || f->ch_layout.nb_channels != channels_) {
      ended_ = true;
      return false;
    }
    if (!converterFor(static_cast<AVSampleFormat>(f->format))) {
      ended_ = true;
      return false;
    }
    pending_.resize(static_cast<std::size_t>(f->nb_samples) * static_cast<std::size_t>(channels_));
    auto* out = reinterpret_cast<std::uint8_t*>(pending_.data());
    const int converted =
        swr_convert(swr_.get(), &out, f->nb_samples, const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples);
    if (converted <= 0) {
      pending_.clear();
      return false;
    }
    pending_.resize(static_cast<std::size_t>(converted) * static_cast<std::size_t>(channels_));
    pendingAt_ = 0;
    if (skipTo_ >= 0) {
      const std::int64_t ts = f->best_effort_timestamp;
      if (ts != AV_NOPTS_VALUE) {
        const std::int64_t start = stream_->start_time == AV_NOPTS_VALUE ? 0 : stream_->start_time;
        const std::int64_t at = av_rescale_q(ts - start, stream_->time_base, AVRational{1, rate_});
        if (at + converted <= skipTo_) {
          pending_.clear();
          return false;
        }
        pendingAt_ = static_cast<int>(std::clamp<std::int64_t>(skipTo_ - at, 0, converted));
      }
      skipTo_ = -1;
    }
    return true;
  }

  // The converter from format to interleaved float for the stream's channels, made once.
  bool converterFor(AVSampleFormat format) {
    if (swr_ && format == swrFormat_) return true;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels_);
    SwrContext* swr = nullptr;
    const int made =
        swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLT, rate_, &layout, format, rate_, 0, nullptr);
    av_channel_layout_uninit(&layout);
    swr_.reset(swr);
    if (made < 0 || !swr_ || swr_init(swr_.get()) < 0) {
      swr_.reset();
      return false;
    }
    swrFormat_ = format;
    return true;
  }

  FileInput input_;
  std::unique_ptr<AVIOContext, IoCloser> io_;
  std::unique_ptr<AVFormatContext, FormatCloser> format_;
  std::unique_ptr<AVCodecContext, CodecCloser> codec_;
  std::unique_ptr<SwrContext, SwrCloser> swr_;
  std::unique_ptr<AVFrame, FrameCloser> frame_;
  std::unique_ptr<AVPacket, PacketCloser> packet_;
  AVStream* stream_ = nullptr;
  const AVInputFormat* demuxer_ = nullptr;
  AVSampleFormat swrFormat_ = AV_SAMPLE_FMT_NONE;
  int channels_ = 0;
  int rate_ = 0;
  std::int64_t length_ = -1;  // -1 until the end when the container states none it holds
  bool exactLength_ = false;  // the end is trimmed to length_
  std::vector<float> pending_;  // the decoded frame, interleaved
  int pendingAt_ = 0;           // frames of pending_ already given out
  std::int64_t delivered_ = 0;  // frames given out since the start
  std::int64_t skipTo_ = -1;    // after a seek: the frame the output starts at
  bool draining_ = false;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Decoder> openLibavDecoder(const std::string& path) {
  quietLibav();
  auto decoder = std::make_unique<LibavDecoder>();
  if (!decoder->open(path)) return nullptr;
  return decoder;
}

}  // namespace audiere

#include "decoders/speex_decoder.h"
#include "decoders/regular_file.h"
#include "decoders/speex_frame_check.h"

#include <fcntl.h>
#include <ogg/ogg.h>
#include <speex/speex.h>
#include <speex/speex_callbacks.h>
#include <speex/speex_header.h>
#include <speex/speex_stereo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace audiere {
namespace {

constexpr long kReadBytes = 8192;
constexpr int kHeaderBytes = 80;      // the Speex header packet, as libspeex writes it
constexpr int kMaxFrameSize = 640;    // ultra-wideband frames; libspeex never makes more
constexpr int kMaxFramesPerPacket = 64;
constexpr std::int64_t kTailBytes = 64 * 1024;
constexpr int kSettleSeconds = 5;

std::int32_t le32(const unsigned char* p) {
  return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                   std::uint32_t{p[3]} << 24);
}

// libspeex prints on stderr about a header it refuses: its checks are made here first.
bool plausibleHeader(const ogg_packet& packet) {
  if (packet.bytes < kHeaderBytes || std::memcmp(packet.packet, "Speex   ", 8) != 0) return false;
  const unsigned char* p = packet.packet;
  const std::int32_t rate = le32(p + 36);
  const std::int32_t mode = le32(p + 40);
  const std::int32_t channels = le32(p + 48);
  const std::int32_t framesPerPacket = le32(p + 64);
  return mode >= 0 && mode < SPEEX_NB_MODES && rate >= 1000 && rate <= 192000 && (channels == 1 || channels == 2) &&
         framesPerPacket >= 1 && framesPerPacket <= kMaxFramesPerPacket;
}

class SpeexDecoder final : public Decoder {
 public:
  SpeexDecoder() {
    ogg_sync_init(&sync_);
    speex_bits_init(&bits_);
  }
  ~SpeexDecoder() override {
    if (state_) speex_decoder_destroy(state_);
    if (stereo_) speex_stereo_state_destroy(stereo_);
    speex_bits_destroy(&bits_);
    if (streamOpen_) ogg_stream_clear(&stream_);
    ogg_sync_clear(&sync_);
    if (fd_ >= 0) ::close(fd_);
  }

  bool open(const std::string& path) {
    fd_ = openRegularFile(path);
    if (fd_ < 0) return false;
    struct stat info {};
    if (fstat(fd_, &info) != 0 || info.st_size <= 0) return false;
    size_ = info.st_size;
    ogg_page page;
    if (!nextPage(page) || !ogg_page_bos(&page)) return false;
    serial_ = ogg_page_serialno(&page);
    ogg_stream_init(&stream_, serial_);
    streamOpen_ = true;
    ogg_stream_pagein(&stream_, &page);
    ogg_packet packet;
    if (!nextPacket(packet) || !plausibleHeader(packet)) return false;
    SpeexHeader* header = speex_packet_to_header(reinterpret_cast<char*>(packet.packet), static_cast<int>(packet.bytes));
    if (!header) return false;
    rate_ = header->rate;
    channels_ = header->nb_channels;
    framesPerPacket_ = header->frames_per_packet;
    headerPackets_ = 2 + std::clamp<int>(header->extra_headers, 0, 16);
    const int mode = header->mode;
    speex_header_free(header);

    mode_ = speex_lib_get_mode(mode);
    check_ = std::make_unique<SpeexFrameCheck>(mode);
    if (!startDecoder()) return false;
    length_ = lastGranule();
    return seek(0);
  }

  int channels() const override { return channels_; }
  int rate() const override { return rate_; }
  std::int64_t length() const override { return length_; }
  bool seekable() const override { return true; }

  int read(float* out, int frames) override {
    int done = 0;
    while (done < frames) {
      if (pendingAt_ < pendingFrames_) {
        int n = std::min(frames - done, pendingFrames_ - pendingAt_);
        if (length_ > 0) n = static_cast<int>(std::min<std::int64_t>(n, length_ - position_));
        if (n <= 0) break;
        std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_) * channels_,
                    static_cast<std::size_t>(n) * static_cast<std::size_t>(channels_),
                    out + static_cast<std::ptrdiff_t>(done) * channels_);
        pendingAt_ += n;
        done += n;
        position_ += n;
        continue;
      }
      if (!decodePacket()) break;
    }
    return done;
  }

  // Walks the pages from the start to the one whose packets reach seconds before frame, then
  // decodes from its first whole packet, dropping what lies before frame.
  bool seek(std::int64_t frame) override {
    if (frame < 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return false;
    ogg_sync_reset(&sync_);
    ogg_stream_reset(&stream_);
    if (!startDecoder()) return false;
    // The decoder predicts from what it decoded: it resumes seconds early, and from the start
    // (as exact as a straight decode) for a frame near it.
    const std::int64_t settleFrom = std::max<std::int64_t>(0, frame - std::int64_t{kSettleSeconds} * rate_);
    pendingAt_ = pendingFrames_ = 0;
    ended_ = false;
    std::int64_t before = 0;  // granule at the end of the last page read
    int packets = 0;          // header packets ended so far
    ogg_page page;
    while (nextPage(page)) {
      if (ogg_page_serialno(&page) != serial_) continue;
      const std::int64_t granule = ogg_page_granulepos(&page);
      const bool inHeaders = packets < headerPackets_;
      if (inHeaders) packets += ogg_page_packets(&page);
      if (!inHeaders && granule >= 0 && granule > settleFrom) {
        ogg_stream_pagein(&stream_, &page);
        const std::int64_t start = before + (ogg_page_continued(&page) ? samplesPerPacket() : 0);
        position_ = start;
        skip_ = std::max<std::int64_t>(0, frame - start);
        position_ += skip_;
        return true;
      }
      if (granule >= 0) before = granule;
      if (ogg_page_eos(&page)) break;
    }
    // At or past the end: nothing more to read.
    position_ = frame;
    skip_ = 0;
    ended_ = true;
    return true;
  }

 private:
  // A fresh decoder state: libspeex's reset leaves the wideband decoder's low band as it was.
  bool startDecoder() {
    if (state_) speex_decoder_destroy(state_);
    if (stereo_) speex_stereo_state_destroy(stereo_);
    stereo_ = nullptr;
    state_ = speex_decoder_init(mode_);
    if (!state_) return false;
    speex_decoder_ctl(state_, SPEEX_GET_FRAME_SIZE, &frameSize_);
    if (frameSize_ <= 0 || frameSize_ > kMaxFrameSize) return false;
    spx_int32_t rate = rate_;
    speex_decoder_ctl(state_, SPEEX_SET_SAMPLING_RATE, &rate);
    if (channels_ == 2) {
      stereo_ = speex_stereo_state_init();
      SpeexCallback callback{SPEEX_INBAND_STEREO, speex_std_stereo_request_handler, stereo_, nullptr, 0};
      speex_decoder_ctl(state_, SPEEX_SET_HANDLER, &callback);
    }
    return true;
  }

  int samplesPerPacket() const { return frameSize_ * framesPerPacket_; }

  bool nextPage(ogg_page& page) {
    for (;;) {
      const int got = ogg_sync_pageout(&sync_, &page);
      if (got == 1) return true;
      if (got < 0) continue;  // a damaged page was skipped
      char* buffer = ogg_sync_buffer(&sync_, kReadBytes);
      if (!buffer) return false;
      ssize_t n;
      do n = ::read(fd_, buffer, kReadBytes);
      while (n < 0 && errno == EINTR);
      if (n <= 0) return false;
      ogg_sync_wrote(&sync_, static_cast<long>(n));
    }
  }

  // The next whole packet of the stream; false at its end.
  bool nextPacket(ogg_packet& packet) {
    for (;;) {
      const int got = ogg_stream_packetout(&stream_, &packet);
      if (got == 1) return true;
      if (got < 0) continue;  // a gap in the stream
      ogg_page page;
      do {
        if (!nextPage(page)) return false;
      } while (ogg_page_serialno(&page) != serial_);
      ogg_stream_pagein(&stream_, &page);
    }
  }

  // Decodes the next audio packet into pending_; false at the end.
  bool decodePacket() {
    ogg_packet packet;
    while (!ended_) {
      if (!nextPacket(packet)) break;
      if (packet.bytes <= 0) continue;
      const int decodable = check_->decodableFrames(packet.packet, static_cast<int>(packet.bytes), framesPerPacket_);
      speex_bits_read_from(&bits_, reinterpret_cast<char*>(packet.packet), static_cast<int>(packet.bytes));
      pending_.resize(static_cast<std::size_t>(samplesPerPacket()) * static_cast<std::size_t>(channels_));
      int frames = 0;
      for (int i = 0; i < decodable; ++i) {
        if (speex_decode(state_, &bits_, frame_.data()) != 0) break;
        if (channels_ == 2) speex_decode_stereo(frame_.data(), frameSize_, stereo_);
        const std::size_t count = static_cast<std::size_t>(frameSize_) * static_cast<std::size_t>(channels_);
        float* to = pending_.data() + static_cast<std::size_t>(frames) * static_cast<std::size_t>(frameSize_ * channels_);
        for (std::size_t s = 0; s < count; ++s) to[s] = std::clamp(frame_[s] / 32768.0f, -1.0f, 1.0f);
        ++frames;
      }
      pendingFrames_ = frames * frameSize_;
      pendingAt_ = static_cast<int>(std::min<std::int64_t>(skip_, pendingFrames_));
      skip_ -= pendingAt_;
      if (pendingAt_ < pendingFrames_) return true;
    }
    ended_ = true;
    return false;
  }

  // The granule position of the stream's last page: its length in frames (-1 when unknown).
  std::int64_t lastGranule() {
    std::int64_t granule = -1;
    for (std::int64_t tail = kTailBytes; granule < 0; tail *= 4) {
      const std::int64_t from = std::max<std::int64_t>(0, size_ - tail);
      if (::lseek(fd_, from, SEEK_SET) != from) return -1;
      ogg_sync_reset(&sync_);
      ogg_page page;
      while (nextPage(page))
        if (ogg_page_serialno(&page) == serial_ && ogg_page_granulepos(&page) >= 0)
          granule = ogg_page_granulepos(&page);
      if (from == 0) break;
    }
    return granule;
  }

  int fd_ = -1;
  std::int64_t size_ = 0;
  ogg_sync_state sync_{};
  ogg_stream_state stream_{};
  bool streamOpen_ = false;
  int serial_ = 0;
  SpeexBits bits_{};
  const SpeexMode* mode_ = nullptr;
  std::unique_ptr<SpeexFrameCheck> check_;  // what libspeex would refuse with a word on stderr
  void* state_ = nullptr;
  SpeexStereoState* stereo_ = nullptr;
  int rate_ = 0;
  int channels_ = 0;
  int frameSize_ = 0;
  int framesPerPacket_ = 1;
  int headerPackets_ = 2;  // the header, the comments and the extra headers
  std::int64_t length_ = -1;
  std::vector<float> frame_ = std::vector<float>(2 * kMaxFrameSize);  // one decoded frame
  std::vector<float> pending_;  // the decoded packet, interleaved
  int pendingFrames_ = 0;
  int pendingAt_ = 0;
  std::int64_t position_ = 0;  // frames given out, or the frame a seek went to
  std::int64_t skip_ = 0;      // frames still to drop after a seek
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Decoder> openSpeexDecoder(const std::string& path) {
  auto decoder = std::make_unique<SpeexDecoder>();
  if (!decoder->open(path)) return nullptr;
  return decoder;
}

}  // namespace audiere

#include "decoders/flac_frame_salvage.h"

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "decoders/libav_formats.h"

namespace audiere {
namespace {

constexpr std::int64_t kMaxStretchBytes = 16 << 20;  // what libFLAC reads in one go in a badly damaged file
constexpr std::size_t kMaxSyncsPerFrame = 8;        // sync codes inside one frame's data
constexpr int kStreamInfoBytes = 34;

// STREAMINFO as the file stores it (big-endian bit fields), from libFLAC's parsed copy.
std::vector<std::uint8_t> streamInfoBytes(const FLAC__StreamMetadata_StreamInfo& info) {
  std::vector<std::uint8_t> bytes(kStreamInfoBytes + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  int bit = 0;
  const auto put = [&](std::uint64_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i, ++bit)
      if ((value >> i) & 1) bytes[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
  };
  put(info.min_blocksize, 16);
  put(info.max_blocksize, 16);
  put(info.min_framesize, 24);
  put(info.max_framesize, 24);
  put(info.sample_rate, 20);
  put(info.channels - 1, 3);
  put(info.bits_per_sample - 1, 5);
  put(info.total_samples, 36);
  for (const FLAC__byte b : info.md5sum) put(b, 8);
  return bytes;
}

}  // namespace

FlacFrameSalvage::FlacFrameSalvage(const FLAC__StreamMetadata_StreamInfo& info)
    : channels_(static_cast<int>(info.channels)),
      bits_(static_cast<int>(info.bits_per_sample)),
      fixedBlocksize_(info.min_blocksize) {
  quietLibav();
  const AVCodec* flac = avcodec_find_decoder(AV_CODEC_ID_FLAC);
  codec_ = flac ? avcodec_alloc_context3(flac) : nullptr;
  if (!codec_) return;
  const std::vector<std::uint8_t> extradata = streamInfoBytes(info);
  codec_->extradata = static_cast<std::uint8_t*>(av_mallocz(extradata.size()));
  if (codec_->extradata) {
    std::memcpy(codec_->extradata, extradata.data(), extradata.size());
    codec_->extradata_size = kStreamInfoBytes;
  }
  codec_->sample_rate = static_cast<int>(info.sample_rate);
  av_channel_layout_default(&codec_->ch_layout, channels_);
  codec_->thread_count = 1;
  if (!codec_->extradata || avcodec_open2(codec_, flac, nullptr) < 0) avcodec_free_context(&codec_);
}

FlacFrameSalvage::~FlacFrameSalvage() { avcodec_free_context(&codec_); }

void FlacFrameSalvage::scan(int fd, std::int64_t from, std::int64_t end) {
  frames_.clear();
  if (!codec_ || from < 0 || end <= from || end - from > kMaxStretchBytes) return;
  const std::size_t size = static_cast<std::size_t>(end - from);
  std::vector<std::uint8_t> bytes(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, bytes.data() + got, size - got, static_cast<off_t>(from + static_cast<std::int64_t>(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    got += static_cast<std::size_t>(n);
  }
  // A frame starts at a sync code (14 bits set, then a 0 and the blocking bit) and runs to the
  // next frame's, or to the end of what libFLAC read.
  std::vector<std::size_t> syncs;
  for (std::size_t at = 0; at + 2 <= size; ++at)
    if (bytes[at] == 0xff && (bytes[at + 1] & 0xfe) == 0xf8) syncs.push_back(at);
  for (std::size_t i = 0; i < syncs.size(); ++i) {
    Frame frame;
    frame.first = firstSampleOf(bytes.data() + syncs[i], size - syncs[i]);
    if (frame.first < 0) continue;
    // The shortest stretch that decodes: libavcodec refuses one that ends inside the frame (a
    // sync code in the frame's data is no frame's start), and decodes only the first frame of
    // a longer one.
    for (std::size_t j = i + 1; j <= std::min(syncs.size(), i + kMaxSyncsPerFrame); ++j) {
      const std::size_t stop = j == syncs.size() ? size : syncs[j];
      int blocksize = 0;
      if (decodeAt(bytes.data() + syncs[i], stop - syncs[i], frame.samples, blocksize)) {
        frames_.push_back(std::move(frame));
        i = j - 1;
        break;
      }
    }
  }
}

const std::vector<FLAC__int32>* FlacFrameSalvage::find(std::int64_t first, int blocksize) const {
  for (const Frame& f : frames_)
    if (f.first == first && f.samples.size() == static_cast<std::size_t>(blocksize) * static_cast<std::size_t>(channels_))
      return &f.samples;
  return nullptr;
}

// The first sample of the frame whose header starts at `header`: its header's coded number (a
// sample number in a stream of variable blocks, else a frame number); -1 when it holds none.
std::int64_t FlacFrameSalvage::firstSampleOf(const std::uint8_t* header, std::size_t size) const {
  constexpr std::size_t kNumberAt = 4;
  if (size < kNumberAt + 1) return -1;
  const bool variable = (header[1] & 0x01) != 0;
  const std::uint8_t lead = header[kNumberAt];
  int extra = 0;  // continuation bytes of the UTF-8-like coding
  while (extra < 7 && (lead & (0x80 >> extra)) != 0) ++extra;
  if (extra == 1 || extra == 7 || size < kNumberAt + static_cast<std::size_t>(extra)) return -1;
  const int count = extra == 0 ? 0 : extra - 1;
  std::int64_t number = lead & (0x7f >> extra);
  for (int k = 1; k <= count; ++k) {
    const std::uint8_t b = header[kNumberAt + static_cast<std::size_t>(k)];
    if ((b & 0xc0) != 0x80) return -1;
    number = number << 6 | (b & 0x3f);
  }
  return variable ? number : number * fixedBlocksize_;
}

bool FlacFrameSalvage::decodeAt(const std::uint8_t* frame, std::size_t size, std::vector<FLAC__int32>& out, int& blocksize) {
  avcodec_flush_buffers(codec_);
  AVPacket* packet = av_packet_alloc();
  AVFrame* decoded = av_frame_alloc();
  bool made = false;
  if (packet && decoded && av_new_packet(packet, static_cast<int>(size)) == 0) {
    std::memcpy(packet->data, frame, size);
    made = avcodec_send_packet(codec_, packet) == 0 && avcodec_receive_frame(codec_, decoded) == 0 &&
           decoded->nb_samples > 0 && decoded->ch_layout.nb_channels == channels_;
    blocksize = made ? decoded->nb_samples : 0;
  }
  if (made) {
    const auto format = static_cast<AVSampleFormat>(decoded->format);
    const int bytesPerSample = av_get_bytes_per_sample(format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    // libavcodec keeps the samples in the top bits of 16 or 32; libFLAC in the low bits.
    const int shift = 8 * bytesPerSample - bits_;
    out.resize(static_cast<std::size_t>(blocksize) * static_cast<std::size_t>(channels_));
    for (int f = 0; f < blocksize; ++f)
      for (int c = 0; c < channels_; ++c) {
        const std::uint8_t* plane = decoded->extended_data[planar ? c : 0];
        const int index = planar ? f : f * channels_ + c;
        const std::int32_t v = bytesPerSample == 2 ? reinterpret_cast<const std::int16_t*>(plane)[index]
                                                   : reinterpret_cast<const std::int32_t*>(plane)[index];
        out[static_cast<std::size_t>(f * channels_ + c)] = v >> shift;
      }
    made = bytesPerSample == 2 || bytesPerSample == 4;
  }
  av_frame_free(&decoded);
  av_packet_free(&packet);
  return made;
}

}  // namespace audiere

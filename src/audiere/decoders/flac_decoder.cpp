#include "decoders/flac_decoder.h"

#include <FLAC/stream_decoder.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "decoders/flac_frame_salvage.h"
#include "decoders/regular_file.h"

namespace audiere {
namespace {

class FlacDecoder final : public Decoder {
 public:
  explicit FlacDecoder(std::string path) : path_(std::move(path)) {}
  ~FlacDecoder() override { close(); }

  // False when the file holds no FLAC stream.
  bool open() {
    if (!start()) return false;
    // A truncated file's STREAMINFO states more than it holds: its last frame cannot be found.
    if (total_ > 0 && seek(total_ - 1)) length_ = total_;
    return seek(0);
  }

  int channels() const override { return channels_; }
  int rate() const override { return rate_; }
  std::int64_t length() const override { return length_; }
  bool seekable() const override { return true; }
  bool pcm16() const override { return bits_ == 16; }
  int read(float* out, int frames) override {
    const float scale = 1.0f / static_cast<float>(1L << (bits_ - 1));
    return take(frames, [&](std::size_t i, FLAC__int32 v) { out[i] = static_cast<float>(v) * scale; });
  }
  int readPcm16(std::int16_t* out, int frames) override {
    return take(frames, [&](std::size_t i, FLAC__int32 v) { out[i] = static_cast<std::int16_t>(v); });
  }
  bool seek(std::int64_t frame) override {
    pending_.clear();
    taken_ = 0;
    discardUntil_ = 0;
    if (frame > 0 && total_ > 0 && frame >= total_) return false;
    next_ = frame;  // the seek writes the frame that holds frame from there on
    // Frame 0 comes from a fresh decoder, read from the first frame on like any other (a frame
    // libFLAC decodes within a seek could not be salvaged).
    if (frame > 0 && decoder_ && FLAC__stream_decoder_seek_absolute(decoder_, static_cast<FLAC__uint64>(frame)))
      return true;
    // libFLAC's seek fails in a damaged file and leaves its decoder unable to go on (even after
    // a flush and a reset it finds the end at once): a fresh decoder decodes from the start, and
    // what lies before frame is dropped.
    pending_.clear();
    if (!start()) return false;
    next_ = 0;
    discardUntil_ = frame;
    return true;
  }

 private:
  // A fresh decoder on the file, its metadata read; false when it holds no FLAC stream.
  bool start() {
    close();
    decoder_ = FLAC__stream_decoder_new();
    const int fd = openRegularFile(path_);
    fd_ = fd;
    std::FILE* stream = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!stream) {
      if (fd >= 0) ::close(fd);
      return false;
    }
    if (!decoder_ || FLAC__stream_decoder_init_FILE(decoder_, stream, onWrite, onMetadata, onError, this) !=
                         FLAC__STREAM_DECODER_INIT_STATUS_OK) {
      std::fclose(stream);
      return false;
    }
    // The file may have changed since the first open: it must hold the same stream.
    const int channels = channels_;
    const int rate = rate_;
    const int bits = bits_;
    if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder_) || channels_ <= 0 || rate_ <= 0 || bits_ <= 0)
      return false;
    return channels == 0 || (channels == channels_ && rate == rate_ && bits == bits_);
  }

  void close() {
    if (decoder_) FLAC__stream_decoder_delete(decoder_);  // also closes the file
    decoder_ = nullptr;
  }

 private:
  // Decodes until frames frames are pending, then hands them to put(index, sample).
  template <typename Put>
  int take(int frames, Put put) {
    const auto ch = static_cast<std::size_t>(channels_);
    while (decoder_ && pending_.size() - taken_ < static_cast<std::size_t>(frames) * ch) {
      const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder_);
      if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state >= FLAC__STREAM_DECODER_OGG_ERROR) break;
      FLAC__uint64 at = 0;
      frameFrom_ = FLAC__stream_decoder_get_decode_position(decoder_, &at) ? static_cast<std::int64_t>(at) : -1;
      checksumFailed_ = false;
      scanned_ = false;
      const bool processed = FLAC__stream_decoder_process_single(decoder_);
      if (checksumFailed_) placeSalvaged(std::numeric_limits<std::int64_t>::max());
      if (!processed) break;
    }
    const std::size_t count = std::min(pending_.size() - taken_, static_cast<std::size_t>(frames) * ch) / ch * ch;
    for (std::size_t i = 0; i < count; ++i) put(i, pending_[taken_ + i]);
    taken_ += count;
    if (taken_ == pending_.size()) {
      pending_.clear();
      taken_ = 0;
    }
    return static_cast<int>(count / ch);
  }

  static FLAC__StreamDecoderWriteStatus onWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* self) {
    static_cast<FlacDecoder*>(self)->append(*frame, buffer);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  void append(const FLAC__Frame& frame, const FLAC__int32* const buffer[]) {
    const auto ch = static_cast<std::size_t>(channels_);
    if (frame.header.channels != ch || frame.header.number_type != FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER) return;
    const auto first = static_cast<std::int64_t>(frame.header.number.sample_number);
    const auto blocksize = static_cast<int>(frame.header.blocksize);
    if (checksumFailed_) placeSalvaged(first);  // frames libFLAC dropped before this one
    if (checksumFailed_ && salvaged(first, blocksize))
      place(first, blocksize, [&](std::int64_t f, std::size_t c) { return salvaged_[static_cast<std::size_t>(f) * ch + c]; });
    else
      place(first, blocksize, [&](std::int64_t f, std::size_t c) { return buffer[c][f]; });
  }

  // Puts the frame at first into pending_ with sampleAt(frame, channel).
  template <typename SampleAt>
  void place(std::int64_t first, int blocksize, SampleAt sampleAt) {
    const auto ch = static_cast<std::size_t>(channels_);
    // Frames lost to damage before this one become silence, as long as they fit the file.
    // A frame out of place had its header damaged in a way its CRC missed.
    const std::int64_t gap = first - next_;
    if (gap < 0 || (total_ > 0 && first + blocksize > total_) || gap > std::int64_t{rate_} * 60) return;
    pending_.insert(pending_.end(), static_cast<std::size_t>(gap) * ch, 0);
    for (std::int64_t f = 0; f < blocksize; ++f)
      for (std::size_t c = 0; c < ch; ++c) pending_.push_back(sampleAt(f, c));
    next_ = first + blocksize;
    // After a seek decoded from the start, the frames before its target go.
    const std::int64_t held = static_cast<std::int64_t>(pending_.size() / ch);
    const std::int64_t drop = std::clamp<std::int64_t>(discardUntil_ - (next_ - held), 0, held);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(drop * static_cast<std::int64_t>(ch)));
  }

  // The frames libavcodec makes of the stretch libFLAC read with a checksum failing, that lie
  // before `before` and after what was placed: libFLAC dropped them or handed them over as silence.
  void placeSalvaged(std::int64_t before) {
    if (!salvaged(-1, 0)) return;
    const auto ch = static_cast<std::size_t>(channels_);
    for (const FlacFrameSalvage::Frame& frame : salvage_->frames())
      if (frame.first >= next_ && frame.first < before)
        place(frame.first, static_cast<int>(frame.samples.size() / ch),
              [&](std::int64_t f, std::size_t c) { return frame.samples[static_cast<std::size_t>(f) * ch + c]; });
  }

  // The frame libFLAC just handed over as silence, after a checksum failed in this stretch,
  // decoded by libavcodec into salvaged_ (the stretch ends where libFLAC stopped reading).
  bool salvaged(std::int64_t first, int blocksize) {
    if (!scanned_) {
      scanned_ = true;
      // libFLAC gives up inside a badly damaged stretch, and then no position: the rest is read.
      FLAC__uint64 end = 0;
      struct stat info {};
      if (!FLAC__stream_decoder_get_decode_position(decoder_, &end) && fstat(fd_, &info) == 0)
        end = static_cast<FLAC__uint64>(info.st_size);
      if (frameFrom_ < 0 || end == 0) return false;
      if (!salvage_) salvage_ = std::make_unique<FlacFrameSalvage>(info_);
      salvage_->scan(fd_, frameFrom_, static_cast<std::int64_t>(end));
    }
    if (first < 0) return salvage_ != nullptr;
    const std::vector<FLAC__int32>* samples = salvage_ ? salvage_->find(first, blocksize) : nullptr;
    if (samples) salvaged_ = *samples;
    return samples != nullptr;
  }

  static void onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self) {
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    auto* d = static_cast<FlacDecoder*>(self);
    const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
    d->info_ = info;
    d->channels_ = static_cast<int>(info.channels);
    d->rate_ = static_cast<int>(info.sample_rate);
    d->bits_ = static_cast<int>(info.bits_per_sample);
    d->total_ = static_cast<std::int64_t>(info.total_samples);
  }
  // Lost sync, a bad header or a CRC mismatch: libFLAC goes on with the next frame.
  static void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* self) {
    if (status == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH) static_cast<FlacDecoder*>(self)->checksumFailed_ = true;
  }

  std::string path_;
  FLAC__StreamDecoder* decoder_ = nullptr;
  int fd_ = -1;  // the decoder's file, read with pread for a frame to salvage
  FLAC__StreamMetadata_StreamInfo info_{};
  std::unique_ptr<FlacFrameSalvage> salvage_;  // made at the first frame whose checksum fails
  std::vector<FLAC__int32> salvaged_;
  std::int64_t frameFrom_ = -1;   // where libFLAC's reading of the frame being decoded began
  bool checksumFailed_ = false;   // libFLAC found a checksum wrong in the stretch it reads
  bool scanned_ = false;          // that stretch was given to salvage_
  int channels_ = 0;
  int rate_ = 0;
  int bits_ = 0;
  std::int64_t total_ = 0;    // STREAMINFO's frame count, 0 when unknown
  std::int64_t length_ = -1;
  std::int64_t next_ = 0;     // the first frame after what was decoded
  std::int64_t discardUntil_ = 0;  // after a seek from the start: its target
  std::vector<FLAC__int32> pending_;  // decoded interleaved samples not yet read
  std::size_t taken_ = 0;             // of pending_, already read
};

}  // namespace

std::unique_ptr<Decoder> openFlacDecoder(const std::string& path) {
  auto decoder = std::make_unique<FlacDecoder>(path);
  if (!decoder->open()) return nullptr;
  return decoder;
}

}  // namespace audiere

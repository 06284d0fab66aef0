#include "decoders/flac_decoder.h"

#include <FLAC/stream_decoder.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "decoders/regular_file.h"

namespace audiere {
namespace {

class FlacDecoder final : public Decoder {
 public:
  FlacDecoder() : decoder_(FLAC__stream_decoder_new()) {}
  ~FlacDecoder() override {
    if (decoder_) FLAC__stream_decoder_delete(decoder_);  // also closes the file
  }

  // Takes stream (closed by libFLAC from now on); false when it holds no FLAC stream.
  bool open(std::FILE* stream) {
    if (!decoder_ || FLAC__stream_decoder_init_FILE(decoder_, stream, onWrite, onMetadata, onError, this) !=
                         FLAC__STREAM_DECODER_INIT_STATUS_OK) {
      std::fclose(stream);
      return false;
    }
    if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder_) || channels_ <= 0 || rate_ <= 0 || bits_ <= 0)
      return false;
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
    if (frame > 0 && total_ > 0 && frame >= total_) return false;
    next_ = frame;  // the seek writes the frame that holds frame from there on
    if (FLAC__stream_decoder_seek_absolute(decoder_, static_cast<FLAC__uint64>(frame))) return true;
    // A failed seek leaves the decoder in an error state; start again from the top.
    pending_.clear();
    if (FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_SEEK_ERROR) FLAC__stream_decoder_flush(decoder_);
    if (frame == 0 && FLAC__stream_decoder_reset(decoder_) && FLAC__stream_decoder_process_until_end_of_metadata(decoder_)) {
      pending_.clear();
      next_ = 0;
      return true;
    }
    return false;
  }

 private:
  // Decodes until frames frames are pending, then hands them to put(index, sample).
  template <typename Put>
  int take(int frames, Put put) {
    const auto ch = static_cast<std::size_t>(channels_);
    while (pending_.size() - taken_ < static_cast<std::size_t>(frames) * ch) {
      const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder_);
      if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state >= FLAC__STREAM_DECODER_OGG_ERROR) break;
      if (!FLAC__stream_decoder_process_single(decoder_)) break;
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
    const auto blocksize = static_cast<std::int64_t>(frame.header.blocksize);
    // Frames lost to damage before this one become silence, as long as they fit the file.
    // A frame out of place had its header damaged in a way its CRC missed.
    const std::int64_t gap = first - next_;
    if (gap < 0 || (total_ > 0 && first + blocksize > total_) || gap > std::int64_t{rate_} * 60) return;
    pending_.insert(pending_.end(), static_cast<std::size_t>(gap) * ch, 0);
    for (std::int64_t f = 0; f < blocksize; ++f)
      for (std::size_t c = 0; c < ch; ++c) pending_.push_back(buffer[c][f]);
    next_ = first + blocksize;
  }
  static void onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self) {
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    auto* d = static_cast<FlacDecoder*>(self);
    const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
    d->channels_ = static_cast<int>(info.channels);
    d->rate_ = static_cast<int>(info.sample_rate);
    d->bits_ = static_cast<int>(info.bits_per_sample);
    d->total_ = static_cast<std::int64_t>(info.total_samples);
  }
  // Lost sync, a bad header or a CRC mismatch: libFLAC goes on with the next frame.
  static void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

  FLAC__StreamDecoder* decoder_;
  int channels_ = 0;
  int rate_ = 0;
  int bits_ = 0;
  std::int64_t total_ = 0;    // STREAMINFO's frame count, 0 when unknown
  std::int64_t length_ = -1;
  std::int64_t next_ = 0;     // the first frame after what was decoded
  std::vector<FLAC__int32> pending_;  // decoded interleaved samples not yet read
  std::size_t taken_ = 0;             // of pending_, already read
};

}  // namespace

std::unique_ptr<Decoder> openFlacDecoder(const std::string& path) {
  const int fd = openRegularFile(path);
  if (fd < 0) return nullptr;
  std::FILE* stream = fdopen(fd, "rb");
  if (!stream) {
    ::close(fd);
    return nullptr;
  }
  auto decoder = std::make_unique<FlacDecoder>();
  if (!decoder->open(stream)) return nullptr;
  return decoder;
}

}  // namespace audiere

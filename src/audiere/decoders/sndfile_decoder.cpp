/*
 * Reads sound through a libsndfile handle, as float or as 16-bit frames. The descriptor passes
 * into the handle, and the handle into the decoder, whose destructor closes it; both reads and
 * seek share the handle's one position.
 */
#include "decoders/sndfile_decoder.h"

#include <unistd.h>

#include "decoders/regular_file.h"

namespace audiere {
namespace {

class SndfileDecoder final : public Decoder {
 public:
  SndfileDecoder(SNDFILE* file, const SF_INFO& info) : file_(file), info_(info) {}
  ~SndfileDecoder() override { sf_close(file_); }

  int channels() const override { return info_.channels; }
  int rate() const override { return info_.samplerate; }
  // SF_COUNT_MAX stands for a length libsndfile does not know, so it becomes -1 like a negative
  // count.
  std::int64_t length() const override { return info_.frames >= 0 && info_.frames != SF_COUNT_MAX ? info_.frames : -1; }
  bool seekable() const override { return info_.seekable != 0; }
  int read(float* out, int frames) override {
    if (frames <= 0) return 0;
    const sf_count_t got = sf_readf_float(file_, out, frames);
    return got > 0 ? static_cast<int>(got) : 0;
  }
  // The mask drops the container and byte-order bits, so 16-bit WAV and AIFF both match.
  bool pcm16() const override { return (info_.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16; }
  int readPcm16(std::int16_t* out, int frames) override {
    if (frames <= 0) return 0;
    const sf_count_t got = sf_readf_short(file_, out, frames);
    return got > 0 ? static_cast<int>(got) : 0;
  }
  bool seek(std::int64_t frame) override { return sf_seek(file_, frame, SEEK_SET) >= 0; }

 private:
  SNDFILE* file_;
  SF_INFO info_;
};

}  // namespace

SNDFILE* openSndfile(const std::string& path, SF_INFO& info) {
  const int fd = openRegularFile(path);
  if (fd < 0) return nullptr;
  // SF_TRUE makes sf_close close the descriptor too.
  SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
  if (!file) ::close(fd);
  return file;
}

std::unique_ptr<Decoder> openSndfileDecoder(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = openSndfile(path, info);
  if (!file) return nullptr;
  // No decoder owns the handle yet, so this path closes it itself.
  if (info.channels <= 0 || info.samplerate <= 0) {
    sf_close(file);
    return nullptr;
  }
  return std::make_unique<SndfileDecoder>(file, info);
}

}  // namespace audiere

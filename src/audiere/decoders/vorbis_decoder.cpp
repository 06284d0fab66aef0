#include "decoders/vorbis_decoder.h"

#include <unistd.h>
#define OV_EXCLUDE_STATIC_CALLBACKS  // its unused static tables break a build with warnings as errors
#include <vorbis/vorbisfile.h>

#include <cstdio>

#include "decoders/ogg_chain_check.h"
#include "decoders/regular_file.h"

namespace audiere {
namespace {

std::size_t readStream(void* out, std::size_t size, std::size_t count, void* stream) {
  return std::fread(out, size, count, static_cast<std::FILE*>(stream));
}
int seekStream(void* stream, ogg_int64_t offset, int whence) {
  return fseeko(static_cast<std::FILE*>(stream), static_cast<off_t>(offset), whence);
}
int closeStream(void* stream) { return std::fclose(static_cast<std::FILE*>(stream)); }
long tellStream(void* stream) { return static_cast<long>(ftello(static_cast<std::FILE*>(stream))); }

constexpr ov_callbacks kStreamCallbacks{readStream, seekStream, closeStream, tellStream};

class VorbisDecoder final : public Decoder {
 public:
  // file: opened by ov_open_callbacks, which now owns the FILE.
  explicit VorbisDecoder(OggVorbis_File* file) : file_(file) {
    const vorbis_info* info = ov_info(file_, -1);
    channels_ = info->channels;
    rate_ = static_cast<int>(info->rate);
    // From the last page's position: a truncated file states what it still holds.
    const ogg_int64_t total = ov_pcm_total(file_, -1);
    length_ = total >= 0 ? total : -1;
  }
  ~VorbisDecoder() override {
    ov_clear(file_);
    delete file_;
  }

  int channels() const override { return channels_; }
  int rate() const override { return rate_; }
  std::int64_t length() const override { return length_; }
  bool seekable() const override { return ov_seekable(file_) != 0; }
  // A hole (a damaged page) is skipped; a stream whose channel count changes ends there.
  int read(float* out, int frames) override {
    int done = 0;
    int holes = 0;
    while (done < frames && holes < kMaxHoles) {
      float** pcm = nullptr;
      int section = 0;
      const long got = ov_read_float(file_, &pcm, frames - done, &section);
      if (got == OV_HOLE) {
        ++holes;
        continue;
      }
      if (got <= 0 || ov_info(file_, -1)->channels != channels_) break;
      for (long f = 0; f < got; ++f)
        for (int c = 0; c < channels_; ++c) out[(done + f) * channels_ + c] = pcm[c][f];
      done += static_cast<int>(got);
    }
    return done;
  }
  bool seek(std::int64_t frame) override { return ov_pcm_seek(file_, frame) == 0; }

 private:
  static constexpr int kMaxHoles = 1024;  // damaged pages in a row before it counts as the end
  OggVorbis_File* file_;
  int channels_ = 0;
  int rate_ = 0;
  std::int64_t length_ = -1;
};

}  // namespace

std::unique_ptr<Decoder> openVorbisDecoder(const std::string& path) {
  const int fd = openRegularFile(path);
  if (fd < 0) return nullptr;
  if (!laterLinksReadable(fd)) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* stream = fdopen(fd, "rb");
  if (!stream) {
    ::close(fd);
    return nullptr;
  }
  auto* file = new OggVorbis_File;
  if (ov_open_callbacks(stream, file, nullptr, 0, kStreamCallbacks) != 0) {
    std::fclose(stream);  // not owned by vorbisfile when the open fails
    delete file;
    return nullptr;
  }
  const vorbis_info* info = ov_info(file, -1);
  if (!info || info->channels <= 0 || info->rate <= 0) {
    ov_clear(file);
    delete file;
    return nullptr;
  }
  return std::make_unique<VorbisDecoder>(file);
}

}  // namespace audiere

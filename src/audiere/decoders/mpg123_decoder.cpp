#include "decoders/mpg123_decoder.h"

#include <mpg123.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "decoders/mp3_frame_header.h"
#include "decoders/regular_file.h"

namespace audiere {
namespace {

// libmpg123 reads its own files unbuffered, about two read() calls per MP3 frame; it reads
// through this one instead, in 64 KiB pieces. The decoder owns it and closes it once.
class BufferedFile {
 public:
  static std::unique_ptr<BufferedFile> open(const std::string& path) {
    const int fd = openRegularFile(path);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "rb");
    if (!file) {
      ::close(fd);
      return nullptr;
    }
    std::setvbuf(file, nullptr, _IOFBF, 64 * 1024);
    return std::unique_ptr<BufferedFile>(new BufferedFile(file));
  }
  ~BufferedFile() { std::fclose(file_); }
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  // Hands this file to handle's next mpg123_open_handle.
  bool attach(mpg123_handle* handle) {
    return mpg123_replace_reader_handle(handle, &BufferedFile::read, &BufferedFile::seek, nullptr) == MPG123_OK;
  }
  bool rewind() { return fseeko(file_, 0, SEEK_SET) == 0; }
  int descriptor() const { return fileno(file_); }

 private:
  explicit BufferedFile(FILE* file) : file_(file) {}
  static mpg123_ssize_t read(void* self, void* out, std::size_t bytes) {
    FILE* file = static_cast<BufferedFile*>(self)->file_;
    const std::size_t got = std::fread(out, 1, bytes, file);
    return got == 0 && std::ferror(file) ? -1 : static_cast<mpg123_ssize_t>(got);
  }
  static off_t seek(void* self, off_t offset, int whence) {
    FILE* file = static_cast<BufferedFile*>(self)->file_;
    if (fseeko(file, offset, whence) != 0) return -1;
    return ftello(file);
  }

  FILE* file_;
};

class Mpg123Decoder final : public Decoder {
 public:
  Mpg123Decoder(std::unique_ptr<BufferedFile> file, mpg123_handle* handle, int channels, int rate, int encoding)
      : file_(std::move(file)), handle_(handle), channels_(channels), rate_(rate), openEncoding_(encoding) {
    const off_t frames = mpg123_length(handle_);
    length_ = frames > 0 && lengthHeaderHolds(file_->descriptor(), frames) ? frames : -1;
  }
  ~Mpg123Decoder() override {
    mpg123_close(handle_);
    mpg123_delete(handle_);
  }

  int channels() const override { return channels_; }
  int rate() const override { return rate_; }
  std::int64_t length() const override { return length_; }
  bool seekable() const override { return true; }
  bool pcm16() const override { return true; }
  // The first read fixes mpg123's output encoding; a read of the other kind converts.
  int read(float* out, int frames) override {
    if (frames <= 0 || !fixEncoding(MPG123_ENC_FLOAT_32)) return 0;
    if (encoding_ == MPG123_ENC_FLOAT_32) return decode(out, sizeof(float), frames);
    scratch_.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_));
    const int got = decode(scratch_.data(), sizeof(std::int16_t), frames);
    for (std::size_t i = 0; i < static_cast<std::size_t>(got) * static_cast<std::size_t>(channels_); ++i)
      out[i] = scratch_[i] / 32768.0f;
    return got;
  }
  int readPcm16(std::int16_t* out, int frames) override {
    if (frames <= 0 || !fixEncoding(MPG123_ENC_SIGNED_16)) return 0;
    if (encoding_ == MPG123_ENC_SIGNED_16) return decode(out, sizeof(std::int16_t), frames);
    floats_.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_));
    const int got = decode(floats_.data(), sizeof(float), frames);
    for (std::size_t i = 0; i < static_cast<std::size_t>(got) * static_cast<std::size_t>(channels_); ++i)
      out[i] = static_cast<std::int16_t>(std::clamp(floats_[i] * 32768.0f, -32768.0f, 32767.0f));
    return got;
  }
  bool seek(std::int64_t frame) override { return mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET) >= 0; }

 private:
  // mpg123 keeps the encoding it decoded its first frame in: another one takes a reopen, at
  // the same position.
  bool fixEncoding(int encoding) {
    if (encoding_ != 0) return true;
    mpg123_format_none(handle_);
    if (mpg123_format(handle_, rate_, channels_, encoding) != MPG123_OK) return false;
    if (encoding != openEncoding_) {
      const off_t position = mpg123_tell(handle_);
      mpg123_close(handle_);
      if (!file_->rewind() || mpg123_open_handle(handle_, file_.get()) != MPG123_OK) return false;
      if (position > 0 && mpg123_seek(handle_, position, SEEK_SET) < 0) return false;
    }
    encoding_ = encoding;
    return true;
  }
  // A damaged frame is an error that the next read resyncs past; the end is MPG123_DONE.
  int decode(void* out, std::size_t sampleBytes, int frames) {
    const std::size_t bytesPerFrame = sampleBytes * static_cast<std::size_t>(channels_);
    auto* bytes = static_cast<unsigned char*>(out);
    std::size_t total = 0;
    const std::size_t wanted = static_cast<std::size_t>(frames) * bytesPerFrame;
    int failures = 0;
    while (total < wanted && failures < kMaxFailures) {
      std::size_t done = 0;
      const int error = mpg123_read(handle_, bytes + total, wanted - total, &done);
      total += done;
      if (error == MPG123_NEW_FORMAT) continue;  // the format was fixed before the first read
      if (error == MPG123_DONE || error == MPG123_NEED_MORE) break;
      failures = done > 0 ? 0 : failures + 1;
    }
    return static_cast<int>(total / bytesPerFrame);
  }

  // mpg123's length holds when it comes from a Xing/LAME header (less the encoder's delay and
  // padding) and the file has the size that header states (a truncated file plays less than it
  // says). Without such a header the length is a guess.
  static bool lengthHeaderHolds(int fd, off_t length) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return false;
    std::vector<std::uint8_t> head(64 * 1024);
    const ssize_t got = pread(fd, head.data(), head.size(), 0);
    if (got <= 0) return false;
    const auto size = static_cast<std::size_t>(got);
    const std::size_t tag = id3v2TagSize(head.data(), size);
    const XingCounts xing = xingCounts(head.data(), size, tag);
    const std::int64_t stated = std::int64_t{xing.frames} * xing.samplesPerFrame;
    return xing.bytes > 0 && xing.frames > 0 && length <= stated && length >= stated - 3 * xing.samplesPerFrame &&
           static_cast<std::uint64_t>(info.st_size) >= tag + std::uint64_t{xing.bytes};
  }

  static constexpr int kMaxFailures = 64;  // reads in a row that give nothing before giving up

  const std::unique_ptr<BufferedFile> file_;  // outlives handle_'s use of it
  mpg123_handle* handle_;
  const int channels_;
  const int rate_;
  const int openEncoding_;  // what the open decoded the first frame in
  std::int64_t length_ = -1;
  int encoding_ = 0;  // mpg123's output encoding, 0 until the first read
  std::vector<std::int16_t> scratch_;
  std::vector<float> floats_;
};

}  // namespace

std::unique_ptr<Decoder> openMpg123Decoder(const std::string& path) {
  std::unique_ptr<BufferedFile> file = BufferedFile::open(path);
  if (!file) return nullptr;
  int error = MPG123_OK;
  mpg123_handle* handle = mpg123_new(nullptr, &error);
  if (!handle) return nullptr;
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
  mpg123_param(handle, MPG123_RESYNC_LIMIT, -1, 0.0);  // look for the next frame however far
  // Frames decoded before a seek's target, so that what follows it is what a decode from the
  // start gives: a low-bitrate file's bit reservoir (511 bytes) reaches back up to 14 frames,
  // past libmpg123's default 4, and the frames after the seek decoded as silence or ramps.
  mpg123_param(handle, MPG123_PREFRAMES, 16, 0.0);
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  // On failure the handle goes first, then the file (closed once, by its owner).
  if (!file->attach(handle) || mpg123_open_handle(handle, file.get()) != MPG123_OK ||
      mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels <= 0) {
    mpg123_close(handle);
    mpg123_delete(handle);
    return nullptr;
  }
  return std::make_unique<Mpg123Decoder>(std::move(file), handle, channels, static_cast<int>(rate), encoding);
}

}  // namespace audiere

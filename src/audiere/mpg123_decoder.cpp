/*
 * Decodes an audio file through libmpg123 into interleaved 32-bit floats. openMpg123Decoder()
 * opens the handle, asks for the stream's rate and channel count and pins the output to exactly
 * that format. Only then does a decoder object take the handle over, to close and delete it in its
 * destructor; earlier failures release it on the spot.
 */
#include "mpg123_decoder.h"

#include <mpg123.h>

#include <cstdio>

namespace audiere {
namespace {

class Mpg123Decoder final : public Decoder {
 public:
  Mpg123Decoder(mpg123_handle* handle, int channels, int rate)
      : handle_(handle), channels_(channels), rate_(rate) {
    // mpg123_length() returns a negative code when it fails, and length() then reports 0.
    const off_t frames = mpg123_length(handle_);
    length_ = frames > 0 ? frames : 0;
  }
  ~Mpg123Decoder() override {
    mpg123_close(handle_);
    mpg123_delete(handle_);
  }

  int channels() const override { return channels_; }
  int rate() const override { return rate_; }
  std::int64_t length() const override { return length_; }
  bool seekable() const override { return true; }
  int read(float* out, int frames) override {
    if (frames <= 0) return 0;
    const std::size_t bytesPerFrame = sizeof(float) * static_cast<std::size_t>(channels_);
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    std::size_t total = 0;
    const std::size_t wanted = static_cast<std::size_t>(frames) * bytesPerFrame;
    // One mpg123_read() may deliver less than asked, so the loop goes on until the request is
    // full: 100 stereo frames are 800 bytes.
    while (total < wanted) {
      std::size_t done = 0;
      const int error = mpg123_read(handle_, bytes + total, wanted - total, &done);
      total += done;
      if (error == MPG123_NEW_FORMAT) continue;  // the format was fixed at the open
      // Bytes that came with the final status are already counted above, so the end of the stream
      // shows as a short result, then 0.
      if (error != MPG123_OK || done == 0) break;
    }
    return static_cast<int>(total / bytesPerFrame);
  }
  bool seek(std::int64_t frame) override { return mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET) >= 0; }

 private:
  mpg123_handle* handle_;
  const int channels_;
  const int rate_;
  std::int64_t length_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> openMpg123Decoder(const std::string& path) {
  int error = MPG123_OK;
  mpg123_handle* handle = mpg123_new(nullptr, &error);
  if (!handle) return nullptr;
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT, 0.0);
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_open(handle, path.c_str()) != MPG123_OK ||
      mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels <= 0) {
    mpg123_delete(handle);
    return nullptr;
  }
  // mpg123_format() only adds to the accepted formats, so the set is emptied first; otherwise
  // another channel count could break the frame size read() computes.
  mpg123_format_none(handle);
  if (mpg123_format(handle, rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK) {
    mpg123_close(handle);
    mpg123_delete(handle);
    return nullptr;
  }
  return std::make_unique<Mpg123Decoder>(handle, channels, static_cast<int>(rate));
}

}  // namespace audiere

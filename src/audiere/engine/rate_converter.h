// Converts a stream's frames from its file's rate to the device's at a fixed ratio (libsoxr,
// high quality), once, before OpenAL sees them: OpenAL's resampler then only does the pitch.
#pragma once

#include <functional>
#include <memory>
#include <vector>

struct soxr;

namespace audiere {

class RateConverter {
 public:
  // Reads up to frames interleaved float frames at the input rate; 0 at the end.
  using Pull = std::function<int(float* out, int frames)>;

  // Null when libsoxr refuses the rates or the channel count.
  static std::unique_ptr<RateConverter> create(int channels, int fromRate, int toRate);
  ~RateConverter();
  RateConverter(const RateConverter&) = delete;
  RateConverter& operator=(const RateConverter&) = delete;

  // Up to frames converted frames into out, pulling input as needed; fewer only once pull has
  // reached its end and the converter's tail is out.
  int read(float* out, int frames, const Pull& pull);
  // Forgets the signal (after a seek): the next read starts a fresh one.
  void restart();
  // Input frames per output frame.
  double inputPerOutput() const { return inputPerOutput_; }

 private:
  RateConverter(soxr* converter, int channels, double inputPerOutput);
  static std::size_t supply(void* self, const void** data, std::size_t frames);
  void attachInput();

  soxr* const converter_;
  const double inputPerOutput_;
  const Pull* pull_ = nullptr;  // during read
  std::vector<float> input_;
};

}  // namespace audiere

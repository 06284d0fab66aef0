#include "engine/rate_converter.h"

#include <dlfcn.h>
#include <soxr.h>

#include <algorithm>

namespace audiere {
namespace {

// Frames the converter asks for at most per pull.
constexpr std::size_t kPullFrames = 4096;

// libsoxr brings in libgomp, whose copy of the environment is lost when a host unloads the
// module that loaded it: kept resident from the module's load on, it stays reachable.
const bool keptResident = dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;

}  // namespace

std::unique_ptr<RateConverter> RateConverter::create(int channels, int fromRate, int toRate) {
  if (channels <= 0 || fromRate <= 0 || toRate <= 0) return nullptr;
  soxr_error_t error = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // no threads of its own
  soxr_t converter = soxr_create(fromRate, toRate, static_cast<unsigned>(channels), &error, &io, &quality, &runtime);
  if (error || !converter) {
    soxr_delete(converter);
    return nullptr;
  }
  std::unique_ptr<RateConverter> result(
      new RateConverter(converter, channels, static_cast<double>(fromRate) / static_cast<double>(toRate)));
  result->attachInput();
  return result;
}

RateConverter::RateConverter(soxr* converter, int channels, double inputPerOutput)
    : converter_(converter),
      inputPerOutput_(inputPerOutput),
      input_(kPullFrames * static_cast<std::size_t>(channels)) {}

RateConverter::~RateConverter() { soxr_delete(converter_); }

void RateConverter::attachInput() {
  soxr_set_input_fn(converter_, &RateConverter::supply, this, kPullFrames);
}

std::size_t RateConverter::supply(void* self, const void** data, std::size_t frames) {
  auto* converter = static_cast<RateConverter*>(self);
  *data = converter->input_.data();
  const int wanted = static_cast<int>(std::min(frames, kPullFrames));
  const int got = converter->pull_ ? (*converter->pull_)(converter->input_.data(), wanted) : 0;
  return static_cast<std::size_t>(std::clamp(got, 0, wanted));  // 0 with data set: the end
}

int RateConverter::read(float* out, int frames, const Pull& pull) {
  if (frames <= 0) return 0;
  pull_ = &pull;
  const std::size_t done = soxr_output(converter_, out, static_cast<std::size_t>(frames));
  pull_ = nullptr;
  return static_cast<int>(done);
}

void RateConverter::restart() {
  soxr_clear(converter_);
  attachInput();
}

}  // namespace audiere

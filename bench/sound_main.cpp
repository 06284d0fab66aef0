// Case 8, sound from arrays:
//   call     SONAREL_SOUND of a 10-s stereo DOUBLE array (2 x 441000) through the host's
//            dispatcher on the null device, against the floor of copying the data and
//            converting it to float, interleaved call by call
//   latency  from the return of SONAREL_SOUND to the first non-silent frame in the file of
//            the wav device (AUDIERE_DEVICE=wav:FILE, the null device's clock), and from the
//            return of the module's play on the null device to its stream's position leaving 0
//   detour   what an IDL user does without the module: write the array as a 16-bit WAV file
//            (libsndfile, as WRITE_WAV would) then OBJ_NEW('SONAREL', file) and PLAY
//
//   sonarel-bench-sound [--reps 20] [--trials 40]
#include <sndfile.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "audio/array_sounds.h"
#include "audiere.h"
#include "clocks.h"
#include "host/session.h"
#include "module_session.h"
#include "options.h"
#include "report.h"
#include "wav_tail.h"

namespace {

constexpr int kRate = 44100;
constexpr int kFrames = 10 * kRate;

// A named host variable holding a 2 x frames DOUBLE array of a stereo chord.
IDL_VARIABLE* stereoArray(int frames) {
  IDL_VARIABLE* v = host::newVariable();
  auto* data = reinterpret_cast<double*>(host::setArray(v, IDL_TYP_DOUBLE, 2 * frames));
  for (int i = 0; i < frames; ++i) {
    data[2 * i] = 0.3 * std::sin(2 * M_PI * 440.0 * i / kRate);
    data[2 * i + 1] = 0.3 * std::sin(2 * M_PI * 554.37 * i / kRate);
  }
  v->value.arr->n_dim = 2;
  v->value.arr->dim[0] = 2;
  v->value.arr->dim[1] = frames;
  return v;
}

void soundCall(IDL_VARIABLE* data, IDL_VARIABLE* rate) {
  IDL_VARIABLE* args[] = {data, rate};
  host::call("SONAREL_SOUND", false, args);
}

void stopAll() { host::call("SONAREL_SOUND_STOP", false, {}); }

// What any caller pays at least: a copy of the data, converted to float.
double floorSeconds(const IDL_VARIABLE* data) {
  const auto* from = reinterpret_cast<const double*>(data->value.arr->data);
  const std::size_t n = static_cast<std::size_t>(data->value.arr->n_elts);
  const double start = bench::wallSeconds();
  std::vector<double> copy(from, from + n);
  std::vector<float> converted(copy.begin(), copy.end());
  const double spent = bench::wallSeconds() - start;
  if (converted[n / 2] > 2.0f) std::puts("");  // keeps the work
  return spent;
}

double waitFor(double since, const std::function<bool()>& seen) {
  while (!seen()) {
    if (bench::wallSeconds() - since > 2.0) throw std::runtime_error("no sound within 2 s");
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return bench::wallSeconds() - since;
}

void writeWav(const std::string& path, const IDL_VARIABLE* data) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) throw std::runtime_error("cannot write " + path);
  sf_writef_double(file, reinterpret_cast<const double*>(data->value.arr->data), data->value.arr->n_elts / 2);
  sf_close(file);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options(argc, argv);
  const int reps = options.integer("reps", 20);
  const int trials = options.integer("trials", 40);
  char scratchTemplate[] = "/tmp/sonarel-bench-sound-XXXXXX";
  if (!mkdtemp(scratchTemplate)) return 1;
  const std::string scratch = scratchTemplate;
  bench::printTableHeader();
  int failures = 0;
  try {
    bench::loadSonarel();  // AUDIERE_DEVICE=null
    bench::loadSonarelSound();
    IDL_VARIABLE* data = stereoArray(kFrames);
    IDL_VARIABLE* rate = host::newVariable();
    host::setFloat(rate, IDL_TYP_DOUBLE, kRate);

    // 1. The call against its floor, paired repetition by repetition.
    std::vector<double> call, floor, detour;
    const std::string wav = scratch + "/array.wav";
    for (int rep = 0; rep < reps; ++rep) {
      floor.push_back(floorSeconds(data) * 1e3);
      const double start = bench::wallSeconds();
      soundCall(data, rate);
      call.push_back((bench::wallSeconds() - start) * 1e3);
      stopAll();
      // 3. The detour: the file written, an object made for it, PLAY.
      const double detourStart = bench::wallSeconds();
      writeWav(wav, data);
      {
        bench::SonarelObject object(wav);
        object.call("PLAY");
        detour.push_back((bench::wallSeconds() - detourStart) * 1e3);
      }
    }
    bench::printRow("sound-call", "SONAREL_SOUND 10 s stereo DOUBLE", bench::summarize(call), "ms");
    bench::printRow("sound-call", "floor: copy + to float", bench::summarize(floor), "ms");
    const bench::Figures ratio = bench::summarize(bench::ratios(call, floor));
    bench::printRow("sound-call", "ours/floor", ratio, "ratio", 2.0);
    bench::printRow("sound-call", "WAV write + OBJ_NEW + PLAY", bench::summarize(detour), "ms");
    bench::printRow("sound-call", "detour/ours", bench::summarize(bench::ratios(detour, call)), "ratio");
    bench::printResult("sound-call-vs-floor", ratio.median, "ratio");

    // 2. Call to first frame: the module on the wav device, the array sounds on the null device.
    std::mt19937 random(8);
    std::uniform_real_distribution<double> pause(0.005, 0.040);
    IDL_VARIABLE* short_ = stereoArray(kRate / 2);
    const std::string moduleWav = scratch + "/module.wav";
    setenv("AUDIERE_DEVICE", ("wav:" + moduleWav).c_str(), 1);
    soundCall(short_, rate);  // opens the output
    stopAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    bench::WavTail tail(moduleWav);
    audiere::AudioDevicePtr null(audiere::OpenDevice("null"));
    sonarel_sound::ArraySounds direct{{[] { return std::string("null"); }, [&] { return null; }}};
    const std::vector<float> frames(static_cast<std::size_t>(kRate), 0.25f);
    std::vector<double> throughModule, onNull;
    for (int trial = 0; trial < trials; ++trial) {
      try {
        std::this_thread::sleep_for(std::chrono::duration<double>(pause(random)));
        tail.mark();
        soundCall(short_, rate);
        const double start = bench::wallSeconds();
        throughModule.push_back(waitFor(start, [&] { return tail.sawSound(); }) * 1e3);
        stopAll();
        std::this_thread::sleep_for(std::chrono::duration<double>(pause(random)));
        audiere::OutputStreamPtr stream;
        direct.play(frames.data(), kRate, 1, kRate, {}, &stream);
        const double directStart = bench::wallSeconds();
        onNull.push_back(waitFor(directStart, [&] { return stream->getPosition() > 0; }) * 1e3);
        direct.stopAll();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "sonarel-bench-sound: %s\n", e.what());
        ++failures;
      }
    }
    bench::printRow("sound-latency", "SONAREL_SOUND, wav device", bench::summarize(throughModule), "ms", 12.0);
    bench::printRow("sound-latency", "array play, null device", bench::summarize(onNull), "ms", 12.0);
    bench::printResult("sound-latency-null", bench::summarize(onNull).median, "ms");
    bench::printResult("sound-latency-module", bench::summarize(throughModule).median, "ms");
    host::freeVariable(short_);
    host::freeVariable(data);
    host::freeVariable(rate);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sonarel-bench-sound: %s\n", e.what());
    ++failures;
  }
  std::filesystem::remove_all(scratch);
  if (failures) bench::printNote("sound", "WARNING: " + std::to_string(failures) + " trials failed");
  return failures ? 1 : 0;
}

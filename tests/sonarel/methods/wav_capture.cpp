/*
 * Points the audio library at a wave file through the environment, then measures that file while
 * the device is still writing it. The constructor must run after the session's SetUp, which
 * selects the null device, and before the object whose INIT opens the device. Each query reads the
 * whole file again, so successive results can grow. The wait functions poll until enough frames
 * exist, and levelsAt() and soundDuration() work on the audio they return.
 */
#include "wav_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "fixtures.h"

namespace methods_test {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr auto kPatience = std::chrono::seconds(60);
constexpr float kFloor = 1e-3f;

}  // namespace

WavCapture::WavCapture() {
  // The counter gives each capture in the process its own file: mix0.wav, then mix1.wav.
  static std::atomic<int> counter{0};
  path_ = fixtures::scratchDir() + "/mix" + std::to_string(counter++) + ".wav";
  setenv("AUDIERE_DEVICE", ("wav:" + path_).c_str(), 1);
}

fixtures::Audio WavCapture::audio() const {
  try {
    return fixtures::readAudio(path_);
  } catch (const std::exception&) {
    // A file that cannot be read yet counts as empty audio with zero channels, which lets the
    // callers keep polling.
    return {};
  }
}

std::size_t WavCapture::frames() const {
  const fixtures::Audio a = audio();
  // Samples of all channels share one list, so 17640 samples in 2 channels are 8820 frames. Zero
  // channels must not reach the division.
  return a.channels ? a.samples.size() / a.channels : 0;
}

fixtures::Audio WavCapture::waitFrames(std::size_t count) const {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    fixtures::Audio a = audio();
    if (a.channels && a.samples.size() / a.channels >= count) return a;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the device wrote fewer than " << count << " frames to " << path_;
      // The test is marked as failed but goes on, so the caller can receive fewer frames than it
      // asked for.
      return a;
    }
    std::this_thread::sleep_for(kPoll);
  }
}

std::size_t WavCapture::waitSound(std::size_t after, fixtures::Audio* result) const {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    fixtures::Audio a = audio();
    const std::size_t onset = a.channels ? fixtures::firstNonSilent(a, kFloor) : fixtures::npos;
    // Frames are counted from the onset: sound starting at frame 4410 with after = 8820 needs
    // 13230 frames in the file.
    if (onset != fixtures::npos && a.samples.size() / a.channels >= onset + after) {
      if (result) *result = std::move(a);
      return onset;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "no sound written to " << path_;
      // On a timeout *result is left as it was, and 0 can also be a real onset.
      return 0;
    }
    std::this_thread::sleep_for(kPoll);
  }
}

Levels levelsAt(const fixtures::Audio& audio, std::size_t from) {
  Levels levels;
  levels.left = fixtures::rms(audio, 0, from, from + kWindow);
  levels.right = fixtures::rms(audio, 1, from, from + kWindow);
  // The louder channel carries the tone even when panned hard to one side.
  levels.hz = fixtures::dominantFrequency(audio, levels.left >= levels.right ? 0 : 1, from,
                                          from + kWindow);
  return levels;
}

std::size_t soundDuration(const fixtures::Audio& audio) {
  constexpr std::size_t kBlock = 441;
  const std::size_t frames = audio.channels ? audio.samples.size() / audio.channels : 0;
  std::size_t sounding = 0;
  // A last partial block is ignored: 1000 frames are measured as two blocks, and the remaining 118
  // are dropped.
  for (std::size_t from = 0; from + kBlock <= frames; from += kBlock) {
    for (int c = 0; c < audio.channels; ++c) {
      if (fixtures::rms(audio, c, from, from + kBlock) > 0.01) {
        sounding += kBlock;
        // One sounding channel is enough, and leaving the loop here keeps a block from being
        // counted once per channel.
        break;
      }
    }
  }
  return sounding;
}

}  // namespace methods_test

// Shared ground for the audio core tests: every test starts and ends with no device, an empty
// registry and the null device as the default, so no test sees another's sounds.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "audio/sound_registry.h"

namespace audio_core_test {

// Polls until the condition holds; false when it still fails at the deadline. The machine may
// be loaded, so the default deadline is far beyond what any sound here needs.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A file of the standard set written by the build.
std::string standardFile(const std::string& name);
// A path in this process's scratch directory, prefixed with the running test's name.
std::string scratchFile(const std::string& name);
// The device the next openAudioDevice gets: "null", "wav:PATH" or a name that fails.
void useDevice(const std::string& name);

// The entry for a name without inserting one: whether it exists, and its stream.
bool hasEntry(const std::string& name);
audiere::OutputStreamPtr registeredStream(const std::string& name);

// Releases every stream and the device, whatever state a test left them in.
void resetAudioState();

class AudioCoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace audio_core_test

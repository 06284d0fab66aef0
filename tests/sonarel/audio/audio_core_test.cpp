/*
 * Puts each test on known ground by dropping the device, emptying the registry and pointing
 * AUDIERE_DEVICE at the null output, and offers registry lookups and scratch paths that leave that
 * state alone.
 */
#include "audio_core_test.h"

#include <cstdlib>

#include "fixtures.h"

namespace audio_core_test {

std::string standardFile(const std::string& name) { return fixtures::standardDir() + "/" + name; }

std::string scratchFile(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string prefix = info ? std::string(info->test_suite_name()) + "." + info->name() : "any";
  // Names of parameterised tests hold slashes, as in BadFiles/UnplayableFileTest, which would
  // otherwise turn into folders in the path.
  for (char& c : prefix) {
    if (c == '/') c = '_';
  }
  return fixtures::scratchDir() + "/" + prefix + "-" + name;
}

void useDevice(const std::string& name) { ::setenv("AUDIERE_DEVICE", name.c_str(), 1); }

bool hasEntry(const std::string& name) { return sonarel::SoundRegistry.count(name) == 1; }

audiere::OutputStreamPtr registeredStream(const std::string& name) {
  auto it = sonarel::SoundRegistry.find(name);
  return it == sonarel::SoundRegistry.end() ? audiere::OutputStreamPtr() : it->second;
}

void resetAudioState() {
  sonarel::shutdownAudio();
  // With no device shutdownAudio leaves the registry as it was, so the entries are cleared here as
  // well.
  sonarel::SoundRegistry.clear();
  sonarel::OutputDevice = nullptr;
}

void AudioCoreTest::SetUp() {
  resetAudioState();
  useDevice("null");
}

void AudioCoreTest::TearDown() {
  resetAudioState();
  useDevice("null");
}

}  // namespace audio_core_test

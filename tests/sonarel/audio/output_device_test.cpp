// The process-wide device and volume: what a second or failed openAudioDevice leaves working,
// what shutdownAudio does with and without a device, and the volume a new sound starts with.
#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis.h"
#include "audio_core_test.h"
#include "fixtures.h"

namespace audio_core_test {
namespace {

using sonarel::SoundRegistry;

// Drives the sound functions through wave-file, null and failing devices and checks the state they
// share: OutputDevice, currentVolume and SoundRegistry. A test names a device with useDevice,
// which takes effect at the next open, then opens, plays and shuts down. Tests keep their own
// OutputStreamPtr, so a stream can still be questioned after its registry entry has gone. For the
// volume test two helpers render a tone to a file and measure its level; this rate turns their
// times into frames.
constexpr int kRate = 44100;

class OutputDeviceTest : public AudioCoreTest {};

// Plays tone.wav to its end on a wave-file device and returns the device's output.
fixtures::Audio renderTone(const std::string& output, float volumeForAnotherName) {
  useDevice("wav:" + output);
  sonarel::openAudioDevice();
  EXPECT_TRUE(sonarel::OutputDevice);
  // Must come after the open, which resets the volume to 1.0. A negative argument skips the call
  // and leaves that full volume.
  if (volumeForAnotherName >= 0.0f) sonarel::setSoundVolume("no sound here", volumeForAnotherName);
  const std::string name = standardFile("tone.wav");
  EXPECT_TRUE(sonarel::playSound(name.c_str(), true, false));
  // Shutdown stops whatever still plays, so leaving earlier would cut the tone short in the file.
  EXPECT_TRUE(eventually([&] { return !sonarel::isSoundPlaying(name.c_str()); }));
  sonarel::shutdownAudio();
  return fixtures::readAudio(output);
}

// Median RMS of 10 ms blocks: a block lost to an underrun on a loaded machine does not move it.
double steadyLevel(const fixtures::Audio& audio, int channel, std::size_t from, std::size_t to) {
  std::vector<double> levels;
  // A block is 441 frames, and a last partial one is dropped; a range of one second gives 100
  // levels.
  for (std::size_t at = from; at + kRate / 100 <= to; at += kRate / 100)
    levels.push_back(fixtures::rms(audio, channel, at, at + kRate / 100));
  // An empty range has no middle element to read.
  if (levels.empty()) return 0.0;
  // Sorts only as far as needed to put the middle value in place; of 100 levels it is the one at
  // index 50, the upper of the two middle ones.
  std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
  return levels[levels.size() / 2];
}

TEST_F(OutputDeviceTest, VolumeSetForANameWithoutASoundIsTheNextSoundsVolume) {
  const fixtures::Audio half = renderTone(scratchFile("half.wav"), 0.5f);
  const fixtures::Audio full = renderTone(scratchFile("full.wav"), -1.0f);

  // The tone's start is searched for in each file, since the two recordings need not begin at the
  // same frame.
  const std::size_t halfStart = fixtures::firstNonSilent(half, 0.01f);
  const std::size_t fullStart = fixtures::firstNonSilent(full, 0.01f);
  ASSERT_NE(halfStart, fixtures::npos);
  ASSERT_NE(fullStart, fixtures::npos);
  // A second of the steady tone, away from its onset.
  for (int channel = 0; channel < 2; ++channel) {
    SCOPED_TRACE(channel);
    // Measures from 0.2 s to 1.2 s after the start, which is frames 8820 to 52920.
    const double fullLevel = steadyLevel(full, channel, fullStart + kRate / 5, fullStart + kRate * 6 / 5);
    const double halfLevel = steadyLevel(half, channel, halfStart + kRate / 5, halfStart + kRate * 6 / 5);
    // A sine of amplitude 0.5 has an RMS of about 0.354; this shows that the full render was not
    // itself turned down.
    EXPECT_NEAR(fullLevel, 0.5 / std::sqrt(2.0), 0.05);
    // The ratio cancels the tone's own level, leaving only the volume.
    EXPECT_NEAR(halfLevel / fullLevel, 0.5, 0.05);
  }
}

TEST_F(OutputDeviceTest, StreamsOfAnEarlierDeviceStayControllable) {
  sonarel::openAudioDevice();
  ASSERT_TRUE(sonarel::OutputDevice);
  const std::string name = standardFile("tone.wav");
  ASSERT_TRUE(sonarel::playSound(name.c_str(), true, true));
  audiere::OutputStreamPtr stream = registeredStream(name);
  ASSERT_TRUE(stream);
  // A value other than 1.0, so that the reset by the second open can be seen.
  sonarel::setSoundVolume(name.c_str(), 0.25f);
  // A plain address for the comparison below; it holds no reference to the device.
  audiere::AudioDevice* first = sonarel::OutputDevice.get();

  sonarel::openAudioDevice();

  ASSERT_TRUE(sonarel::OutputDevice);
  EXPECT_NE(sonarel::OutputDevice.get(), first);
  EXPECT_FLOAT_EQ(sonarel::currentVolume, 1.0f);
  ASSERT_EQ(registeredStream(name).get(), stream.get());
  EXPECT_TRUE(sonarel::isSoundPlaying(name.c_str()));

  sonarel::pauseSound(name.c_str());
  EXPECT_FALSE(stream->isPlaying());
  sonarel::resumeSound(name.c_str());
  EXPECT_TRUE(stream->isPlaying());
  // Playback must be past 11025 frames, or the rewind would have too little to undo.
  ASSERT_TRUE(eventually([&] { return stream->getPosition() > kRate / 4; }));
  const int before = stream->getPosition();
  sonarel::rewindSound(name.c_str());
  // Only "less than" is certain, because the stream goes on playing after the rewind.
  EXPECT_LT(stream->getPosition(), before);
  sonarel::setSoundPan(name.c_str(), 0.5f);
  EXPECT_FLOAT_EQ(stream->getPan(), 0.5f);
  sonarel::setSoundPitchShift(name.c_str(), 1.5f);
  EXPECT_FLOAT_EQ(stream->getPitchShift(), 1.5f);
  sonarel::setSoundVolume(name.c_str(), 0.75f);
  EXPECT_FLOAT_EQ(stream->getVolume(), 0.75f);
  sonarel::stopSound(name.c_str());
  EXPECT_FALSE(stream->isPlaying());
  EXPECT_FALSE(hasEntry(name));

  // New sounds go to the new device.
  ASSERT_TRUE(sonarel::playSound(name.c_str(), true, false));
  EXPECT_TRUE(sonarel::isSoundPlaying(name.c_str()));
}

TEST_F(OutputDeviceTest, FailedOpenEmptiesTheDeviceAndKeepsRegisteredStreams) {
  sonarel::openAudioDevice();
  ASSERT_TRUE(sonarel::OutputDevice);
  const std::string name = standardFile("tone.wav");
  ASSERT_TRUE(sonarel::playSound(name.c_str(), true, true));
  audiere::OutputStreamPtr stream = registeredStream(name);
  ASSERT_TRUE(stream);
  sonarel::setSoundVolume(name.c_str(), 0.25f);

  useDevice("fail");  // always fails to open, for tests
  sonarel::openAudioDevice();

  EXPECT_FALSE(sonarel::OutputDevice);
  // The volume goes from 0.25 back to full even though the open failed.
  EXPECT_FLOAT_EQ(sonarel::currentVolume, 1.0f);
  const std::string other = standardFile("chord.ogg");
  EXPECT_FALSE(sonarel::playSound(other.c_str(), true, false));
  // The failed play still leaves an entry, with no stream in it; it is one of the two counted
  // after the shutdown below.
  EXPECT_TRUE(hasEntry(other));
  EXPECT_FALSE(registeredStream(other));

  // The earlier stream still answers.
  ASSERT_TRUE(sonarel::playSound(name.c_str(), true, true));
  // Playing a registered name again needs no device: it uses the same stream and raises it from
  // 0.25 to the current volume.
  EXPECT_FLOAT_EQ(stream->getVolume(), 1.0f);
  sonarel::pauseSound(name.c_str());
  EXPECT_FALSE(stream->isPlaying());
  sonarel::resumeSound(name.c_str());
  EXPECT_TRUE(stream->isPlaying());

  // With no device, shutdown leaves everything as it was.
  sonarel::shutdownAudio();
  EXPECT_EQ(SoundRegistry.size(), 2u);
  EXPECT_EQ(registeredStream(name).get(), stream.get());
  EXPECT_TRUE(stream->isPlaying());

  // A good open, then shutdown, stops and removes them.
  useDevice("null");
  // Shutdown clears the registry only while a device is open, hence this open first.
  sonarel::openAudioDevice();
  ASSERT_TRUE(sonarel::OutputDevice);
  sonarel::shutdownAudio();
  EXPECT_TRUE(SoundRegistry.empty());
  EXPECT_FALSE(stream->isPlaying());
  EXPECT_FALSE(sonarel::OutputDevice);
}

TEST_F(OutputDeviceTest, ShutdownWithNoDeviceDoesNothing) {
  // Both calls create an entry for a name that has no sound, and this one also sets the current
  // volume.
  sonarel::setSoundVolume("a.wav", 0.3f);
  sonarel::pauseSound("b.wav");
  ASSERT_FALSE(sonarel::OutputDevice);

  sonarel::shutdownAudio();

  EXPECT_TRUE(hasEntry("a.wav"));
  EXPECT_TRUE(hasEntry("b.wav"));
  EXPECT_FLOAT_EQ(sonarel::currentVolume, 0.3f);
  EXPECT_FALSE(sonarel::OutputDevice);
}

TEST_F(OutputDeviceTest, ShutdownStopsEverySoundAndReleasesTheDevice) {
  sonarel::openAudioDevice();
  ASSERT_TRUE(sonarel::OutputDevice);
  const std::string a = standardFile("tone.wav");
  const std::string b = standardFile("chord.ogg");
  ASSERT_TRUE(sonarel::playSound(a.c_str(), true, true));
  ASSERT_TRUE(sonarel::playSound(b.c_str(), true, true));
  // Adds an entry without a stream, which shutdown has to get past and remove like the others.
  sonarel::pauseSound("never played");
  audiere::OutputStreamPtr streamA = registeredStream(a);
  audiere::OutputStreamPtr streamB = registeredStream(b);
  sonarel::setSoundVolume(a.c_str(), 0.4f);

  sonarel::shutdownAudio();

  EXPECT_FALSE(sonarel::OutputDevice);
  EXPECT_TRUE(SoundRegistry.empty());
  EXPECT_FALSE(streamA->isPlaying());
  EXPECT_FALSE(streamB->isPlaying());
  // Shutdown keeps the volume last set through any sound; only openAudioDevice puts it back to
  // 1.0.
  EXPECT_FLOAT_EQ(sonarel::currentVolume, 0.4f);
  // The next sound opens an output again, keeping the volume.
  const std::string c = standardFile("short.wav");
  EXPECT_TRUE(sonarel::playSound(c.c_str(), true, false));
  // playSound opened this device itself, and that way of opening does not reset the volume.
  EXPECT_TRUE(sonarel::OutputDevice);
  EXPECT_FLOAT_EQ(sonarel::currentVolume, 0.4f);
}

TEST_F(OutputDeviceTest, OpenResetsTheVolumeToFull) {
  // No device is open yet, so the value waits in currentVolume, where the explicit open replaces
  // it.
  sonarel::setSoundVolume("x", 0.1f);
  sonarel::openAudioDevice();
  EXPECT_TRUE(sonarel::OutputDevice);
  EXPECT_FLOAT_EQ(sonarel::currentVolume, 1.0f);
}

}  // namespace
}  // namespace audio_core_test

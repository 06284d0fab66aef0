// The array sounds on a manual-clock device: every sound gives its OpenAL source, its buffers
// and its memory back once it ends or is stopped, and the conversion of each type's values.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "arguments/sample_data.h"
#include "arguments/sound_error.h"
#include "audio/array_sounds.h"
#include "audiere_render.h"

namespace sound_test {
namespace {

using sonarel_sound::ArraySounds;
using sonarel_sound::PlayOutcome;

// Member order matters here: device is built first and destroyed last, so it outlives sounds. The
// second callable captures this, so an instance must stay where it was built; a copy would still
// hand out the device of the original.
struct ManualOutput {
  audiere::AudioDevicePtr device{audiere::OpenDevice("null", "clock=manual")};
  ArraySounds sounds{{[] { return std::string("manual"); }, [this] { return device; }}};

  // The manual clock moves by exactly the frames rendered. Waiting for the events afterwards lets
  // the end of a sound be dealt with before the test looks at any count.
  void render(int frames) {
    audiere::RenderFrames(device.get(), nullptr, frames);
    audiere::WaitForEvents(device.get(), 5000);
  }
};

// 1 kHz at half amplitude, mono. At 44100 Hz, 441 frames are 10 ms and hold ten whole periods.
std::vector<float> tone(int frames, int rate) {
  std::vector<float> out(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) out[static_cast<std::size_t>(i)] = 0.5f * std::sin(2.0f * 3.14159265f * 1000.0f * i / rate);
  return out;
}

// Bytes that glibc's malloc has handed out from its arenas. Blocks mapped on their own are not in
// this figure, but a copy of 441 floats, 1764 bytes, is far below the size where that starts.
std::size_t heapInUse() { return mallinfo2().uordblks; }

TEST(ArraySounds, TenThousandShortSoundsLeaveNoSourceBufferOrMemoryBehind) {
  ManualOutput out;
  ASSERT_TRUE(out.device);
  const std::vector<float> tenMs = tone(441, 44100);
  // Each 441-frame sound fits inside the 1024 frames rendered after it, so it ends before the next
  // one starts and the limit on sounds is not reached.
  auto playMany = [&](int count) {
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(out.sounds.play(tenMs.data(), 441, 1, 44100, {}), PlayOutcome::Playing) << "sound " << i;
      out.render(1024);
    }
  };
  playMany(100);  // the library's and the allocator's pools reach their size
  // The growth allowed from here is 1e6 bytes over 10000 sounds, about 100 bytes each, so even a
  // small block kept per sound shows up.
  const std::size_t before = heapInUse();
  playMany(10000);
  out.render(2048);
  EXPECT_EQ(out.sounds.held(), 0);
  const audiere::SourceUsage usage = audiere::GetSourceUsage(out.device.get());
  EXPECT_EQ(usage.sources, 0);
  EXPECT_EQ(usage.buffers, 0);
  // 10 000 copies of the tone alone would be 17 MB.
  EXPECT_LT(static_cast<double>(heapInUse()) - static_cast<double>(before), 1e6);
}

TEST(ArraySounds, AtTheLimitTheNextSoundIsRefusedUntilOneIsStopped) {
  ManualOutput out;
  const std::vector<float> second = tone(44100, 44100);
  audiere::OutputStreamPtr first;
  ASSERT_EQ(out.sounds.play(second.data(), 44100, 1, 44100, {}, &first), PlayOutcome::Playing);
  // Starts at 1 because first already takes one place. Nothing is rendered in between, so no sound
  // can end by itself and make room.
  for (int i = 1; i < ArraySounds::kMaxSounds; ++i)
    ASSERT_EQ(out.sounds.play(second.data(), 44100, 1, 44100, {}), PlayOutcome::Playing);
  EXPECT_EQ(out.sounds.play(second.data(), 44100, 1, 44100, {}), PlayOutcome::AtLimit);
  // The place is free as soon as stop returns: the next play succeeds with no render in between.
  out.sounds.stop(first);
  // Drops the test's own reference, so that it cannot keep the stream alive when the sources are
  // counted below.
  first = nullptr;
  EXPECT_EQ(out.sounds.play(second.data(), 44100, 1, 44100, {}), PlayOutcome::Playing);
  out.sounds.stopAll();
  out.render(2048);
  EXPECT_EQ(audiere::GetSourceUsage(out.device.get()).sources, 0);
  EXPECT_FALSE(out.sounds.anyPlaying());
}

TEST(ArraySounds, ALoopPlaysOnUntilStopped) {
  ManualOutput out;
  const std::vector<float> tenMs = tone(441, 44100);
  ASSERT_EQ(out.sounds.play(tenMs.data(), 441, 1, 44100, {.loop = true}), PlayOutcome::Playing);
  // 44100 frames are 100 passes through the 441-frame sound, so one that did not loop would have
  // ended long before.
  out.render(44100);
  EXPECT_TRUE(out.sounds.anyPlaying());
  EXPECT_EQ(out.sounds.held(), 1);
  out.sounds.stopAll();
  out.render(2048);
  EXPECT_EQ(audiere::GetSourceUsage(out.device.get()).sources, 0);
}

TEST(ArraySounds, WithoutAnOutputNothingIsHeld) {
  // The opener hands back a null device, which play has to report as NoOutput before it counts a
  // sound as held.
  ArraySounds sounds{{[] { return std::string("none"); }, [] { return audiere::AudioDevicePtr(); }}};
  const float frame[1] = {0.0f};
  EXPECT_EQ(sounds.play(frame, 1, 1, 44100, {}), PlayOutcome::NoOutput);
  EXPECT_EQ(sounds.held(), 0);
}

// One element of each type, and where it lands: a table of values and their floats.
struct Conversion {
  IdlTypeCode type;
  std::vector<unsigned char> bytes;  // little-endian elements
  std::vector<float> expected;
};

// Copies the elements in the byte order of the machine, which makes them little-endian on a
// little-endian host.
template <class T>
std::vector<unsigned char> bytesOf(std::initializer_list<T> values) {
  std::vector<unsigned char> out;
  for (T v : values) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.insert(out.end(), b, b + sizeof(T));
  }
  return out;
}

TEST(SampleData, EachTypeMapsItsFullScaleToMinusOneToOne) {
  // Signed types divide by half their span; unsigned ones first subtract the midpoint, so UINT
  // 49152 gives (49152 - 32768) / 32768 = 0.5. The top BYTE value stops at 127/128. FLOAT and
  // DOUBLE keep their values and are limited to -1..1.
  const Conversion cases[] = {
      {IDL_TYP_BYTE, bytesOf<std::uint8_t>({0, 128, 255}), {-1.0f, 0.0f, 127.0f / 128}},
      {IDL_TYP_INT, bytesOf<std::int16_t>({-32768, 0, 16384}), {-1.0f, 0.0f, 0.5f}},
      {IDL_TYP_UINT, bytesOf<std::uint16_t>({0, 32768, 49152}), {-1.0f, 0.0f, 0.5f}},
      {IDL_TYP_LONG, bytesOf<std::int32_t>({std::numeric_limits<std::int32_t>::min(), 0, 1 << 30}), {-1.0f, 0.0f, 0.5f}},
      {IDL_TYP_ULONG, bytesOf<std::uint32_t>({0, 1u << 31, 3u << 30}), {-1.0f, 0.0f, 0.5f}},
      {IDL_TYP_LONG64, bytesOf<std::int64_t>({std::numeric_limits<std::int64_t>::min(), 0, std::int64_t{1} << 62}), {-1.0f, 0.0f, 0.5f}},
      {IDL_TYP_ULONG64, bytesOf<std::uint64_t>({0, std::uint64_t{1} << 63, std::uint64_t{3} << 62}), {-1.0f, 0.0f, 0.5f}},
      {IDL_TYP_FLOAT, bytesOf<float>({-3.0f, 0.25f, 1.5f}), {-1.0f, 0.25f, 1.0f}},
      {IDL_TYP_DOUBLE, bytesOf<double>({-0.5, 2.0, 1.0}), {-0.5f, 1.0f, 1.0f}},
  };
  for (const Conversion& c : cases) {
    // The shape is one channel, three frames, not planar; the false after it leaves scaling off.
    const sonarel_sound::Frames frames = sonarel_sound::toFrames(c.bytes.data(), c.type, {1, 3, false}, false, "DATA");
    EXPECT_EQ(frames.samples, c.expected) << "type " << int{c.type};
  }
}

TEST(SampleData, ScaleMapsTheDataRangeAndPlanarStereoIsInterleaved) {
  // The smallest value goes to -1 and the largest to 1. Over -0.01..0.01 that makes 0.005 come out
  // as 0.5.
  const auto small = bytesOf<double>({0.01, -0.01, 0.0, 0.005});
  EXPECT_EQ(sonarel_sound::toFrames(small.data(), IDL_TYP_DOUBLE, {1, 4, false}, true, "DATA").samples,
            (std::vector<float>{1.0f, -1.0f, 0.0f, 0.5f}));
  // The range of equal values is zero, so there is nothing to divide by; the result expected is 0,
  // not NaN or full scale.
  const auto flat = bytesOf<std::int16_t>({7, 7});
  EXPECT_EQ(sonarel_sound::toFrames(flat.data(), IDL_TYP_INT, {1, 2, false}, true, "DATA").samples,
            (std::vector<float>{0.0f, 0.0f})) << "constant data is silence";
  // Nx2: left 0.1, 0.2, 0.3 then right -0.1, -0.2, -0.3.
  const auto planar = bytesOf<float>({0.1f, 0.2f, 0.3f, -0.1f, -0.2f, -0.3f});
  // With the planar flag set, frame i takes its left sample from element i and its right one from
  // element 3 + i.
  const sonarel_sound::Frames frames = sonarel_sound::toFrames(planar.data(), IDL_TYP_FLOAT, {2, 3, true}, false, "DATA");
  EXPECT_EQ(frames.samples, (std::vector<float>{0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f}));
  EXPECT_EQ(frames.frameCount(), 3);
}

}  // namespace
}  // namespace sound_test

// MyStopCallback on a real device: the line per stop, the line at a natural end, the reason
// texts, and its lifetime once the device holds the only reference.
#include "audio/stop_callback.h"

#include <atomic>
#include <thread>
#include <vector>

#include "audiere_render.h"
#include "audio_core_test.h"
#include "cout_capture.h"

namespace audio_core_test {
namespace {

const std::string kStopCalled = "Stopped!  Reason: Stop Called";
const std::string kStreamEnded = "Stopped!  Reason: Stream Ended";

std::atomic<int> destroyed{0};

class CountedStopCallback : public sonarel::MyStopCallback {
 public:
  ~CountedStopCallback() override { destroyed.fetch_add(1); }
};

class FakeStopEvent : public audiere::RefImplementation<audiere::StopEvent> {
 public:
  explicit FakeStopEvent(int reason) : reason_(reason) {}
  audiere::OutputStream* getOutputStream() override { return nullptr; }
  Reason getReason() override { return static_cast<Reason>(reason_); }

 private:
  int reason_;
};

// The capture lives longer than the device: TearDown releases the device, then the capture
// member is destroyed and std::cout gets its own buffer back.
class StopCallbackTest : public AudioCoreTest {
 protected:
  void SetUp() override {
    AudioCoreTest::SetUp();
    destroyed = 0;
  }
  void TearDown() override {
    AudioCoreTest::TearDown();
    if (registered_) {
      EXPECT_TRUE(eventually([] { return destroyed.load() == 1; }));
    }
  }
  // What INIT does: open a device, register a new callback, give up the creator's reference.
  void openWithCallback() {
    sonarel::openAudioDevice();
    ASSERT_TRUE(sonarel::OutputDevice);
    audiere::RefPtr<CountedStopCallback> callback(new CountedStopCallback);
    sonarel::OutputDevice->registerCallback(callback.get());
    registered_ = true;
  }

  CoutCapture capture_;
  bool registered_ = false;
};

TEST_F(StopCallbackTest, EveryStopOfAPlayingStreamPrintsOneLine) {
  openWithCallback();
  const std::string a = standardFile("tone.wav");
  const std::string b = standardFile("chord.ogg");
  ASSERT_TRUE(sonarel::playSound(a.c_str(), true, true));

  sonarel::pauseSound(a.c_str());
  ASSERT_TRUE(capture_.waitForCount(kStopCalled, 1));
  sonarel::resumeSound(a.c_str());
  sonarel::pauseSound(a.c_str());
  ASSERT_TRUE(capture_.waitForCount(kStopCalled, 2));
  sonarel::resumeSound(a.c_str());
  sonarel::stopSound(a.c_str());
  ASSERT_TRUE(capture_.waitForCount(kStopCalled, 3));
  ASSERT_TRUE(sonarel::playSound(a.c_str(), true, true));
  ASSERT_TRUE(sonarel::playSound(b.c_str(), true, true));
  sonarel::stopAllSounds();
  ASSERT_TRUE(capture_.waitForCount(kStopCalled, 5));

  sonarel::shutdownAudio();
  ASSERT_TRUE(eventually([] { return destroyed.load() == 1; }));
  EXPECT_EQ(capture_.count(kStopCalled), 5);
  EXPECT_EQ(capture_.lineCount(), 5) << capture_.text();
  EXPECT_GE(capture_.flushes(), 5);
}

TEST_F(StopCallbackTest, NaturalEndPrintsOneStreamEndedLine) {
  openWithCallback();
  const std::string name = standardFile("short.wav");
  ASSERT_TRUE(sonarel::playSound(name.c_str(), true, false));

  ASSERT_TRUE(capture_.waitForCount(kStreamEnded, 1));
  EXPECT_FALSE(sonarel::isSoundPlaying(name.c_str()));

  sonarel::shutdownAudio();
  ASSERT_TRUE(eventually([] { return destroyed.load() == 1; }));
  EXPECT_EQ(capture_.text(), kStreamEnded + "\n");
}

struct ReasonCase {
  int reason;
  const char* text;
};

void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.reason; }

class StopReasonTest : public StopCallbackTest, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(StopReasonTest, NamesTheReasonOnOneFlushedLine) {
  audiere::RefPtr<sonarel::MyStopCallback> callback(new sonarel::MyStopCallback);
  audiere::RefPtr<FakeStopEvent> event(new FakeStopEvent(GetParam().reason));
  const std::string line = std::string("Stopped!  Reason: ") + GetParam().text + "\n";

  EXPECT_EQ(callback->getType(), audiere::ET_STOP);
  callback->streamStopped(event.get());
  EXPECT_EQ(capture_.text(), line);
  EXPECT_EQ(capture_.flushes(), 1);
  // Through the general callback interface, as the device calls it.
  audiere::CallbackPtr general(callback.get());
  general->call(event.get());
  EXPECT_EQ(capture_.text(), line + line);
  EXPECT_EQ(capture_.flushes(), 2);
  EXPECT_EQ(general->getType(), audiere::ET_STOP);
}

INSTANTIATE_TEST_SUITE_P(Reasons, StopReasonTest,
                         ::testing::Values(ReasonCase{0, "Stop Called"},
                                           ReasonCase{1, "Stream Ended"},
                                           ReasonCase{2, "Unknown"}, ReasonCase{7, "Unknown"}),
                         [](const ::testing::TestParamInfo<ReasonCase>& info) {
                           return "reason" + std::to_string(info.param.reason);
                         });

TEST_F(StopCallbackTest, DestroyedOnceWhenTheLastReferenceGoes) {
  {
    audiere::RefPtr<CountedStopCallback> first(new CountedStopCallback);
    {
      audiere::RefPtr<CountedStopCallback> second = first;
      audiere::CallbackPtr third(first.get());
    }
    EXPECT_EQ(destroyed.load(), 0);
  }
  EXPECT_EQ(destroyed.load(), 1);
}

// The device's event thread and the host thread both count references: no count is lost.
TEST_F(StopCallbackTest, ReferencesTakenOnSeveralThreadsAreAllCounted) {
  audiere::RefPtr<CountedStopCallback> held(new CountedStopCallback);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([callback = held.get()] {
      for (int i = 0; i < 20000; ++i) {
        callback->ref();
        callback->unref();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(destroyed.load(), 0);
  held = nullptr;
  EXPECT_EQ(destroyed.load(), 1);
}

TEST_F(StopCallbackTest, GoesWithTheDeviceAfterItsStreamEnded) {
  openWithCallback();
  const std::string name = standardFile("short.wav");
  ASSERT_TRUE(sonarel::playSound(name.c_str(), true, false));
  ASSERT_TRUE(capture_.waitForCount(kStreamEnded, 1));
  EXPECT_EQ(destroyed.load(), 0);

  sonarel::shutdownAudio();
  // Releasing the device released its callbacks before it returned, and nothing of it is left
  // that could release one again.
  EXPECT_EQ(destroyed.load(), 1);
}

TEST_F(StopCallbackTest, GoesWithTheDeviceThatANewOpenReplaces) {
  openWithCallback();
  EXPECT_EQ(destroyed.load(), 0);

  sonarel::openAudioDevice();

  ASSERT_TRUE(eventually([] { return destroyed.load() == 1; }));
  // The new device has no callback: its stops print nothing.
  const std::string name = standardFile("tone.wav");
  ASSERT_TRUE(sonarel::playSound(name.c_str(), true, true));
  sonarel::stopSound(name.c_str());
  ASSERT_TRUE(audiere::WaitForEvents(sonarel::OutputDevice.get(), 10000)) << "the stop's event was delivered";
  EXPECT_EQ(capture_.text(), "");
  sonarel::shutdownAudio();
  EXPECT_EQ(destroyed.load(), 1);
}

}  // namespace
}  // namespace audio_core_test

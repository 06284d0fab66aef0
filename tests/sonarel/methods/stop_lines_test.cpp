// The stop lines that INIT's CALLBACKOBJECT asks for, written on the audio library's event
// thread, and unloading the module while sounds play.
#include <chrono>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

#include "sonarel_session.h"

namespace methods_test {
namespace {

// Collects what std::cout receives, from any thread.
class SharedCapture : public std::streambuf {
 public:
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      std::lock_guard lock(mutex_);
      text_.push_back(traits_type::to_char_type(c));
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard lock(mutex_);
    text_.append(s, static_cast<std::size_t>(n));
    return n;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

class StopLines : public SonarelSession {
 protected:
  void SetUp() override {
    SonarelSession::SetUp();
    // Installed before any device exists, so the event thread only ever sees this buffer.
    previous_ = std::cout.rdbuf(&capture_);
  }
  void TearDown() override {
    SonarelSession::TearDown();
    std::cout.rdbuf(previous_);
  }

  // Polls the captured output until it holds `count` copies of `line`.
  bool waitForLines(const std::string& line, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (occurrences(line) >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::size_t occurrences(const std::string& line) {
    const std::string all = capture_.text();
    std::size_t n = 0;
    for (std::size_t at = all.find(line); at != std::string::npos; at = all.find(line, at + 1)) ++n;
    return n;
  }

  SharedCapture capture_;
  std::streambuf* previous_ = nullptr;
};

const std::string kEnded = "Stopped!  Reason: Stream Ended\n";
const std::string kCalled = "Stopped!  Reason: Stop Called\n";

TEST_F(StopLines, AStreamThatEndsPrintsOneLine) {
  IDL_VARIABLE* self =
      object(fixture("short.wav"), {{"CALLBACKOBJECT", number(1)}, {"METHOD", text("onStop")}});
  call(self, "PLAY");
  EXPECT_TRUE(waitForLines(kEnded, 1)) << capture_.text();
  EXPECT_FALSE(isPlaying(self));
  EXPECT_EQ(occurrences(kEnded), 1u);
  // An ended sound stays registered: PLAY starts the same stream again.
  call(self, "PLAY");
  EXPECT_TRUE(waitForLines(kEnded, 2)) << capture_.text();
  EXPECT_EQ(occurrences(kCalled), 0u);
}

TEST_F(StopLines, StopsThatTheModuleRequestsSayStopCalled) {
  IDL_VARIABLE* self =
      object(fixture("tone.wav"), {{"CALLBACKOBJECT", number(1)}, {"METHOD", text("onStop")}});
  call(self, "PLAY");
  call(self, "STOP");
  EXPECT_TRUE(waitForLines(kCalled, 1)) << capture_.text();
  call(self, "PLAY");
  call(self, "PAUSE");
  EXPECT_TRUE(waitForLines(kCalled, 2)) << capture_.text();
  call(self, "RESUME");
  destroy(self);
  EXPECT_TRUE(waitForLines(kCalled, 3)) << capture_.text();
}

TEST_F(StopLines, WithoutCallbackObjectNothingIsPrinted) {
  IDL_VARIABLE* self = object(fixture("short.wav"));
  call(self, "PLAY");
  while (isPlaying(self)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  call(self, "PLAY");
  call(self, "STOP");
  destroy(self);
  // A new object opens a new device: releasing the old one delivers its pending events first.
  object(fixture("tone.wav"));
  EXPECT_EQ(capture_.text(), "");
}

class Unloading : public SonarelSession {};

TEST_F(Unloading, ExitOrUnloadWithSoundsPlayingEndsCleanlyAndTheModuleLoadsAgain) {
  for (const char* how : {"exit", "unload"}) {
    SCOPED_TRACE(how);
    loadSonarel();
    // Objects stay out of the session's clean-up: the module that owns them goes away.
    IDL_VARIABLE* args[] = {text(fixture("tone.wav"))};
    IDL_VARIABLE* first = host::newObject("SONAREL", args);
    IDL_VARIABLE* playArgs[] = {number(0.5)};
    host::callMethod(first, "PLAY", false, playArgs);
    IDL_VARIABLE* args2[] = {text(fixture("chord.ogg"))};
    IDL_VARIABLE* second = host::newObject("SONAREL", args2);
    host::callMethod(second, "PLAY", false, {});
    host::freeVariable(first);
    host::freeVariable(second);
    if (std::string(how) == "exit") {
      host::exitHost();
    } else {
      host::unloadModules();
    }
    EXPECT_FALSE(host::moduleLoaded("sonarel"));
  }
  loadSonarel();
  IDL_VARIABLE* self = object(fixture("tone.wav"));
  call(self, "PLAY");
  EXPECT_TRUE(isPlaying(self));
}

}  // namespace
}  // namespace methods_test

// Every way a routine of the two modules ends on an error, with the host unwinding as IDL does:
// by a longjmp out of the module's frames, no destructor of theirs run. After each, the host's
// temporaries and memory blocks are back where they were (the test routines keep one argument
// array until their next call), the session goes on, and under LeakSanitizer (the sanitizer
// build) nothing the module allocated is lost.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <cmath>

#include "host/session.h"
#include "recorded_calls.h"
#include "sonarel_session.h"

namespace methods_test {
namespace {

class ErrorPaths : public SonarelSession {
 protected:
  void SetUp() override {
    SonarelSession::SetUp();
    if (!host::moduleLoaded("SONAREL_SOUND")) {
      ASSERT_TRUE(host::loadModule(std::string(SONAREL_MODULE_DIR) + "/sonarel_sound.so", "SONAREL_SOUND"));
    }
    // A long name: every copy of it a module makes lives on the heap.
    longName = fixture("tone.wav");
    self = object(longName);
  }
  void TearDown() override {
    host::removeUserRoutine("mytest", true);
    host::removeUserRoutine("sonarel::mytest", true);
    SonarelSession::TearDown();
  }

  // Runs `body`, which must end with an error; checks what it leaves behind.
  void expectError(const std::string& what, const std::function<void()>& body, std::size_t keptBlocks = 0) {
    SCOPED_TRACE(what);
    const std::size_t temporaries = host::liveTemporaries();
    const std::size_t blocks = host::hostAllocations();
    bool failed = false;
    try {
      body();
    } catch (const host::CallFailed&) {
      failed = true;
    }
    EXPECT_TRUE(failed) << "the call returned";
    EXPECT_EQ(host::liveTemporaries(), temporaries);
    EXPECT_LE(host::hostAllocations(), blocks + keptBlocks);
    // The session goes on: the object still answers.
    EXPECT_EQ(property(self, "FILENAME"), longName);
  }

  void method(const char* name, std::vector<IDL_VARIABLE*> args = {}, std::vector<host::Keyword> keywords = {}) {
    const bool function = std::string(name) == "INIT" || std::string(name) == "ISPLAYING";
    IDL_VARIABLE* result = host::callMethod(self, name, function, args, keywords);
    if (result) host::freeVariable(result);
  }
  // A new object of `file`; an error of INIT comes out as CallFailed.
  void creationFailureOrThrow(IDL_VARIABLE* file, std::vector<host::Keyword> keywords = {}) {
    IDL_VARIABLE* args[] = {file};
    host::freeVariable(host::newObject("SONAREL", args, keywords));
  }
  // A tenth of a second of a quiet tone at 8 kHz.
  IDL_VARIABLE* floats() {
    IDL_VARIABLE* v = named();
    auto* data = reinterpret_cast<float*>(host::setArray(v, IDL_TYP_FLOAT, 800));
    for (int i = 0; i < 800; ++i) data[i] = 0.1f * static_cast<float>(std::sin(2 * M_PI * 440 * i / 8000.0));
    return v;
  }
  void routine(const char* name, bool function, std::vector<IDL_VARIABLE*> args,
               std::vector<host::Keyword> keywords = {}) {
    IDL_VARIABLE* result = host::call(name, function, args, keywords);
    if (result) host::freeVariable(result);
  }

  std::string longName;
  IDL_VARIABLE* self = nullptr;
};

TEST_F(ErrorPaths, InitAndLoadFile) {
  IDL_VARIABLE* title = named();
  const std::string missing = longName + ".missing";
  expectError("INIT, a keyword it does not take", [&] {
    creationFailureOrThrow(text(longName), {{"NOSUCHKEYWORD", number(1)}, {"TITLE", title}});
  });
  expectError("INIT, a number for the file", [&] { creationFailureOrThrow(number(3)); });
  expectError("INIT, a missing file", [&] { creationFailureOrThrow(text(missing)); });
  expectError("INIT, a callback object without a method", [&] {
    creationFailureOrThrow(text(longName), {{"CALLBACKOBJECT", number(1)}, {"TITLE", title}});
  });
  expectError("INIT, a method that is no string", [&] {
    creationFailureOrThrow(text(longName), {{"CALLBACKOBJECT", number(1)}, {"METHOD", number(2)}});
  });
  expectError("LOADFILE, a keyword it does not take", [&] {
    method("LOADFILE", {text(longName)}, {{"NOSUCHKEYWORD", number(1)}});
  });
  expectError("LOADFILE, a missing file", [&] { method("LOADFILE", {text(missing)}, {{"TITLE", title}}); });
  expectError("LOADFILE, a string array", [&] { method("LOADFILE", {stringArray(2)}); });
  // INIT and LOADFILE shut the audio down on their own errors; a new object brings it back.
  self = object(longName);
}

TEST_F(ErrorPaths, PlaybackAndProperties) {
  IDL_VARIABLE* notAnObject = number(5);
  for (const char* name : {"PLAY", "PAUSE", "RESUME", "REWIND", "STOP", "ISPLAYING", "CLEANUP", "GETPROPERTY"}) {
    expectError(std::string(name) + " on no object", [&] {
      routine((std::string("SONAREL::") + name).c_str(), std::string(name) == "ISPLAYING", {notAnObject});
    });
  }
  // An object reference is no number: IDL_DoubleScalar ends the routine.
  expectError("PLAY, a volume that is no number", [&] { method("PLAY", {self}); });
  method("STOP");  // the sound started before its volume was read
  expectError("PLAY, a pitch that is no number", [&] { method("PLAY", {number(1), number(0), self}); });
  method("STOP");
  method("PLAY");
  expectError("PAN, no number", [&] { method("PAN", {self}); });
  expectError("PITCHSHIFT, no number", [&] { method("PITCHSHIFT", {self}); });
  expectError("GETPROPERTY, a keyword it does not take", [&] { method("GETPROPERTY", {}, {{"COLOUR", named()}}); });
  expectError("SETPROPERTY, a keyword it does not take", [&] { method("SETPROPERTY", {}, {{"COLOUR", text("red")}}); });
  expectError("SETPROPERTY, an array for a text", [&] { method("SETPROPERTY", {}, {{"TITLE", stringArray(3)}}); });
  method("STOP");
}

TEST_F(ErrorPaths, TheHostRefusingEachOperationAModuleCalls) {
  // Each refusal of an operation that ends the routine (as IDL's do when memory runs out).
  for (const char* operation : {"IDL_KWProcessByOffset", "IDL_Gettmp", "IDL_GettmpInt", "IDL_DoubleScalar"}) {
    RecordedCalls calls;
    calls.refuse(operation);
    IDL_VARIABLE* title = named();
    const std::string op = operation;
    // Each call, refused or not, leaves the host's temporaries and memory blocks as they were.
    const auto refusedHere = [&](const char* what, const std::function<void()>& body) {
      const std::size_t temporaries = host::liveTemporaries();
      const std::size_t blocks = host::hostAllocations();
      try {
        body();
      } catch (const host::CallFailed&) {
      }
      EXPECT_EQ(host::liveTemporaries(), temporaries) << op << ": " << what;
      EXPECT_EQ(host::hostAllocations(), blocks) << op << ": " << what;
    };
    refusedHere("INIT", [&] { creationFailureOrThrow(text(longName), {{"TITLE", title}}); });
    refusedHere("LOADFILE", [&] { method("LOADFILE", {text(longName)}, {{"ARTIST", title}}); });
    refusedHere("GETPROPERTY", [&] { method("GETPROPERTY", {}, {{"TITLE", title}}); });
    refusedHere("PLAY", [&] { method("PLAY", {number(0.5), number(0)}); });
    refusedHere("ISPLAYING", [&] { method("ISPLAYING"); });
    refusedHere("SONAREL_SOUND", [&] { routine("SONAREL_SOUND", false, {floats(), number(8000)}, {{"VOLUME", number(0.5)}}); });
    refusedHere("SONAREL_SOUND_PLAYING", [&] { routine("SONAREL_SOUND_PLAYING", true, {}); });
  }
  routine("SONAREL_SOUND_STOP", false, {});
  method("STOP");
}

TEST_F(ErrorPaths, TestCallbacks) {
  expectError("TESTCALLBACK, no MYTEST", [&] { routine("TESTCALLBACK", true, {number(0)}); }, 1);
  host::defineUserRoutine("mytest", true, [](std::span<IDL_VARIABLE* const>, std::span<const host::Keyword>) {
    host::guarded("MYTEST", [] { IDL_Message(IDL_M_NAMED_GENERIC, IDL_MSG_LONGJMP, "it went wrong"); });
    return static_cast<IDL_VARIABLE*>(nullptr);
  });
  expectError("TESTCALLBACK, MYTEST ends with an error", [&] { routine("TESTCALLBACK", true, {number(0)}); }, 1);
  host::defineUserRoutine("sonarel::mytest", true, [](std::span<IDL_VARIABLE* const> args, std::span<const host::Keyword>) {
    IDL_VARIABLE* result = host::newTemporary();
    host::copyValue(args[0], result);  // the object itself
    return result;
  });
  expectError("SONAREL::TESTCALLBACK, a result that is no number", [&] { method("TESTCALLBACK", {number(0)}); }, 1);
}

TEST_F(ErrorPaths, ArraySounds) {
  expectError("SONAREL_SOUND, a keyword it does not take", [&] {
    routine("SONAREL_SOUND", false, {floats(), number(8000)}, {{"LOUDNESS", number(1)}});
  });
  expectError("SONAREL_SOUND, a text for the data", [&] {
    routine("SONAREL_SOUND", false, {text("a sound, please"), number(8000)});
  });
  expectError("SONAREL_SOUND, a rate out of range", [&] { routine("SONAREL_SOUND", false, {floats(), number(10)}); });
  expectError("SONAREL_SOUND, a rate that is an array", [&] {
    routine("SONAREL_SOUND", false, {floats(), stringArray(2)});
  });
  expectError("SONAREL_SOUND, LOOP and WAIT", [&] {
    routine("SONAREL_SOUND", false, {floats(), number(8000)}, {{"LOOP", number(1)}, {"WAIT", number(1)}});
  });
}

}  // namespace
}  // namespace methods_test

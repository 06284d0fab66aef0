// Exhausted memory inside a module routine: the routine reports it like its other errors and
// no exception leaves it. The test executable's allocator refuses the next `armed` allocations
// made while module code is on the stack, on the thread that armed it: the audio library's own
// threads run code linked into the module too, and must not see the refusal.
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "sonarel_session.h"

namespace {

thread_local int armed = 0;  // refusals still to make
thread_local bool inspecting = false;

bool moduleOnStack() {
  void* frames[48];
  const int count = backtrace(frames, 48);
  for (int i = 0; i < count; ++i) {
    Dl_info info;
    if (dladdr(frames[i], &info) && info.dli_fname && std::strstr(info.dli_fname, "sonarel.so")) {
      return true;
    }
  }
  return false;
}

}  // namespace

void* operator new(std::size_t size) {
  if (armed && !inspecting) {
    inspecting = true;
    const bool refuse = moduleOnStack();
    inspecting = false;
    if (refuse) {
      --armed;
      throw std::bad_alloc();
    }
  }
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}
// These are the replacements of the allocator above, so free matches its malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace methods_test {
namespace {

class AllocationFailure : public SonarelSession {
 protected:
  void SetUp() override {
    SonarelSession::SetUp();
    // The unwinder loads what it needs on first use, outside any armed allocation.
    void* frames[4];
    backtrace(frames, 4);
  }
};

TEST_F(AllocationFailure, EveryRoutineReportsItThroughTheHost) {
  struct Case {
    const char* method;
    bool stopsAll;
  };
  const std::vector<Case> cases = {
      {"INIT", true},         {"LOADFILE", true}, {"PLAY", false},
      {"GETPROPERTY", false}, {"SETPROPERTY", false}, {"ISPLAYING", false},
      {"CLEANUP", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    IDL_VARIABLE* self = object(fixture("tone.wav"));
    IDL_VARIABLE* other = object(fixture("chord.ogg"));
    call(other, "PLAY");
    const std::string method = c.method;
    std::vector<host::Keyword> keywords;
    if (method == "GETPROPERTY") keywords.push_back({"FILENAME", named()});
    if (method == "SETPROPERTY") keywords.push_back({"TITLE", text("a title that is long enough")});
    IDL_VARIABLE* file = text(fixture("untagged.wav"));
    armed = 1;
    const std::string failure =
        (method == "INIT" || method == "LOADFILE")
            ? failureOf(self, method, {file}, keywords)
            : failureOf(self, method, {}, keywords);
    const bool refused = armed == 0;
    armed = 0;
    ASSERT_TRUE(refused) << "no allocation was refused";
    EXPECT_EQ(failure, "SONAREL::" + method + ": std::bad_alloc");
    EXPECT_EQ(isPlaying(other), !c.stopsAll);
    destroy(self);
  }
}

// The second refusal comes while the handler stops the playing sound: the first error is still
// reported through the host and nothing leaves the routine.
TEST_F(AllocationFailure, RunningOutAgainWhileShuttingDownStillReportsTheFirstError) {
  for (const std::string method : {"INIT", "LOADFILE"}) {
    SCOPED_TRACE(method);
    IDL_VARIABLE* self = object(fixture("tone.wav"));
    IDL_VARIABLE* other = object(fixture("chord.ogg"));
    call(other, "PLAY");
    ASSERT_TRUE(isPlaying(other));
    IDL_VARIABLE* file = text(fixture("untagged.wav"));
    armed = 2;
    const std::string failure = failureOf(self, method, {file});
    const bool refused = armed == 0;
    armed = 0;
    ASSERT_TRUE(refused) << "fewer than two allocations were refused";
    EXPECT_EQ(failure, "SONAREL::" + method + ": std::bad_alloc");
    destroy(self);
  }
}

}  // namespace
}  // namespace methods_test

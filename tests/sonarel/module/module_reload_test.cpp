// Loading, unloading and loading the module again in one process: the library really leaves
// the process at unload, and the second load starts from fresh module-wide state.
#include <dlfcn.h>
#include <stdlib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "host/session.h"
#include "module_path.h"
#include "host/testing/recorder.h"

namespace {

using host::testing::Recorder;
using Strings = std::vector<std::string>;

const Strings kLoadSequence = {"IDL_MessageDefineBlock", "IDL_SysRtnAdd", "IDL_SysRtnAdd", "IDL_ExitRegister",
                               "IDL_MakeStruct"};

bool mapped(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

class ModuleReload : public testing::Test {
 protected:
  void SetUp() override {
    // The audio library's own null device: no system sound library is loaded with the module.
    setenv("AUDIERE_DEVICE", "null", 1);
    host::resetHost();
    ASSERT_FALSE(mapped(path)) << "loaded before the test";
    // Long enough to be playing still at the end of the test on a loaded machine.
    sound = fixtures::scratchDir() + "/reload.wav";
    fixtures::Signal signal;
    signal.seconds = 60;
    signal.rate = 8000;
    signal.channels = 1;
    fixtures::writeSound(sound, fixtures::Format::Wav, signal);
    file = host::newVariable();
    host::setString(file, sound);
  }
  void TearDown() override {
    host::resetHost();
    host::freeVariable(file);
  }

  void load() {
    Recorder recorder;
    ASSERT_TRUE(host::loadModule(path, "sonarel"));
    EXPECT_EQ(recorder.operations(), kLoadSequence);
    EXPECT_TRUE(mapped(path));
  }

  // A new SONAREL object for the sound file; the caller destroys it or lets the reset forget it.
  IDL_VARIABLE* newObject() {
    IDL_VARIABLE* args[] = {file};
    return host::newObject("SONAREL", args);
  }

  bool isPlaying(IDL_VARIABLE* object) {
    IDL_VARIABLE* result = host::callMethod(object, "ISPLAYING", true, {});
    const bool playing = IDL_DoubleScalar(result) != 0.0;
    host::freeVariable(result);
    return playing;
  }

  const std::string path = sonarel_test::modulePath();
  std::string sound;
  IDL_VARIABLE* file = nullptr;
};

TEST_F(ModuleReload, UnloadRemovesTheLibraryAndReloadStartsAfresh) {
  load();
  IDL_VARIABLE* first = newObject();
  host::callMethod(first, "PLAY", false, {});
  ASSERT_TRUE(isPlaying(first)) << "the sound must be registered and playing before the unload";

  // No exit handler: the unload's own clean-up releases the device and the registry.
  host::unloadModules();
  EXPECT_FALSE(mapped(path)) << "the library stayed in the process (GNU unique symbols?)";

  load();
  // A registry kept from the first load would still hold the playing stream of this name.
  IDL_VARIABLE* second = newObject();
  EXPECT_FALSE(isPlaying(second));
  host::destroyObject(second->value.hvid);
  host::freeVariable(second);
  host::freeVariable(first);
}

TEST_F(ModuleReload, ExitThenLoadAgain) {
  load();
  host::exitHost();  // exit handlers (shutdownAudio), then the unload
  EXPECT_FALSE(mapped(path));
  load();
  host::unloadModules();
  EXPECT_FALSE(mapped(path));
}

}  // namespace

// The module loaded into the stand-in host, as the interpreter would have it: SONAREL objects
// made with the host's object creation, methods called through its dispatcher. Sound goes to
// the library's null device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/session.h"

namespace bench {

// Loads sonarel.so from the module directory the build gives; throws std::runtime_error.
void loadSonarel();
// Loads sonarel_sound.so the same way.
void loadSonarelSound();

// A SONAREL object whose reference lives in a named host variable.
class SonarelObject {
 public:
  explicit SonarelObject(const std::string& file);  // OBJ_NEW('SONAREL', file); throws host::CallFailed
  ~SonarelObject();                                 // OBJ_DESTROY
  SonarelObject(const SonarelObject&) = delete;
  SonarelObject& operator=(const SonarelObject&) = delete;

  // A procedure method with numeric arguments after self, e.g. PLAY with a volume.
  void call(const std::string& method, const std::vector<double>& numbers = {});
  bool isPlaying();  // ISPLAYING through the dispatcher
  void loadFile(const std::string& file);  // LOADFILE: the object now names another file
  IDL_VARIABLE* self() { return reference_; }

 private:
  IDL_VARIABLE* reference_;
};

}  // namespace bench

// SONAREL::INIT and SONAREL::CLEANUP: an object is bound to a sound file, a fresh device is
// opened for the whole process, and destroying any object shuts all audio down.
#include <string>

#include "audio/sound_registry.h"
#include "audio/stop_callback.h"
#include "idl_interface/idl_interface.h"
#include "error_report.h"
#include "file_test.h"
#include "instance_fields.h"
#include "methods.h"

namespace sonarel {

namespace {

using IDLInterface::IDLInterfaceException;
using IDLInterface::VariableRef;

// Everything INIT does up to its result. Null when the host returned from one of its argument
// errors, which it normally does not.
IDL_VARIABLE* initialise(int argc, IDL_VARIABLE* argv[], char* argk) {
  // Kept between calls, as are the texts below: the host can end INIT inside its calls (a bad
  // keyword, a bad argument) without running a destructor of ours.
  static IDLInterface::KeywordStorage kept;
  static std::string fileName;
  IDLInterface::IDLKeywordProcessor keywords(kept);
  keywords.addOutputKeyword("ALBUM");
  keywords.addOutputKeyword("ARTIST");
  keywords.addOutputKeyword("TITLE");
  keywords.addVariableKeyword("CALLBACKOBJECT");
  keywords.addVariableKeyword("METHOD");
  keywords.buildTable();
  // Keywords are processed before any argument is tested.
  IDL_KWProcessByOffset(argc, argv, argk, keywords.table, nullptr, 1, keywords.buffer);

  IDL_VARIABLE* self = argv[0];
  IDL_VARIABLE* name = argv[1];
  if (self->type != IDL_TYP_OBJREF) {
    IDL_MessageVE_REQOBJREF(self, IDL_MSG_LONGJMP);
    return nullptr;
  }
  if (name->type != IDL_TYP_STRING) {
    IDL_MessageVE_REQSTR(name, IDL_MSG_LONGJMP);
    return nullptr;
  }
  if (name->flags & IDL_V_NOT_SCALAR) {
    IDL_MessageVE_NOTSCALAR(name, IDL_MSG_LONGJMP);
    return nullptr;
  }

  // The whole name is tested, stored and read from, however long it is.
  fileName = IDLInterface::getString(VariableRef(name));
  if (!fileOpens(fileName)) throw IDLInterfaceException("File does not exist!");

  const VariableRef instance = IDLInterface::selfInstance(self);
  openAudioDevice();

  if (keywords.isSpecified("CALLBACKOBJECT")) {
    if (!keywords.isSpecified("METHOD")) {
      throw IDLInterfaceException("Must have a method for the callBackObject!");
    }
    // Only a scalar string is accepted as METHOD; its text is not used further.
    IDLInterface::getString(keywords.keywordVariable("METHOD"));
    // With no device open there is nothing to report stops of.
    if (OutputDevice) {
      audiere::RefPtr<MyStopCallback> callback(new MyStopCallback);
      OutputDevice->registerCallback(callback.get());
    }
  }

  storeFileAndTags(instance, fileName);

  fillOutputKeywords(keywords, instance, {"ARTIST", "ALBUM", "TITLE"});
  return IDL_GettmpInt(1);
}

}  // namespace

IDL_VARIABLE* sonarelInit(int argc, IDL_VARIABLE* argv[], char* argk) {
  IDL_VARIABLE* result = nullptr;
  runReportingErrors([&] { result = initialise(argc, argv, argk); }, shutdownAudio);
  return result ? result : IDL_GettmpInt(0);
}

void sonarelCleanup(int, IDL_VARIABLE* argv[], char*) {
  // Stopping a stream can run out of memory in the library; that must not leave the routine.
  runReportingErrors([&] {
    IDLInterface::selfInstance(argv[0]);
    shutdownAudio();
  });
}

}  // namespace sonarel

// SONAREL::INIT and SONAREL::CLEANUP: an object is bound to a sound file, a fresh device is
// opened for the whole process, and destroying any object shuts all audio down.
#include <string>

#include "audio/sound_registry.h"
#include "audio/stop_callback.h"
#include "audio/tag_reader.h"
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
idl::Variable* initialise(int argc, idl::Variable* argv[], idl::KeywordList* argk) {
  IDLInterface::IDLKeywordProcessor keywords;
  keywords.addOutputKeyword("ALBUM");
  keywords.addOutputKeyword("ARTIST");
  keywords.addOutputKeyword("TITLE");
  keywords.addVariableKeyword("CALLBACKOBJECT");
  keywords.addVariableKeyword("METHOD");
  keywords.buildTable();
  // Keywords are processed before any argument is tested.
  idl::ProcessKeywords(argc, argv, argk, keywords.table, nullptr, 1, keywords.buffer);

  idl::Variable* self = argv[0];
  idl::Variable* name = argv[1];
  if (self->type != idl::TYP_OBJREF) {
    idl::ErrorNotObjectRef(self, idl::MSG_LONGJMP);
    return nullptr;
  }
  if (name->type != idl::TYP_STRING) {
    idl::ErrorNotString(name, idl::MSG_LONGJMP);
    return nullptr;
  }
  if (name->flags & idl::V_NOT_SCALAR) {
    idl::ErrorNotScalar(name, idl::MSG_LONGJMP);
    return nullptr;
  }

  // The whole name is tested, stored and read from, however long it is.
  const std::string fileName = IDLInterface::getString(VariableRef(name));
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

  setFieldText(instance, "FILENAME", fileName);
  setFieldText(instance, "ALBUM", readTag(fileName.c_str(), "album"));
  setFieldText(instance, "ARTIST", readTag(fileName.c_str(), "artist"));
  setFieldText(instance, "TITLE", readTag(fileName.c_str(), "title"));

  fillOutputKeywords(keywords, instance, {"ARTIST", "ALBUM", "TITLE"});
  return idl::TempInteger(1);
}

}  // namespace

idl::Variable* sonarelInit(int argc, idl::Variable* argv[], idl::KeywordList* argk) {
  idl::Variable* result = nullptr;
  runReportingErrors([&] { result = initialise(argc, argv, argk); }, shutdownAudio);
  return result ? result : idl::TempInteger(0);
}

void sonarelCleanup(int, idl::Variable* argv[], idl::KeywordList*) {
  // Stopping a stream can run out of memory in the library; that must not leave the routine.
  runReportingErrors([&] {
    IDLInterface::selfInstance(argv[0]);
    shutdownAudio();
  });
}

}  // namespace sonarel

// SONAREL::LOADFILE: points an object at another file and reads its tags; the audio is left
// alone unless the call fails.
#include <string>

#include "audio/sound_registry.h"
#include "idl_interface/idl_interface.h"
#include "error_report.h"
#include "file_test.h"
#include "instance_fields.h"
#include "methods.h"

namespace sonarel {

namespace {

using IDLInterface::VariableRef;

void loadFile(int argc, IDL_VARIABLE* argv[], char* argk) {
  // Kept between calls, as are the texts below: the host can end LOADFILE inside its calls (a bad
  // keyword) without running a destructor of ours.
  static IDLInterface::KeywordStorage kept;
  static std::string fileName;
  // The whole name is tested and stored, however long it is.
  fileName = IDLInterface::getString(VariableRef(argv[1]));
  if (!fileOpens(fileName)) throw IDLInterface::IDLInterfaceException("File does not exist!");

  // Keywords are processed only once the file is known to open.
  IDLInterface::IDLKeywordProcessor keywords(kept);
  keywords.addOutputKeyword("ALBUM");
  keywords.addOutputKeyword("ARTIST");
  keywords.addOutputKeyword("TITLE");
  keywords.buildTable();
  IDL_KWProcessByOffset(argc, argv, argk, keywords.table, nullptr, 1, keywords.buffer);

  const VariableRef instance = IDLInterface::selfInstance(argv[0]);
  storeFileAndTags(instance, fileName);

  fillOutputKeywords(keywords, instance, {"ARTIST", "ALBUM", "TITLE"});
}

}  // namespace

void sonarelLoadFile(int argc, IDL_VARIABLE* argv[], char* argk) {
  // Only a scalar string names a file; anything else is refused before anything changes.
  IDL_VARIABLE* name = argv[1];
  if (name->type != IDL_TYP_STRING) {
    IDL_MessageVE_REQSTR(name, IDL_MSG_LONGJMP);
    return;
  }
  if (name->flags & IDL_V_NOT_SCALAR) {
    IDL_MessageVE_NOTSCALAR(name, IDL_MSG_LONGJMP);
    return;
  }
  runReportingErrors([&] { loadFile(argc, argv, argk); }, shutdownAudio);
}

}  // namespace sonarel

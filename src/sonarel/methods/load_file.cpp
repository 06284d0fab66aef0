// SONAREL::LOADFILE: points an object at another file and reads its tags; the audio is left
// alone unless the call fails.
#include <string>

#include "audio/sound_registry.h"
#include "audio/tag_reader.h"
#include "idl_interface/idl_interface.h"
#include "error_report.h"
#include "file_test.h"
#include "instance_fields.h"
#include "methods.h"

namespace sonarel {

namespace {

using IDLInterface::VariableRef;

void loadFile(int argc, idl::Variable* argv[], idl::KeywordList* argk) {
  // The whole name is tested and stored, however long it is.
  const std::string fileName = IDLInterface::getString(VariableRef(argv[1]));
  if (!fileOpens(fileName)) throw IDLInterface::IDLInterfaceException("File does not exist!");

  // Keywords are processed only once the file is known to open.
  IDLInterface::IDLKeywordProcessor keywords;
  keywords.addOutputKeyword("ALBUM");
  keywords.addOutputKeyword("ARTIST");
  keywords.addOutputKeyword("TITLE");
  keywords.buildTable();
  idl::ProcessKeywords(argc, argv, argk, keywords.table, nullptr, 1, keywords.buffer);

  const VariableRef instance = IDLInterface::selfInstance(argv[0]);
  setFieldText(instance, "FILENAME", IDLInterface::getString(VariableRef(argv[1])));
  setFieldText(instance, "ALBUM", readTag(fileName.c_str(), "album"));
  setFieldText(instance, "ARTIST", readTag(fileName.c_str(), "artist"));
  setFieldText(instance, "TITLE", readTag(fileName.c_str(), "title"));

  fillOutputKeywords(keywords, instance, {"ARTIST", "ALBUM", "TITLE"});
}

}  // namespace

void sonarelLoadFile(int argc, idl::Variable* argv[], idl::KeywordList* argk) {
  // Only a scalar string names a file; anything else is refused before anything changes.
  idl::Variable* name = argv[1];
  if (name->type != idl::TYP_STRING) {
    idl::ErrorNotString(name, idl::MSG_LONGJMP);
    return;
  }
  if (name->flags & idl::V_NOT_SCALAR) {
    idl::ErrorNotScalar(name, idl::MSG_LONGJMP);
    return;
  }
  runReportingErrors([&] { loadFile(argc, argv, argk); }, shutdownAudio);
}

}  // namespace sonarel

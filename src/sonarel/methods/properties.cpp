// SONAREL::GETPROPERTY and SONAREL::SETPROPERTY: keyword access to the object's four string
// fields. Neither touches a file or the audio.
#include <string>

#include "idl_interface/idl_interface.h"
#include "error_report.h"
#include "instance_fields.h"
#include "methods.h"

namespace sonarel {

namespace {

// Each routine keeps its keyword storage between calls: the host can end it inside its keyword
// processing (a keyword it does not take) without running a destructor of ours.
void getProperties(int argc, IDL_VARIABLE* argv[], char* argk) {
  static IDLInterface::KeywordStorage kept;
  IDLInterface::IDLKeywordProcessor keywords(kept);
  for (const char* name : {"ALBUM", "ARTIST", "FILENAME", "TITLE"}) keywords.addOutputKeyword(name);
  keywords.buildTable();
  IDL_KWProcessByOffset(argc, argv, argk, keywords.table, nullptr, 1, keywords.buffer);

  const IDLInterface::VariableRef instance = IDLInterface::selfInstance(argv[0]);
  fillOutputKeywords(keywords, instance, {"ARTIST", "ALBUM", "FILENAME", "TITLE"});
}

void setProperties(int argc, IDL_VARIABLE* argv[], char* argk) {
  static constexpr const char* names[] = {"ALBUM", "ARTIST", "FILENAME", "TITLE"};
  static IDLInterface::KeywordStorage kept;
  static std::string text;
  IDLInterface::IDLKeywordProcessor keywords(kept);
  for (const char* name : names) keywords.addStringKeyword(name);
  keywords.buildTable();
  IDL_KWProcessByOffset(argc, argv, argk, keywords.table, nullptr, 1, keywords.buffer);

  const IDLInterface::VariableRef instance = IDLInterface::selfInstance(argv[0]);
  for (const char* name : names) {
    if (!keywords.isSpecified(name)) continue;
    text = keywords.keywordString(name);
    setFieldText(instance, name, text);
  }
}

}  // namespace

void sonarelGetProperty(int argc, IDL_VARIABLE* argv[], char* argk) {
  runReportingErrors([&] { getProperties(argc, argv, argk); });
}

void sonarelSetProperty(int argc, IDL_VARIABLE* argv[], char* argk) {
  runReportingErrors([&] { setProperties(argc, argv, argk); });
}

}  // namespace sonarel

// SONAREL::GETPROPERTY and SONAREL::SETPROPERTY: keyword access to the object's four string
// fields. Neither touches a file or the audio.
#include <string>

#include "idl_interface/idl_interface.h"
#include "error_report.h"
#include "instance_fields.h"
#include "methods.h"

namespace sonarel {

namespace {

// Fetches into output variables: the keyword table must be built before ProcessKeywords can match
// the call against it, and the fields are copied out only afterwards. The names are added
// alphabetically, the order IDL expects of a keyword table.
void getProperties(int argc, idl::Variable* argv[], idl::KeywordList* argk) {
  IDLInterface::IDLKeywordProcessor keywords;
  for (const char* name : {"ALBUM", "ARTIST", "FILENAME", "TITLE"}) keywords.addOutputKeyword(name);
  keywords.buildTable();
  idl::ProcessKeywords(argc, argv, argk, keywords.table, nullptr, 1, keywords.buffer);

  const IDLInterface::VariableRef instance = IDLInterface::selfInstance(argv[0]);
  fillOutputKeywords(keywords, instance, {"ARTIST", "ALBUM", "FILENAME", "TITLE"});
}

// Stores only the keywords the caller gave. One name list drives both the table and the loop, so a
// field added there is both accepted and written.
void setProperties(int argc, idl::Variable* argv[], idl::KeywordList* argk) {
  static constexpr const char* names[] = {"ALBUM", "ARTIST", "FILENAME", "TITLE"};
  IDLInterface::IDLKeywordProcessor keywords;
  for (const char* name : names) keywords.addStringKeyword(name);
  keywords.buildTable();
  idl::ProcessKeywords(argc, argv, argk, keywords.table, nullptr, 1, keywords.buffer);

  const IDLInterface::VariableRef instance = IDLInterface::selfInstance(argv[0]);
  for (const char* name : names) {
    // A keyword left out keeps its field as it was; with only TITLE given, the other three are
    // untouched.
    if (!keywords.isSpecified(name)) continue;
    const std::string text = keywords.keywordString(name);
    // Fields are written one by one, so an error here leaves those already written changed.
    setFieldText(instance, name, text);
  }
}

}  // namespace

void sonarelGetProperty(int argc, idl::Variable* argv[], idl::KeywordList* argk) {
  runReportingErrors([&] { getProperties(argc, argv, argk); });
}

void sonarelSetProperty(int argc, idl::Variable* argv[], idl::KeywordList* argk) {
  runReportingErrors([&] { setProperties(argc, argv, argk); });
}

}  // namespace sonarel

#include "instance_fields.h"

#include "audio/tag_reader.h"

namespace sonarel {

using IDLInterface::VariableRef;

std::string fieldText(const VariableRef& instance, const std::string& name) {
  return IDLInterface::getString(IDLInterface::getField(instance, name));
}

void setFieldText(const VariableRef& instance, const std::string& name, const std::string& text) {
  IDLInterface::setString(text, IDLInterface::getField(instance, name));
}

void storeFileAndTags(const VariableRef& instance, const std::string& fileName) {
  // Kept between calls: the host's string calls can end the routine without releasing a local.
  static std::string album, artist, title;
  album = readTag(fileName.c_str(), "album");
  artist = readTag(fileName.c_str(), "artist");
  title = readTag(fileName.c_str(), "title");
  setFieldText(instance, "FILENAME", fileName);
  setFieldText(instance, "ALBUM", album);
  setFieldText(instance, "ARTIST", artist);
  setFieldText(instance, "TITLE", title);
}

std::string objectFileName(IDL_VARIABLE* self) {
  // The instance first: its error report must find no text of ours alive.
  const VariableRef instance = IDLInterface::selfInstance(self);
  return fieldText(instance, "FILENAME");
}

void fillOutputKeywords(IDLInterface::IDLKeywordProcessor& keywords, const VariableRef& instance,
                        std::initializer_list<const char*> names) {
  // Kept between calls: the host calls below can end the routine without releasing a local.
  static std::string text;
  for (const char* name : names) {
    if (!keywords.isSpecified(name)) continue;
    text = fieldText(instance, name);
    IDLInterface::assignString(keywords.keywordVariable(name), text);
  }
}

}  // namespace sonarel

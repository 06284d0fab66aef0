/*
 * Joins the access layer's steps into reads and writes of an object's text fields: find the field
 * by name, then get or set its string. Errors from either step pass through to the caller.
 */
#include "instance_fields.h"

namespace sonarel {

using IDLInterface::VariableRef;

std::string fieldText(const VariableRef& instance, const std::string& name) {
  return IDLInterface::getString(IDLInterface::getField(instance, name));
}

void setFieldText(const VariableRef& instance, const std::string& name, const std::string& text) {
  IDLInterface::setString(text, IDLInterface::getField(instance, name));
}

std::string objectFileName(idl::Variable* self) {
  return fieldText(IDLInterface::selfInstance(self), "FILENAME");
}

void fillOutputKeywords(IDLInterface::IDLKeywordProcessor& keywords, const VariableRef& instance,
                        std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (!keywords.isSpecified(name)) continue;
    // The field is read first, so a failed read leaves the caller's variable unchanged.
    const std::string text = fieldText(instance, name);
    IDLInterface::assignString(keywords.keywordVariable(name), text);
  }
}

}  // namespace sonarel

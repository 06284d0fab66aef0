// The string fields of a SONAREL instance structure, read and written by name.
#pragma once

#include <initializer_list>
#include <string>

#include "idl_interface/idl_interface.h"

namespace sonarel {

// The text of field `name` of the instance structure.
std::string fieldText(const IDLInterface::VariableRef& instance, const std::string& name);
// Stores `text` into field `name` of the instance structure.
void setFieldText(const IDLInterface::VariableRef& instance, const std::string& name,
                  const std::string& text);
// Stores `fileName` as FILENAME and its album, artist and title tags ("Unknown" when absent).
void storeFileAndTags(const IDLInterface::VariableRef& instance, const std::string& fileName);
// The FILENAME text of the object in `self`: the name its sound is registered under.
std::string objectFileName(IDL_VARIABLE* self);
// For each of `names`, in that order, that the caller gave: the keyword's variable receives
// the field's text as a scalar string.
void fillOutputKeywords(IDLInterface::IDLKeywordProcessor& keywords,
                        const IDLInterface::VariableRef& instance,
                        std::initializer_list<const char*> names);

}  // namespace sonarel

// The keys of AUDIERE_PARAMETERS, applied to every device the process opens. One table entry
// per key: its name, the form of its value as the notice names it, and its check.
#pragma once

#include <span>
#include <string>

#include "engine/parameter_list.h"

namespace audiere {

struct ParameterKey {
  const char* name;
  const char* form;  // e.g. "8000..192000 (Hz)"
  bool (*accepts)(const std::string& value);
};

std::span<const ParameterKey> parameterKeys();

// The keys of text (the AUDIERE_PARAMETERS form "key=value,key=value") that the library takes.
// The first unknown key or value it cannot honour is described in complaint (else left empty)
// and left out.
ParameterList checkedParameters(const char* text, std::string& complaint);

}  // namespace audiere

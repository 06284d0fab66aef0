// The keys of AUDIERE_PARAMETERS, applied to every device the process opens. One table entry
// per key: its name, the form of its value as the notice names it, and its check, which says
// what is wrong with a value it refuses.
#pragma once

#include <span>
#include <string>

#include "engine/parameter_list.h"

namespace audiere {

struct ParameterKey {
  const char* name;
  const char* form;  // e.g. "8000..192000 (Hz)"
  // Null for a value the key takes, else what is wrong with it ("is out of range").
  const char* (*problem)(const std::string& value);
};

std::span<const ParameterKey> parameterKeys();

// The keys of text (the AUDIERE_PARAMETERS form "key=value,key=value") that the library takes.
// The first piece it cannot take (an unknown key, a value it cannot honour or parse, a piece with
// no key or no value, a ';' where ',' separates) is described in complaint (else left empty),
// and every such piece is left out.
ParameterList checkedParameters(const char* text, std::string& complaint);

}  // namespace audiere

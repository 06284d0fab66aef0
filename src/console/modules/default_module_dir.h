// The module folder dlmhost searches when neither --dlm-path nor IDL_DLM_PATH names one.
#pragma once

#include <string>

namespace console {

// The build's module folder for the dlmhost of the build tree; for an installed dlmhost the
// installed module folder, found relative to the executable's own location.
std::string defaultModuleDir();

}  // namespace console

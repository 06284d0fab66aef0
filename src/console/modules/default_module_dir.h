// The folders dlmhost finds from its own location: the module folder it searches when neither
// --dlm-path nor IDL_DLM_PATH names one, and the folder of the reference pages --help names.
#pragma once

#include <string>

namespace console {

// The build's module folder for the dlmhost of the build tree; for an installed dlmhost the
// installed module folder, found relative to the executable's own location.
std::string defaultModuleDir();
// The reference pages: the source tree's docs/reference/ for the dlmhost of the build tree,
// else the installed share/doc/sonarel/reference/ beside the executable's bin/ folder.
std::string referencePagesDir();

}  // namespace console

// `dlmhost --write-dlm`: loads a module through the host and writes its .dlm from what its
// IDL_Load registered, so that the file and the library never disagree.
#pragma once

#include <string>

#include "dlm_file.h"

namespace console {

// `info` supplies DESCRIPTION, VERSION, SOURCE (and BUILD_DATE; today when empty). Returns the
// process exit status.
int writeDlmFromLibrary(const std::string& library, const std::string& moduleName,
                        const std::string& output, DlmFile info);

}  // namespace console

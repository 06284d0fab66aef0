// The existence test INIT and LOADFILE make before they use a file name.
#pragma once

#include <string>

namespace sonarel {

// True when the file opens for reading; it is closed again at once and nothing is read.
// The whole name is used, whatever its length.
bool fileOpens(const std::string& fileName);

}  // namespace sonarel

#pragma once

#include <string>

namespace sonarel {

// The value of the file's first tag whose key equals `key` exactly, or "Unknown". Opens a
// sample source of its own on every call; needs no output device.
std::string readTag(const char* fileName, const char* key);

}  // namespace sonarel

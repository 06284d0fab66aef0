// What the host checks and says about a module's shared library before and after dlopen: a file
// cut short (which dlopen would map and then fault on), and a library it needs that is missing.
#pragma once

#include <string>

namespace host::detail {

// Why the ELF file at path cannot be a complete shared library ("" when it can, or when it is
// no ELF file or cannot be read, which dlopen reports by itself).
std::string incompleteLibrary(const std::string& path);

// For a loader text naming a library that cannot be found ("libX.so.1: cannot open shared
// object file ..."): a line naming the module, the library and, from the table of
// scripts/library-packages, the Debian package that provides it. "" for other loader texts.
std::string missingLibraryAdvice(const std::string& loaderText, const std::string& module,
                                 const std::string& path);

}  // namespace host::detail

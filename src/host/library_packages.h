// The table of scripts/library-packages, compiled in by the build (library_packages.cpp.in).
#pragma once

#include <span>

namespace host::detail {

struct LibraryPackage {
  const char* soname;   // a DT_NEEDED name, e.g. "libopenal.so.1"
  const char* package;  // the Debian package that provides it; "sonarel" for the project's own
};

std::span<const LibraryPackage> libraryPackages();

}  // namespace host::detail

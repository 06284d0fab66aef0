#include "library_check.h"

#include <elf.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <string_view>

#include "library_packages.h"

namespace host::detail {
namespace {

// The end of the file that a header's table or a segment needs.
constexpr unsigned char kNativeClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

struct Need {
  unsigned long long end = 0;
  void cover(unsigned long long offset, unsigned long long size) {
    if (offset + size > end) end = offset + size;
  }
};

}  // namespace

std::string incompleteLibrary(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return "";
  const auto size = static_cast<unsigned long long>(in.tellg());
  ElfW(Ehdr) header{};
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header))
    return std::memcmp(&header, ELFMAG, SELFMAG) == 0 ? "the file is cut short inside its ELF header" : "";
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != kNativeClass) return "";
  Need need;
  need.cover(header.e_phoff, static_cast<unsigned long long>(header.e_phnum) * header.e_phentsize);
  need.cover(header.e_shoff, static_cast<unsigned long long>(header.e_shnum) * header.e_shentsize);
  if (need.end <= size && header.e_phentsize == sizeof(ElfW(Phdr))) {
    in.seekg(static_cast<std::streamoff>(header.e_phoff));
    for (int i = 0; i < header.e_phnum; ++i) {
      ElfW(Phdr) segment{};
      if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment)) break;
      if (segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC) need.cover(segment.p_offset, segment.p_filesz);
    }
  }
  if (need.end <= size) return "";
  return "the file is cut short: " + std::to_string(size) + " bytes, where its ELF headers describe " +
         std::to_string(need.end) + "; build or install it again";
}

std::string missingLibraryAdvice(const std::string& loaderText, const std::string& module, const std::string& path) {
  constexpr std::string_view kCannotOpen = ": cannot open shared object file";
  const auto at = loaderText.find(kCannotOpen);
  if (at == std::string::npos) return "";
  std::string library = loaderText.substr(0, at);
  if (const auto slash = library.rfind('/'); slash != std::string::npos) library.erase(0, slash + 1);
  // dlopen names the module itself when the module's own file is missing.
  if (path.size() >= library.size() && path.compare(path.size() - library.size(), library.size(), library) == 0)
    return "";
  std::string advice = "Module " + module + " (" + path + ") needs " + library + ", which is not installed";
  for (const LibraryPackage& entry : libraryPackages()) {
    if (library != entry.soname) continue;
    if (std::string_view(entry.package) == "sonarel")
      return advice + "; it is part of Sonarel itself: install the sonarel package again, or rebuild.";
    return advice + "; it comes with the Debian package " + entry.package + " (apt-get install " + entry.package + ").";
  }
  return advice + " or not on the loader's path.";
}

}  // namespace host::detail

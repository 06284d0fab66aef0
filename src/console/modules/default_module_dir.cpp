#include "default_module_dir.h"

#include <filesystem>
#include <system_error>

namespace console {
namespace {

// `inBuildTree` for the dlmhost of the build tree (or when its location cannot be read), else
// `fromBindir` taken from the folder of the running executable.
std::string besideExecutable(const char* inBuildTree, const char* fromBindir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return inBuildTree;
  const fs::path folder = executable.parent_path();
  if (fs::equivalent(folder, SONAREL_CONSOLE_BUILD_DIR, ec)) return inBuildTree;
  return (folder / fromBindir).lexically_normal().string();
}

}  // namespace

std::string defaultModuleDir() { return besideExecutable(SONAREL_MODULE_DIR, SONAREL_MODULE_DIR_FROM_BINDIR); }

std::string referencePagesDir() {
  return besideExecutable(SONAREL_SOURCE_REFERENCE_DIR, SONAREL_REFERENCE_DIR_FROM_BINDIR);
}

}  // namespace console

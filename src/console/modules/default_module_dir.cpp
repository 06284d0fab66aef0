/*
 * Derives the module folder from the target of /proc/self/exe, so the answer depends on neither
 * the working directory nor PATH. If that link cannot be read, the configured folder is used.
 */
#include "default_module_dir.h"

#include <filesystem>
#include <system_error>

namespace console {

std::string defaultModuleDir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return SONAREL_MODULE_DIR;
  const fs::path folder = executable.parent_path();
  // Compares the folders themselves, not their spelling. If the build folder does not exist, the
  // test is false and the path relative to the executable is used.
  if (fs::equivalent(folder, SONAREL_CONSOLE_BUILD_DIR, ec)) return SONAREL_MODULE_DIR;
  return (folder / SONAREL_MODULE_DIR_FROM_BINDIR).lexically_normal().string();
}

}  // namespace console

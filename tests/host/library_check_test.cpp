// The host's words on a module library it cannot load: a missing dependency named with its
// Debian package, and a file cut short refused before dlopen (which would fault on it).
#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "host_test_support.h"
#include "library_check.h"
#include "library_packages.h"

namespace hosttest {
namespace {

using host::detail::incompleteLibrary;
using host::detail::missingLibraryAdvice;

struct AdviceCase {
  const char* label;
  const char* loaderText;
  const char* advice;  // "" for none
};

std::ostream& operator<<(std::ostream& out, const AdviceCase& c) { return out << c.label; }

class MissingLibrary : public ::testing::TestWithParam<AdviceCase> {};

TEST_P(MissingLibrary, IsNamedWithWhatProvidesIt) {
  const AdviceCase& c = GetParam();
  EXPECT_EQ(missingLibraryAdvice(c.loaderText, "SONAREL", "/usr/lib/sonarel/sonarel.so"), c.advice);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MissingLibrary,
    ::testing::Values(
        AdviceCase{"debian_package", "libopenal.so.1: cannot open shared object file: No such file or directory",
                   "Module SONAREL (/usr/lib/sonarel/sonarel.so) needs libopenal.so.1, which is not installed; it "
                   "comes with the Debian package libopenal1 (apt-get install libopenal1)."},
        AdviceCase{"own_library", "libaudiere.so.1: cannot open shared object file: No such file or directory",
                   "Module SONAREL (/usr/lib/sonarel/sonarel.so) needs libaudiere.so.1, which is not installed; it is "
                   "part of Sonarel itself: install the sonarel package again, or rebuild."},
        AdviceCase{"unknown_library", "libzz.so.9: cannot open shared object file: No such file or directory",
                   "Module SONAREL (/usr/lib/sonarel/sonarel.so) needs libzz.so.9, which is not installed or not on "
                   "the loader's path."},
        AdviceCase{"the_module_itself", "/usr/lib/sonarel/sonarel.so: cannot open shared object file: No such file or directory", ""},
        AdviceCase{"other_errors", "/usr/lib/sonarel/sonarel.so: undefined symbol: IDL_Foo", ""}),
    [](const auto& info) { return std::string(info.param.label); });

// Every library the built binaries need is in the table, so the advice never lacks a package.
TEST(LibraryPackages, CoverWhatTheBuiltBinariesNeed) {
  const std::string command = "for f in '" SONAREL_MODULE_DIR "'/*.so; do readelf -d \"$f\"; done";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512];
  int needed = 0;
  while (std::fgets(line, sizeof line, pipe)) {
    const std::string text(line);
    const auto open = text.find("(NEEDED)");
    if (open == std::string::npos) continue;
    const std::string name = text.substr(text.find('[') + 1, text.find(']') - text.find('[') - 1);
    ++needed;
    bool known = false;
    for (const auto& entry : host::detail::libraryPackages()) known = known || name == entry.soname;
    EXPECT_TRUE(known) << name << " is missing from scripts/library-packages";
  }
  pclose(pipe);
  EXPECT_GT(needed, 3);
}

std::string cutCopy(std::uintmax_t size) {
  const std::string path =
      ::testing::TempDir() + "/host_cut_" + std::to_string(getpid()) + "_" + std::to_string(size) + ".so";
  std::filesystem::copy_file(modulePath("hosttest"), path, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::resize_file(path, size);
  return path;
}

TEST(IncompleteLibrary, ACompleteLibraryOrAFileThatIsNoElfPasses) {
  EXPECT_EQ(incompleteLibrary(modulePath("hosttest")), "");
  const std::string text = ::testing::TempDir() + "/host_text." + std::to_string(getpid()) + ".so";
  std::ofstream(text) << "not an ELF file\n";
  EXPECT_EQ(incompleteLibrary(text), "");
  EXPECT_EQ(incompleteLibrary("/nonexistent/x.so"), "");
}

TEST(IncompleteLibrary, AFileCutShortIsRefusedWithoutLoading) {
  const auto full = std::filesystem::file_size(modulePath("hosttest"));
  for (std::uintmax_t size : {std::uintmax_t{20}, std::uintmax_t{1000}, full / 2, full - 1}) {
    EXPECT_NE(incompleteLibrary(cutCopy(size)).find("cut short"), std::string::npos) << size << " of " << full;
  }
}

}  // namespace
}  // namespace hosttest

// The .dlm file that describes a module beside its shared library: MODULE (first, required),
// DESCRIPTION, VERSION, SOURCE, BUILD_DATE, STRUCTURE and FUNCTION/PROCEDURE lines.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace console {

// The largest argument count a .dlm can name; written as IDL_MAXPARAMS.
constexpr int kMaxParams = 65535;

struct DlmRoutine {
  std::string name;  // upper case
  bool function = false;
  int minArgs = 0;
  int maxArgs = 0;
  bool keywords = false;
};

struct DlmFile {
  std::string module;  // upper case
  std::string description, version, source, buildDate;
  std::vector<std::string> structures;
  std::vector<DlmRoutine> routines;
};

struct DlmError {
  int line;
  std::string message;
};

// Reads a .dlm; throws DlmError.
DlmFile readDlm(std::istream& in);
void writeDlm(std::ostream& out, const DlmFile& dlm);

}  // namespace console

// The modules the console knows from their .dlm files: the search path, discovery, loading on
// first use (a routine call, OBJ_NEW of a class, DLM_LOAD), and HELP, /DLM.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "dlm_file.h"

namespace console {

// The directories to search: `option` (--dlm-path) when given, else $IDL_DLM_PATH, else the
// default module folder. Both are colon-separated; <IDL_DEFAULT> stands for the default folder.
std::vector<std::string> dlmSearchPath(const std::string* option, const char* environment,
                                       const std::string& defaultDir);

class ModuleRegistry {
 public:
  explicit ModuleRegistry(std::ostream& out) : out_(out) {}

  // Reads every *.dlm in the directories (the first module of a name wins).
  void discover(const std::vector<std::string>& dirs);
  // Loads the module whose .dlm lists the routine, if it is not loaded yet. Throws Error when
  // loading fails.
  void ensureRoutine(const std::string& name, bool function);
  // Likewise for the module that defines the class (a STRUCTURE line or CLASS:: routines).
  void ensureClass(const std::string& className);
  // DLM_LOAD: throws Error for an unknown module.
  void load(const std::string& name);
  // Reads the .dlm files of `dir` (the default module folder) when discover did not search it,
  // to name the module a class comes from when the search path misses it.
  void noteUnsearched(const std::string& dir);
  // "sonarel.dlm in DIR" when a module of an unsearched folder defines the class, else "".
  std::string classOffPath(const std::string& className) const;
  // Modules that failed to load are marked so.
  void help(std::ostream& out) const;
  // !DLM_PATH: the directories searched, colon-separated.
  std::string searchPath() const;

 private:
  struct Module {
    DlmFile dlm;
    std::string dlmPath;
    std::string library;
    bool loaded = false;
    bool failed = false;  // a load was tried and failed
  };
  void loadModule(Module& m);
  void compareWithDlm(const Module& m);

  std::ostream& out_;
  std::vector<Module> modules_;
  std::vector<std::string> searched_;  // the folders discover read
  std::vector<Module> unsearched_;     // modules of the default folder when it is not searched
};

}  // namespace console

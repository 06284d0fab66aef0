#include "module_registry.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/session.h"
#include "error.h"
#include "host/line_writer.h"

namespace console {

namespace {

// Empty entries are skipped, so "a::b" gives two folders, and <IDL_DEFAULT> can stand anywhere in
// the list to place the default folder among others.
std::vector<std::string> splitPath(const std::string& list, const std::string& defaultDir) {
  std::vector<std::string> dirs;
  std::stringstream in(list);
  for (std::string dir; std::getline(in, dir, ':');) {
    if (dir.empty()) continue;
    dirs.push_back(dir == "<IDL_DEFAULT>" ? defaultDir : dir);
  }
  return dirs;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string describe(const DlmRoutine& r) {
  return std::string(r.function ? "FUNCTION " : "PROCEDURE ") + r.name;
}

// The module defines the class: a STRUCTURE line or CLASS:: routines.
bool definesClass(const DlmFile& dlm, const std::string& className) {
  const std::string prefix = className + "::";
  bool defines = std::find(dlm.structures.begin(), dlm.structures.end(), className) != dlm.structures.end();
  for (const DlmRoutine& r : dlm.routines) defines = defines || r.name.rfind(prefix, 0) == 0;
  return defines;
}

}  // namespace

// The sources replace each other and are not merged: the option wins over the environment, and an
// empty environment variable counts as unset.
std::vector<std::string> dlmSearchPath(const std::string* option, const char* environment,
                                       const std::string& defaultDir) {
  if (option) return splitPath(*option, defaultDir);
  if (environment && *environment) return splitPath(environment, defaultDir);
  return {defaultDir};
}

std::string ModuleRegistry::searchPath() const {
  std::string path;
  for (const std::string& dir : searched_) path += (path.empty() ? "" : ":") + dir;
  return path;
}

void ModuleRegistry::discover(const std::vector<std::string>& dirs) {
  namespace fs = std::filesystem;
  searched_.insert(searched_.end(), dirs.begin(), dirs.end());
  for (const std::string& dir : dirs) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".dlm") files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::ifstream in(file);
      try {
        Module m{readDlm(in), file.string(), fs::path(file).replace_extension(".so").string()};
        const bool known = std::any_of(modules_.begin(), modules_.end(),
                                       [&](const Module& k) { return k.dlm.module == m.dlm.module; });
        if (!known) modules_.push_back(std::move(m));
      } catch (const DlmError& e) {
        host::LineOut(out_) << "% Error in DLM file " << file.string() << ", line " << e.line << ": " << e.message
             << ".\n";
      }
    }
  }
}

// The comparison is exact and the .dlm names are upper case, so name must be upper case too. If no
// unloaded module lists the routine, nothing happens and no error is raised.
void ModuleRegistry::ensureRoutine(const std::string& name, bool function) {
  for (Module& m : modules_) {
    if (m.loaded) continue;
    for (const DlmRoutine& r : m.dlm.routines)
      if (r.function == function && r.name == name) return loadModule(m);
  }
}

void ModuleRegistry::ensureClass(const std::string& className) {
  for (Module& m : modules_)
    if (!m.loaded && definesClass(m.dlm, className)) return loadModule(m);
}

void ModuleRegistry::noteUnsearched(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const std::string& s : searched_)
    if (fs::equivalent(s, dir, ec)) return;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".dlm") continue;
    std::ifstream in(it->path());
    try {
      unsearched_.push_back(Module{readDlm(in), it->path().string(), ""});
    } catch (const DlmError&) {
      // A broken file there is reported when that folder is searched.
    }
  }
}

std::string ModuleRegistry::classOffPath(const std::string& className) const {
  for (const Module& m : unsearched_) {
    if (!definesClass(m.dlm, className)) continue;
    const std::filesystem::path file(m.dlmPath);
    return file.filename().string() + " in " + file.parent_path().string();
  }
  return "";
}

void ModuleRegistry::load(const std::string& name) {
  const std::string wanted = upper(name);
  for (Module& m : modules_) {
    if (m.dlm.module != wanted) continue;
    // Asking again for a loaded module does nothing.
    if (!m.loaded) loadModule(m);
    return;
  }
  throw Error("DLM_LOAD: DLM not found: " + wanted + ".");
}

void ModuleRegistry::loadModule(Module& m) {
  if (!host::loadModule(m.library, m.dlm.module)) {
    m.failed = true;
    throw Error("", true);
  }
  m.loaded = true;
  host::LineOut(out_) << "% Loaded DLM: " << m.dlm.module << ".\n";
  compareWithDlm(m);
}

// Reports where what IDL_Load registered differs from what the .dlm promises.
void ModuleRegistry::compareWithDlm(const Module& m) {
  std::vector<host::RoutineInfo> registered;
  for (const host::RoutineInfo& r : host::routines())
    if (upper(r.module) == m.dlm.module) registered.push_back(r);
  const std::string file = std::filesystem::path(m.dlmPath).filename().string();
  const std::string prefix = "% DLM " + m.dlm.module + ": ";
  for (const DlmRoutine& d : m.dlm.routines) {
    const auto it = std::find_if(registered.begin(), registered.end(), [&](const host::RoutineInfo& r) {
      return r.name == d.name && r.function == d.function;
    });
    if (it == registered.end()) {
      host::LineOut(out_) << prefix << describe(d) << " is listed in " << file << " but was not registered.\n";
      continue;
    }
    const bool keywords = (it->flags & IDL_SYSFUN_DEF_F_KEYWORDS) != 0;
    if (it->min_args != d.minArgs || std::min(it->max_args, kMaxParams) != d.maxArgs || keywords != d.keywords)
      host::LineOut(out_) << prefix << describe(d) << " was registered with " << it->min_args << " to " << it->max_args
           << " arguments" << (keywords ? " and keywords" : "") << ", but " << file << " says "
           << d.minArgs << " to " << d.maxArgs << (d.keywords ? " and keywords" : "") << ".\n";
  }
  for (const host::RoutineInfo& r : registered) {
    const bool listed = std::any_of(m.dlm.routines.begin(), m.dlm.routines.end(), [&](const DlmRoutine& d) {
      return d.name == r.name && d.function == r.function;
    });
    if (!listed)
      host::LineOut(out_) << prefix << (r.function ? "FUNCTION " : "PROCEDURE ") << r.name
           << " was registered but is not listed in " << file << ".\n";
  }
  for (const std::string& s : m.dlm.structures)
    if (!host::structureDefined(s))
      host::LineOut(out_) << prefix << "STRUCTURE " << s << " is listed in " << file << " but was not defined.\n";
}

void ModuleRegistry::help(std::ostream& out) const {
  for (const Module& m : modules_) {
    const bool loaded = m.loaded || host::moduleLoaded(m.dlm.module);
    const char* state = loaded ? " (loaded)" : m.failed ? " (not loaded: loading failed)" : " (not loaded)";
    host::LineOut(out) << "** " << m.dlm.module << " - " << m.dlm.description << state << '\n';
    host::LineOut(out) << "    Version: " << m.dlm.version << ", Build Date: " << m.dlm.buildDate
        << ", Source: " << m.dlm.source << '\n';
    host::LineOut(out) << "    Path: " << m.library << '\n';
  }
}

}  // namespace console

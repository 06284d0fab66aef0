#include "modules.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "call_frames.h"
#include "host/session.h"
#include "host_unwind.h"
#include "library_check.h"
#include "messages.h"
#include "names.h"
#include "routines.h"

namespace host::detail {
namespace {

struct Module {
  std::string name;  // upper case
  std::string path;  // as resolved by realpath when it could be
  void* handle;
};

struct Modules {
  std::vector<Module> loaded;  // in load order
  std::string loading;         // the module whose IDL_Load runs
};

Modules& modules() {
  static auto* m = new Modules;
  return *m;
}

// A path that realpath cannot resolve is used as given. The result of realpath is malloc'ed, hence
// the free().
std::string resolvedPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string out(real);
  free(real);
  return out;
}

// IDL's two lines, then what to do about it when the host can tell.
void loadError(const std::string& detail, const std::string& advice = "") {
  report(IDL_MSG_RET, HostMessage::LoadFailed);
  report(IDL_MSG_RET, HostMessage::LoaderDetail, {detail});
  if (!advice.empty()) report(IDL_MSG_RET, HostMessage::LoaderDetail, {advice});
}

std::string loaderText() {
  const char* text = dlerror();
  return text ? text : "unknown loader error";
}

// Calls IDL_Load as the module's own frame; false when it refused or ended with an error.
bool runLoad(int (*load)(), const std::string& name) {
  modules().loading = name;
  bool ok = false;
  try {
    FrameScope frame("", name, nullptr);
    try {
      // An error raised inside IDL_Load leaves the module's frames by a longjmp, as in IDL.
      if (!callIntoModule([&] { ok = load() != 0; })) ok = false;
    } catch (const HostUnwind&) {
      throw;
    } catch (const std::exception& e) {
      report(IDL_MSG_RET, HostMessage::ExceptionEscaped, {e.what()});
    } catch (...) {
      report(IDL_MSG_RET, HostMessage::ExceptionEscaped, {"not a standard exception"});
    }
  } catch (const HostUnwind&) {
    ok = false;
  }
  modules().loading.clear();
  return ok;
}

void forget(const std::string& name) {
  removeModuleRoutines(name);
  removeExitHandlers(name);
}

}  // namespace

// A module being loaded takes precedence over the one named in the current frame.
std::string currentModule() {
  if (!modules().loading.empty()) return modules().loading;
  return currentFrame().module;
}

}  // namespace host::detail

namespace host {

using namespace detail;

bool loadModule(const std::string& path, const std::string& moduleName) {
  const std::string name = upper(moduleName);
  const std::string real = resolvedPath(path);
  for (const Module& m : modules().loaded) {
    if (m.path == real) return true;
    if (m.name == name) {
      loadError("Module " + name + " is already loaded from " + m.path + ".");
      return false;
    }
  }
  // A file cut short would be mapped and then fault (SIGBUS) when the loader reads past its end.
  if (const std::string problem = incompleteLibrary(path); !problem.empty()) {
    loadError(path + ": " + problem + ".");
    return false;
  }
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const std::string text = loaderText();
    loadError(text, missingLibraryAdvice(text, name, real));
    return false;
  }
  void* symbol = dlsym(handle, "IDL_Load");
  if (!symbol) {
    loadError(loaderText());
    dlclose(handle);
    return false;
  }
  int (*load)() = nullptr;
  static_assert(sizeof load == sizeof symbol);
  std::memcpy(&load, &symbol, sizeof load);
  if (!runLoad(load, name)) {
    forget(name);
    loadError("IDL_Load of " + real + " failed.");
    dlclose(handle);
    return false;
  }
  modules().loaded.push_back(Module{name, real, handle});
  return true;
}

bool moduleLoaded(const std::string& moduleName) {
  const std::string name = upper(moduleName);
  for (const Module& m : modules().loaded)
    if (m.name == name) return true;
  return false;
}

void unloadModules() {
  auto& loaded = modules().loaded;
  while (!loaded.empty()) {
    // Modules go in reverse load order, each leaving the list before its library is closed.
    Module m = loaded.back();
    loaded.pop_back();
    forget(m.name);
    dlclose(m.handle);
  }
}

}  // namespace host

// Exit: the handlers modules registered run in registration order, then the modules unload.
#include <vector>

#include "host/session.h"
#include "host_unwind.h"
#include "messages.h"
#include "modules.h"
#include "operation_entry.h"

namespace host::detail {
namespace {

struct ExitHandler {
  void (*handler)();
  std::string module;
};

std::vector<ExitHandler>& handlers() {
  static auto* h = new std::vector<ExitHandler>;
  return *h;
}

}  // namespace

void removeExitHandlers(const std::string& module) {
  std::erase_if(handlers(), [&](const ExitHandler& h) { return h.module == module; });
}

void clearExitHandlers() { handlers().clear(); }

}  // namespace host::detail

namespace host {

void exitHost() {
  using namespace detail;
  // Taken first, so that a handler registering another cannot run forever.
  const std::vector<ExitHandler> run = std::move(handlers());
  handlers().clear();
  for (const ExitHandler& h : run) {
    try {
      guarded("", [&] {
        // An error raised inside the handler leaves its frames by a longjmp, as in IDL.
        if (!callIntoModule([&] { h.handler(); })) unwind(takeUnwoundText());
      });
    } catch (const CallFailed&) {
      // printed already; the other handlers still run
    } catch (const std::exception& e) {
      report(IDL_MSG_RET, HostMessage::ExceptionEscaped, {e.what()});
    } catch (...) {
      report(IDL_MSG_RET, HostMessage::ExceptionEscaped, {"not a standard exception"});
    }
  }
  unloadModules();
}

}  // namespace host

extern "C" {

using namespace host::detail;

void IDL_ExitRegister(void (*handler)()) {
  return fromModule([&]() {
    if (refused(host::Operation::ExitRegister,
                [&] { return std::vector<std::string>{handler ? "non-null" : "null"}; }))
      return;
    if (!handler) return misuse(IDL_MSG_RET, "IDL_ExitRegister", "the handler is null");
    handlers().push_back(ExitHandler{handler, currentModule()});
  });
}

}  // extern "C"

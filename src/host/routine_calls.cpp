// Calls from a module back into a routine by name: FindRoutine hands out a handle, CallRoutine
// runs the routine with the block's arguments and leaves its result in the block.
#include <map>
#include <memory>

#include "dispatcher.h"
#include "host_unwind.h"
#include "messages.h"
#include "names.h"
#include "operation_entry.h"
#include "variables.h"

// Routines are found again by name at each call, so a handle never outlives its routine.
struct DlmhostRoutine {
  std::string name;
  bool function;
};

namespace host::detail {
namespace {

constexpr std::size_t kMaxName = 128;

struct Handles {
  std::map<std::pair<std::string, bool>, std::unique_ptr<DlmhostRoutine>> byName;
  // The last name FindRoutine could not find, for CallRoutine's report of a null handle.
  std::string unresolved;
  bool unresolvedFunction = true;
};

Handles& handles() {
  static auto* h = new Handles;
  return *h;
}

const DlmhostRoutine* liveHandle(const DlmhostRoutine* handle) {
  for (const auto& [key, h] : handles().byName)
    if (h.get() == handle) return handle;
  return nullptr;
}

[[noreturn]] void undefined(const std::string& name, bool function) {
  report(IDL_MSG_LONGJMP, function ? HostMessage::UndefinedFunction : HostMessage::UndefinedProcedure,
         {name});
  unwind(name);
}

}  // namespace

// Destroys the handles: pointers that modules still hold must not be used afterwards. Forgetting
// the unresolved name makes a null handle a plain misuse again.
void clearRoutineHandles() {
  handles().byName.clear();
  handles().unresolved.clear();
}

}  // namespace host::detail

using namespace host::detail;

extern "C" {

DlmhostRoutine* dlmhost_RoutineFind(const char* name, int procedures, int functions, int argc, int reserved) {
  return fromModule([&]() -> DlmhostRoutine* {
    if (refused(host::Operation::RoutineFind, [&] {
          return std::vector<std::string>{argText(name), argText(procedures), argText(functions),
                                          argText(argc), argText(reserved)};
        }))
      return refusalValue<DlmhostRoutine*>(host::Operation::RoutineFind);
    const std::size_t len = boundedLength(name, kMaxName);
    if (len == 0 || len == std::string::npos) {
      misuse(IDL_MSG_RET, "dlmhost_RoutineFind", "the routine name is null, empty or unterminated");
      return nullptr;
    }
    const std::string key = upper(std::string_view(name, len));
    for (const bool function : {true, false}) {
      if (!(function ? functions : procedures)) continue;
      Routine r;
      if (!resolveRoutine(key, function, r)) continue;
      auto& slot = handles().byName[{key, function}];
      if (!slot) slot = std::make_unique<DlmhostRoutine>(DlmhostRoutine{key, function});
      return slot.get();
    }
    handles().unresolved = key;
    handles().unresolvedFunction = functions != 0;
    return nullptr;
  });
}

int dlmhost_RoutineCall(DLMHOST_CALL_BLOCK* block) {
  return fromModule([&]() -> int {
    if (refused(host::Operation::RoutineCall, [&] {
          std::vector<std::string> args;
          if (!block) return std::vector<std::string>{"null"};
          const DlmhostRoutine* h = liveHandle(block->routine);
          args.push_back(h ? h->name : argPointer(block->routine));
          args.push_back(argText(block->argc));
          for (int i = 0; block->argv && i < block->argc; ++i) args.push_back(argVariable(block->argv[i]));
          return args;
        }))
      return refusalValue<int>(host::Operation::RoutineCall);
    if (!block) {
      misuse(IDL_MSG_LONGJMP, "dlmhost_RoutineCall", "the call block is null");
      return 0;
    }
    if (!block->routine) {
      if (handles().unresolved.empty()) {
        misuse(IDL_MSG_LONGJMP, "dlmhost_RoutineCall", "the routine handle is null");
        return 0;
      }
      undefined(handles().unresolved, handles().unresolvedFunction);
    }
    const DlmhostRoutine* h = liveHandle(block->routine);
    if (!h) {
      misuse(IDL_MSG_LONGJMP, "dlmhost_RoutineCall", "the routine handle does not come from dlmhost_RoutineFind");
      return 0;
    }
    if (block->kind != 1 || (block->argc > 0 && !block->argv)) {
      misuse(IDL_MSG_LONGJMP, "dlmhost_RoutineCall", "the call block is malformed");
      return 0;
    }
    for (int i = 0; i < block->argc; ++i)
      if (!knownVariable(block->argv[i])) {
        misuse(IDL_MSG_LONGJMP, "dlmhost_RoutineCall", "argument " + std::to_string(i) + " is not a variable of this host");
        return 0;
      }
    Routine r;
    if (!resolveRoutine(h->name, h->function, r)) undefined(h->name, h->function);
    try {
      IDL_VARIABLE* result = invoke(r, std::span<IDL_VARIABLE* const>(block->argv, block->argc), {});
      if (h->function) block->result = result;
    } catch (const host::CallFailed& failed) {
      // Printed already; the calling routine ends too.
      unwind(failed.what());
    }
    return 1;
  });
}

}  // extern "C"

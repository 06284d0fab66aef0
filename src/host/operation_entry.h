// How each host operation enters: the hook sees the call, and a refused call gives back what the
// operation table says. Internal to the host library.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "host/operations.h"
#include "host_unwind.h"
#include "idl_c_api.h"

namespace host::detail {

bool callHook(Operation id, const std::vector<std::string>& arguments);
// Reports "Operation refused: NAME." with action 2; does not return.
[[noreturn]] void raiseRefused(Operation id);

// True when the call must refuse. `describe` builds the salient arguments only while a hook is set.
template <class Describe>
bool refused(Operation id, Describe&& describe) {
  if (!operationHookSet()) return false;
  if (!callHook(id, describe())) return false;
  if (operationInfo(id).refusal == Refusal::Error) raiseRefused(id);
  return true;
}

template <class R>
R refusalValue(Operation id) {
  if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else {
    return operationInfo(id).refusal == Refusal::MinusOne ? R(-1) : R(0);
  }
}

// Salient-argument texts for the recorder.
std::string argText(const char* text);  // quoted, or null
std::string argText(long long number);
std::string argVariable(const IDL_VARIABLE* v);  // <INT      (       1)>, or null
std::string argPointer(const void* p);            // null or non-null

}  // namespace host::detail

// The host operations a module calls, listed once: each operation's name and what it gives back
// when it refuses. Every operation enters through one hook point, so the call recorder and the
// fault plan (src/host/testing) see and steer all of them alike.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class Operation {
  DefineMessageBlock,
  MessageFromBlock,
  Message,
  RegisterRoutines,
  RegisterExitHandler,
  DefineStructure,
  ObjectInstance,
  ErrorNotObjectRef,
  ErrorNotString,
  ErrorNotScalar,
  ProcessKeywords,
  FreeKeywords,
  CopyVariable,
  TempInteger,
  TempVariable,
  StoreString,
  FindStructTag,
  ToDouble,
  HostAlloc,
  HostFree,
  FindRoutine,
  CallRoutine,
  DeleteTemp,
  InterruptPending,
};

// What a refused call does.
enum class Refusal {
  Null,      // returns a null pointer
  Zero,      // returns 0
  MinusOne,  // returns -1
  Nothing,   // does nothing and returns
  Error,     // reports "Operation refused: NAME." and ends the calling routine (action 2)
};

struct OperationInfo {
  Operation id;
  std::string_view name;
  Refusal refusal;
};

// Every host operation, in declaration order.
std::span<const OperationInfo> operationTable();
const OperationInfo& operationInfo(Operation id);
// Null for a name that is no host operation.
const OperationInfo* findOperation(std::string_view name);

// Sees every host operation call with its salient arguments (before the operation acts);
// returns true to make that call refuse.
using OperationHook =
    std::function<bool(const OperationInfo& operation, const std::vector<std::string>& arguments)>;
// An empty hook removes it.
void setOperationHook(OperationHook hook);
bool operationHookSet();

}  // namespace host

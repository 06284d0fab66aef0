// The interpreter functions a module calls (IDL's C interface, and dlmhost's two routine-call
// operations), listed once: each one's exported name and what it gives back when it refuses. Every operation enters through one hook point, so the call recorder and the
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
  MessageDefineBlock,
  MessageFromBlock,
  Message,
  SysRtnAdd,
  ExitRegister,
  MakeStruct,
  HeapVarHashFind,
  MessageVE_REQOBJREF,
  MessageVE_REQSTR,
  MessageVE_NOTSCALAR,
  KWProcessByOffset,
  KWFree,
  VarCopy,
  GettmpInt,
  GettmpLong,
  Gettmp,
  StrToSTRING,
  StrStore,
  VarGetString,
  StructTagInfoByName,
  DoubleScalar,
  MemAlloc,
  MemFree,
  VarGetData,
  MakeTempArray,
  MakeTempStructVector,
  RoutineFind,
  RoutineCall,
  Deltmp,
  BailOut,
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

#include "host/operations.h"

#include <array>

namespace host {
namespace {

constexpr std::array kOperations{
    OperationInfo{Operation::MessageDefineBlock, "IDL_MessageDefineBlock", Refusal::Null},
    OperationInfo{Operation::MessageFromBlock, "IDL_MessageFromBlock", Refusal::Nothing},
    OperationInfo{Operation::Message, "IDL_Message", Refusal::Nothing},
    OperationInfo{Operation::SysRtnAdd, "IDL_SysRtnAdd", Refusal::Zero},
    OperationInfo{Operation::ExitRegister, "IDL_ExitRegister", Refusal::Nothing},
    OperationInfo{Operation::MakeStruct, "IDL_MakeStruct", Refusal::Null},
    OperationInfo{Operation::HeapVarHashFind, "IDL_HeapVarHashFind", Refusal::Null},
    OperationInfo{Operation::MessageVE_REQOBJREF, "IDL_MessageVE_REQOBJREF", Refusal::Nothing},
    OperationInfo{Operation::MessageVE_REQSTR, "IDL_MessageVE_REQSTR", Refusal::Nothing},
    OperationInfo{Operation::MessageVE_NOTSCALAR, "IDL_MessageVE_NOTSCALAR", Refusal::Nothing},
    OperationInfo{Operation::KWProcessByOffset, "IDL_KWProcessByOffset", Refusal::Error},
    OperationInfo{Operation::KWFree, "IDL_KWFree", Refusal::Nothing},
    OperationInfo{Operation::VarCopy, "IDL_VarCopy", Refusal::Nothing},
    OperationInfo{Operation::GettmpInt, "IDL_GettmpInt", Refusal::Error},
    OperationInfo{Operation::GettmpLong, "IDL_GettmpLong", Refusal::Error},
    OperationInfo{Operation::Gettmp, "IDL_Gettmp", Refusal::Error},
    OperationInfo{Operation::StrToSTRING, "IDL_StrToSTRING", Refusal::Error},
    OperationInfo{Operation::StrStore, "IDL_StrStore", Refusal::Nothing},
    OperationInfo{Operation::VarGetString, "IDL_VarGetString", Refusal::Error},
    OperationInfo{Operation::StructTagInfoByName, "IDL_StructTagInfoByName", Refusal::MinusOne},
    OperationInfo{Operation::DoubleScalar, "IDL_DoubleScalar", Refusal::Error},
    OperationInfo{Operation::MemAlloc, "IDL_MemAlloc", Refusal::Null},
    OperationInfo{Operation::MemFree, "IDL_MemFree", Refusal::Nothing},
    OperationInfo{Operation::VarGetData, "IDL_VarGetData", Refusal::Error},
    OperationInfo{Operation::MakeTempArray, "IDL_MakeTempArray", Refusal::Error},
    OperationInfo{Operation::MakeTempStructVector, "IDL_MakeTempStructVector", Refusal::Error},
    OperationInfo{Operation::RoutineFind, "dlmhost_RoutineFind", Refusal::Null},
    OperationInfo{Operation::RoutineCall, "dlmhost_RoutineCall", Refusal::Zero},
    OperationInfo{Operation::Deltmp, "IDL_Deltmp", Refusal::Nothing},
    OperationInfo{Operation::BailOut, "IDL_BailOut", Refusal::Zero},
};

// The table is indexed by the enumeration.
constexpr bool tableInOrder() {
  // Evaluated at compile time, so a row inserted in the wrong place stops the build instead of
  // giving an operation its neighbour's name and refusal.
  for (std::size_t i = 0; i < kOperations.size(); ++i)
    if (static_cast<std::size_t>(kOperations[i].id) != i) return false;
  return true;
}
static_assert(tableInOrder());

// Allocated once and not deleted, so the hook can still be reached while other static objects are
// being destroyed.
OperationHook& hook() {
  static OperationHook* h = new OperationHook;
  return *h;
}

}  // namespace

std::span<const OperationInfo> operationTable() { return kOperations; }

const OperationInfo& operationInfo(Operation id) {
  // There is no range check: the id must be one of the enumerators in the table.
  return kOperations[static_cast<std::size_t>(id)];
}

// The match is exact and case-sensitive; null means that no operation has the name.
const OperationInfo* findOperation(std::string_view name) {
  for (const auto& op : kOperations)
    if (op.name == name) return &op;
  return nullptr;
}

// Passing an empty hook switches observation off, and operationHookSet then gives false.
void setOperationHook(OperationHook h) { hook() = std::move(h); }
bool operationHookSet() { return static_cast<bool>(hook()); }

namespace detail {
bool callHook(Operation id, const std::vector<std::string>& arguments) {
  // A copy, so that a hook may replace itself while it runs.
  OperationHook h = hook();
  // With no hook set the answer is false, so the call goes ahead.
  return h && h(operationInfo(id), arguments);
}
}  // namespace detail

}  // namespace host

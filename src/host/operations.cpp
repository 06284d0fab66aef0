/*
 * Holds the table of host operations and the one process-wide hook that may watch or refuse them.
 * An operation's entry code passes its id and argument texts to callHook, which looks up the table
 * row and hands both to the hook; a true answer means refuse. The row's refusal kind then decides
 * what the refused call gives back.
 */
#include "host/operations.h"

#include <array>

namespace host {
namespace {

// Rows must stand in the order of the enumeration, because operationInfo uses the id as an index.
// The last column is what a refused call yields; Error means that it raises an error instead of
// returning.
constexpr std::array kOperations{
    OperationInfo{Operation::DefineMessageBlock, "DefineMessageBlock", Refusal::Null},
    OperationInfo{Operation::MessageFromBlock, "MessageFromBlock", Refusal::Nothing},
    OperationInfo{Operation::Message, "Message", Refusal::Nothing},
    OperationInfo{Operation::RegisterRoutines, "RegisterRoutines", Refusal::Zero},
    OperationInfo{Operation::RegisterExitHandler, "RegisterExitHandler", Refusal::Nothing},
    OperationInfo{Operation::DefineStructure, "DefineStructure", Refusal::Null},
    OperationInfo{Operation::ObjectInstance, "ObjectInstance", Refusal::Error},
    OperationInfo{Operation::ErrorNotObjectRef, "ErrorNotObjectRef", Refusal::Nothing},
    OperationInfo{Operation::ErrorNotString, "ErrorNotString", Refusal::Nothing},
    OperationInfo{Operation::ErrorNotScalar, "ErrorNotScalar", Refusal::Nothing},
    OperationInfo{Operation::ProcessKeywords, "ProcessKeywords", Refusal::Error},
    OperationInfo{Operation::FreeKeywords, "FreeKeywords", Refusal::Nothing},
    OperationInfo{Operation::CopyVariable, "CopyVariable", Refusal::Nothing},
    OperationInfo{Operation::TempInteger, "TempInteger", Refusal::Error},
    OperationInfo{Operation::TempVariable, "TempVariable", Refusal::Error},
    OperationInfo{Operation::StoreString, "StoreString", Refusal::Nothing},
    OperationInfo{Operation::FindStructTag, "FindStructTag", Refusal::MinusOne},
    OperationInfo{Operation::ToDouble, "ToDouble", Refusal::Error},
    OperationInfo{Operation::HostAlloc, "HostAlloc", Refusal::Null},
    OperationInfo{Operation::HostFree, "HostFree", Refusal::Nothing},
    OperationInfo{Operation::FindRoutine, "FindRoutine", Refusal::Null},
    OperationInfo{Operation::CallRoutine, "CallRoutine", Refusal::Zero},
    OperationInfo{Operation::DeleteTemp, "DeleteTemp", Refusal::Nothing},
    OperationInfo{Operation::InterruptPending, "InterruptPending", Refusal::Zero},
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

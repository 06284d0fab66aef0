// The host's standard argument errors, named after the variable the routine was given.
#include "messages.h"
#include "operation_entry.h"
#include "value_format.h"

namespace {

using namespace host::detail;

// The operation hook is asked before anything is reported, with the variable and the action as its
// arguments. When refused returns true, no message appears. Otherwise `action` passes unchanged to
// report, so the caller decides whether the error also ends the routine.
void argumentError(host::Operation op, HostMessage id, idl::Variable* v, int action) {
  if (refused(op, [&] { return std::vector<std::string>{argVariable(v), argText(action)}; }))
    return;
  report(action, id, {variableText(v)});
}

}  // namespace

namespace idl {

void ErrorNotObjectRef(Variable* v, int action) {
  argumentError(host::Operation::ErrorNotObjectRef, HostMessage::ObjectRefRequired, v, action);
}

void ErrorNotString(Variable* v, int action) {
  argumentError(host::Operation::ErrorNotString, HostMessage::StringRequired, v, action);
}

void ErrorNotScalar(Variable* v, int action) {
  argumentError(host::Operation::ErrorNotScalar, HostMessage::ScalarRequired, v, action);
}

}  // namespace idl

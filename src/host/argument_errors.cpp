// The host's standard argument errors, named after the variable the routine was given.
#include "messages.h"
#include "operation_entry.h"
#include "value_format.h"

namespace {

using namespace host::detail;

// Common body of the three entries below, which differ just in the operation they name and the
// message they pick. When refused() answers true it returns before report(), so this message is
// not raised; otherwise `action` is handed on unchanged, with the variable's text as the message's
// one argument.
void argumentError(host::Operation op, HostMessage id, IDL_VARIABLE* v, int action) {
  if (refused(op, [&] { return std::vector<std::string>{argVariable(v), argText(action)}; }))
    return;
  report(action, id, {variableText(v)});
}

}  // namespace

extern "C" {

void IDL_MessageVE_REQOBJREF(IDL_VPTR v, int action) {
  fromModule([&] { argumentError(host::Operation::MessageVE_REQOBJREF, HostMessage::ObjectRefRequired, v, action); });
}

void IDL_MessageVE_REQSTR(IDL_VPTR v, int action) {
  fromModule([&] { argumentError(host::Operation::MessageVE_REQSTR, HostMessage::StringRequired, v, action); });
}

void IDL_MessageVE_NOTSCALAR(IDL_VPTR v, int action) {
  fromModule([&] { argumentError(host::Operation::MessageVE_NOTSCALAR, HostMessage::ScalarRequired, v, action); });
}

}  // extern "C"

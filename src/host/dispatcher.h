// The dispatcher calls routines as the interpreter does and turns an error that ends a routine
// into host::CallFailed for its caller. Internal to the host library.
#pragma once

#include <span>
#include <vector>

#include "host/session.h"
#include "routines.h"

namespace host::detail {

// The keywords of one call as the dispatcher hands them to a routine (as its `argk`).
struct KeywordList {
  std::vector<host::Keyword> entries;  // every variable set; "/KEY" holds an INT 1 temporary
  std::vector<Variable*> owned;        // temporaries the list made
};

// Checks the call, runs the routine in its own frame and returns a function's result (a
// temporary the caller owns) or null. Throws CallFailed after the error was printed.
Variable* invoke(const Routine& routine, std::span<Variable* const> args,
                 std::span<const Keyword> keywords);

}  // namespace host::detail

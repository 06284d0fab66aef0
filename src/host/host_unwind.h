// How an error with action 2 leaves the code that raised it, as in IDL.
//
// Inside the host, the error is a C++ exception (HostUnwind) that the host's own entry points
// catch, so the host's frames are destroyed on the way out. Where the error crosses a module's
// frames, it leaves them as IDL's does: every interpreter function a module calls runs through
// fromModule, which turns the exception into a C longjmp to the point where the host entered
// the module (callIntoModule). No destructor of the module's frames runs on the way: a module
// that holds one across a raising call leaks, here as in IDL. Internal to the host library.
#pragma once

#include <csetjmp>
#include <string>
#include <type_traits>
#include <utility>

namespace host::detail {

struct HostUnwind {
  std::string text;  // the printed message, without the leading "% "
};

// Where the newest raise lands: a longjmp target around a module's code, or (null) the C++
// exception for the host's own callers. Pushed and popped by scope.
class UnwindTarget {
 public:
  explicit UnwindTarget(std::jmp_buf* jump);
  ~UnwindTarget();
  UnwindTarget(const UnwindTarget&) = delete;
  UnwindTarget& operator=(const UnwindTarget&) = delete;
};

// The text of the error that last unwound into callIntoModule.
std::string takeUnwoundText();
// Leaves for the newest target with `text`: a longjmp into the module's caller, or a throw.
[[noreturn]] void raiseToTarget(std::string text);

// Runs `body` (an interpreter function a module called). An error inside it is caught here,
// after the host's frames are gone, and raised on to the newest target.
template <class Body>
auto fromModule(Body&& body) -> decltype(body()) {
  std::string text;
  {
    UnwindTarget target(nullptr);  // the host's own code in `body` unwinds by exception
    try {
      return body();
    } catch (HostUnwind& u) {
      text = std::move(u.text);
    }
  }
  raiseToTarget(std::move(text));
}

// Runs `call` (a call into module code). False when an error unwound out of it: its text is
// then in takeUnwoundText(). Other exceptions pass through.
template <class Call>
bool callIntoModule(Call&& call) {
  std::jmp_buf jump;
  UnwindTarget target(&jump);
  if (setjmp(jump) != 0) return false;
  call();
  return true;
}

}  // namespace host::detail

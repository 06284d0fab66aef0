/*
 * Runs routines by name or as methods of an object and turns their failures into CallFailed. call
 * and callMethod resolve the routine, or print an error and throw. invoke then builds the keyword
 * list and the frame, and run checks the call, enters the routine and takes its result. An error
 * inside travels as HostUnwind until invoke or guarded converts it, after the frame has been left.
 */
#include "dispatcher.h"

#include <exception>

#include "call_frames.h"
#include "host_unwind.h"
#include "messages.h"
#include "names.h"
#include "objects.h"
#include "value_format.h"
#include "variables.h"

namespace host::detail {
namespace {

// Releases the temporaries that "/KEY" keywords were given.
struct OwnedKeywords {
  KeywordList list;
  ~OwnedKeywords() {
    for (IDL_VARIABLE* v : list.owned) destroyTemporary(v);
  }
};

// The routine's result as a temporary the caller owns.
Variable* takeResult(Variable* result) {
  // A temporary is passed on as it is. A named variable or an object's data stays with its owner,
  // so the caller gets a copy.
  if (isTemporary(result)) return result;
  if (isNamed(result) || isObjectInstance(result)) {
    Variable* copy = makeTemporary();
    assignCopy(result, copy);
    return copy;
  }
  report(IDL_MSG_LONGJMP, HostMessage::NoResult);
  return nullptr;
}

Variable* run(const Routine& r, std::vector<Variable*>& argv, std::span<const Keyword> keywords,
              KeywordList* list) {
  const RoutineInfo& info = r.info;
  // For a method the object counts as an argument: a call with one argument arrives here with argc
  // 2, and min_args and max_args are compared with that.
  const int argc = static_cast<int>(argv.size());
  if (argc < info.min_args || argc > info.max_args) report(IDL_MSG_LONGJMP, HostMessage::IncorrectArguments);
  if (!keywords.empty() && !(info.flags & IDL_SYSFUN_DEF_F_KEYWORDS))
    report(IDL_MSG_LONGJMP, HostMessage::KeywordNotAllowed, {upper(keywords.front().name), info.name});
  if (r.user) {
    Variable* result = r.body(std::span<Variable* const>(argv), std::span<const Keyword>(list->entries));
    if (!info.function) return nullptr;
    // The variable itself changes hands here, without a copy. A named variable returned by a
    // module's function is copied in takeResult instead.
    if (isNamed(result)) adoptAsTemporary(result);  // the host takes the result over
    return takeResult(result);
  }
  char* argk = (info.flags & IDL_SYSFUN_DEF_F_KEYWORDS) ? reinterpret_cast<char*>(list) : nullptr;
  Variable* result = nullptr;
  // Noted before the routine starts, so that on failure the temporaries made during the call can
  // be told from older ones.
  const std::uint64_t made = temporarySerial();
  const bool returned = callIntoModule([&] {
    if (info.function)
      result = r.entry.fun(argc, argv.data(), argk);
    else
      r.entry.pro(argc, argv.data(), argk);
  });
  if (!returned) {
    // The routine's frames are gone: its temporaries are the host's to take back.
    reclaimTemporariesSince(made);
    // The module's frames were left without C++ unwinding; from here the error goes on as an
    // exception, so the host's own destructors run.
    unwind(takeUnwoundText());  // printed already
  }
  return info.function ? takeResult(result) : nullptr;
}

}  // namespace

Variable* invoke(const Routine& r, std::span<Variable* const> args, std::span<const Keyword> keywords) {
  // The routine receives a pointer to this array, so it gets a copy and the caller's own list of
  // pointers stays as it was.
  std::vector<Variable*> argv(args.begin(), args.end());
  // Declared outside the try blocks, so the keyword temporaries outlive the frame and are
  // destroyed on success and failure alike.
  OwnedKeywords owned;
  for (const Keyword& k : keywords) {
    Variable* v = k.variable;
    // A keyword without a variable is the "/KEY" form: the routine sees an INT holding 1, which
    // the list owns.
    if (!v) {
      v = makeTemporary();
      v->type = IDL_TYP_INT;
      v->value.i = 1;
      owned.list.owned.push_back(v);
    }
    owned.list.entries.push_back(Keyword{k.name, v});
  }
  try {
    FrameScope frame(r.info.name, r.info.module, &owned.list);
    // The inner try lies within the frame's lifetime, so an escaped exception is reported while
    // the routine is still the current one. The outer handler runs once the frame is popped.
    try {
      return run(r, argv, keywords, &owned.list);
    } catch (const CallFailed&) {
      // Passed through untouched; the handler for std::exception or the catch-all below could
      // otherwise report the error again.
      throw;
    } catch (const HostUnwind&) {
      throw;
    } catch (const std::exception& e) {
      report(IDL_MSG_LONGJMP, HostMessage::ExceptionEscaped, {e.what()});
    } catch (...) {
      report(IDL_MSG_LONGJMP, HostMessage::ExceptionEscaped, {"not a standard exception"});
    }
  } catch (const HostUnwind& u) {
    throw CallFailed(u.text);
  }
  return nullptr;
}

}  // namespace host::detail

namespace host {

using namespace detail;

Variable* call(std::string_view name, bool function, std::span<Variable* const> args,
               std::span<const Keyword> keywords) {
  Routine r;
  if (!resolveRoutine(name, function, r)) {
    const std::string key = upper(name);
    const std::string text =
        expand(hostMessageFormat(function ? HostMessage::UndefinedFunction
                                          : HostMessage::UndefinedProcedure),
               {key});
    printReportStart(text);
    throw CallFailed(text);
  }
  return invoke(r, args, keywords);
}

Variable* callMethod(Variable* self, std::string_view method, bool function,
                     std::span<Variable* const> args, std::span<const Keyword> keywords) {
  std::string text;
  // The order matters: hvid is meaningful just for a scalar object reference, and the null
  // reference gets its own message before validity is asked.
  if (!self || self->type != IDL_TYP_OBJREF || (self->flags & IDL_V_NOT_SCALAR)) {
    text = expand(hostMessageFormat(HostMessage::ObjectRefRequired), {variableText(self)});
  } else if (self->value.hvid == 0) {
    text = expand(hostMessageFormat(HostMessage::NullObject), {variableText(self)});
  } else if (!objectValid(self->value.hvid)) {
    text = expand(hostMessageFormat(HostMessage::InvalidObject), {variableText(self)});
  } else {
    const std::string name = objectClass(self->value.hvid) + "::" + upper(method);
    Routine r;
    if (resolveRoutine(name, function, r)) {
      // The object goes first, so args {a, b} reach the routine as {self, a, b}.
      std::vector<Variable*> argv{self};
      argv.insert(argv.end(), args.begin(), args.end());
      return invoke(r, argv, keywords);
    }
    text = expand(hostMessageFormat(HostMessage::UndefinedMethod), {name});
  }
  printReportStart(text);
  throw CallFailed(text);
}

// Runs host code in a frame with no module and no keyword list. Exceptions other than HostUnwind
// pass through, so a caller such as exitHost handles them itself.
void guarded(std::string_view routine, const std::function<void()>& body) {
  try {
    FrameScope frame(upper(routine), "", nullptr);
    body();
  } catch (const HostUnwind& u) {
    throw CallFailed(u.text);
  }
}

}  // namespace host

/*
 * Runs IDL programs by walking their parsed statements and expressions: run takes the main program
 * one statement at a time, execBlock does the same for nested blocks and routine bodies, and exec
 * and eval do the work for a single node. Each routine call pushes a frame whose variables are
 * shared slots, so an argument passed by reference is the caller's own slot under another name.
 * GOTO, BREAK, CONTINUE, RETURN and errors travel as C++ exceptions until the block, loop, routine
 * or main program they concern catches them. Calls made by the host come back in through
 * hostCallback, which stores an error in callbackError_ for checkHostCallbackError to throw once
 * the host has returned.
 */
#include "interpreter.h"

#include <cstdio>

#include "builtins.h"
#include "collections.h"
#include "format.h"
#include "interrupt.h"
#include "host/line_writer.h"
#include "module_registry.h"
#include "parser.h"

namespace console {

namespace {

// Bounds that keep any input from exhausting the stack or memory.
constexpr std::size_t kMaxCallDepth = 150;
constexpr int kMaxEvalDepth = 2000;  // expressions and calls nested, all routines together
constexpr long kFuzzStepLimit = 20000;

// Checked by arrayLiteral while it gathers the parts, so an oversized array is refused before
// concatenate builds it.
std::size_t maxElements(bool fuzzing) { return fuzzing ? 10000 : 1000000; }
std::size_t maxStringLength(bool fuzzing) { return fuzzing ? 1 << 16 : 1 << 24; }

// The prefix lets a function and a procedure share one name: "F:AREA" and "P:AREA" are separate
// entries of routines_.
std::string routineKey(const std::string& name, bool function) {
  return (function ? "F:" : "P:") + name;
}

// The name an error text shows for an expression; anything but a plain variable has none to show.
std::string exprName(const Expr& e) { return e.kind == ExprKind::Variable ? e.name : "<Expression>"; }

std::string sourceLine(std::string_view src, int line) {
  std::size_t start = 0;
  for (int l = 1; l < line && start != std::string_view::npos; ++l) {
    start = src.find('\n', start);
    if (start != std::string_view::npos) ++start;
  }
  if (start == std::string_view::npos || start > src.size()) return "";
  const std::size_t end = src.find('\n', start);
  return std::string(src.substr(start, end == std::string_view::npos ? end : end - start));
}

}  // namespace

// Counts nesting in evalDepth_ for exec and eval alike. The destructor takes the count back on
// every way out, exceptions included, so an error caught further up leaves the depth right.
struct DepthGuard {
  explicit DepthGuard(int& d) : depth(d) {
    if (++depth > kMaxEvalDepth) {
      // A constructor that throws gets no destructor call, so the count has to be taken back here
      // by hand.
      --depth;
      throw Error("Program is too deeply nested.");
    }
  }
  ~DepthGuard() { --depth; }
  int& depth;
};

// Pops the frame callUser pushed, whether the body ends normally or by an exception. A trace
// therefore has to be captured before the exception leaves callUser.
struct FrameGuard {
  explicit FrameGuard(Interpreter& i) : interp(i) {}
  ~FrameGuard() { interp.frames_.pop_back(); }
  Interpreter& interp;
};

// The $MAIN$ frame is made here and stays at the bottom of frames_, which is why frames_.back()
// and frames_.front() are used without a check for an empty stack.
Interpreter::Interpreter(Options options) : options_(std::move(options)) {
  Frame main;
  main.routine = "$MAIN$";
  frames_.push_back(std::move(main));
  setClassNameOf([](std::uint32_t id) { return host::objectClass(id); });
  setConversionReporter([](void* self, const std::string& message) {
    static_cast<Interpreter*>(self)->print("% " + message + "\n");
  }, this);
}

// The conversion reporter and the host's user routines both hold a bare pointer to this
// interpreter, so they have to be unhooked before it goes.
Interpreter::~Interpreter() {
  setConversionReporter(nullptr, nullptr);
  for (const auto& [name, function] : hostDefined_) host::removeUserRoutine(name, function);
}

const std::map<std::string, Slot>& Interpreter::variables() const { return frames_.back().vars; }
int Interpreter::positionalCount() const { return frames_.back().params; }

std::string Interpreter::helpHeader() const {
  const Frame& f = frames_.back();
  char buffer[96];
  if (frames_.size() == 1) std::snprintf(buffer, sizeof buffer, "%-16s", f.routine.c_str());
  else std::snprintf(buffer, sizeof buffer, "%-16s%5d", f.routine.c_str(), f.line);
  std::string line = "% At " + std::string(buffer);
  if (frames_.size() > 1 && !f.file.empty()) line += " " + f.file;
  return line + "\n";
}

std::string Interpreter::compiledRoutines() const {
  std::string procedures = "$MAIN$ ", functions;
  for (const auto& [key, routine] : routines_)
    (routine->function ? functions : procedures) += routine->name + " ";
  return "Compiled Procedures:\n" + procedures + "\n\nCompiled Functions:\n" + functions + "\n";
}

// The list shares ownership, so its routines stay usable even if the session redefines or drops
// them meanwhile.
std::vector<std::shared_ptr<const Routine>> Interpreter::compiledRoutineList() const {
  std::vector<std::shared_ptr<const Routine>> list;
  for (const auto& [key, routine] : routines_) list.push_back(routine);
  return list;
}

std::vector<std::string> Interpreter::classesDefined() const {
  // A named structure is a class once it inherits one or has a method.
  std::vector<std::string> names;
  for (const auto& [name, def] : structures_) {
    bool methods = classParents_.count(name) != 0;
    // The "::" belongs to the prefix that is compared; without it a method FOOBAR::INIT would make
    // FOO count as a class.
    for (const auto& [key, routine] : routines_) methods = methods || routine->name.starts_with(name + "::");
    if (methods) names.push_back(name);
  }
  return names;
}

void Interpreter::print(std::string_view text) { host::writeLines(out(), text); }

std::size_t Interpreter::lineWidth() const { return options_.lineWidth ? options_.lineWidth() : 80; }

bool Interpreter::runSource(std::string_view source, const std::string& file) {
  return runFile(source, file, true, false);
}

// The source is parsed whole before anything is defined or run, so a syntax error returns false
// and leaves the routines of the session as they were.
bool Interpreter::runFile(std::string_view source, const std::string& file, bool runMain, bool announce) {
  Program program;
  try {
    program = parseProgram(source, file);
  } catch (const SyntaxError& e) {
    const std::string text = sourceLine(source, e.pos.line);
    // Columns count from 1: an error in column 5 puts four blanks before the caret. If the
    // position lies past the last line, or on an empty one, there is no text to point at and the
    // caret is left out.
    if (!text.empty()) print(text + "\n" + std::string(static_cast<std::size_t>(e.pos.column - 1), ' ') + "^\n");
    print("% " + e.message + ".\n  At: " + (file.empty() ? "" : file + ", ") + "Line " +
          std::to_string(e.pos.line) + ", Column " + std::to_string(e.pos.column) + "\n");
    return false;
  }
  if (announce) {
    std::string text;
    for (const auto& r : program.routines) text += "% Compiled module: " + r->name + ".\n";
    if (!program.main.empty()) text += "% Compiled module: $MAIN$.\n";
    print(text);
  }
  // With no main statements left, run still defines the routines and then has nothing to execute.
  if (!runMain) program.main.clear();
  // Traces name this file for the $MAIN$ level.
  frames_.front().file = file;
  return run(std::move(program));
}

void Interpreter::resetSession() {
  resetToMain();
  // Objects first, while the CLEANUP methods written in IDL are still there.
  for (std::uint32_t id : host::objects()) {
    try {
      destroyObject(id);
    } catch (const Error&) {
      // A CLEANUP that fails has printed why; the session is reset all the same.
    }
  }
  frames_.front().vars.clear();
  // The list is emptied together with the host's entries, so the destructor does not remove them a
  // second time. As routines_ is emptied too, defineRoutine registers a name with the host again
  // when it next appears.
  for (const auto& [name, function] : hostDefined_) host::removeUserRoutine(name, function);
  hostDefined_.clear();
  routines_.clear();
  commons_.clear();
  heap_.clear();
}

// All routines are defined before the first statement runs, so the main program can call one that
// stands later in the source. The result is false once a statement has ended in an uncaught error;
// with keepGoing set the statements after it still run.
bool Interpreter::run(Program program) {
  for (const auto& r : program.routines) defineRoutine(r);
  bool ok = true;
  // Arithmetic faults do not stop a statement. They collect in faults_ and are reported here, one
  // line for each kind however often it occurred, then cleared for the next statement.
  auto flushFaults = [this] {
    if (faults_.integerDivideByZero) print("% Program caused arithmetic error: Integer divide by 0\n");
    if (faults_.floatingDivideByZero) print("% Program caused arithmetic error: Floating divide by 0\n");
    if (faults_.floatingIllegalOperand) print("% Program caused arithmetic error: Floating illegal operand\n");
    faults_ = {};
  };
  CatchPath caught;  // as in execBlock, for the main program's statements one by one
  for (std::size_t i = 0; i < program.main.size(); ++i) {
    std::optional<std::string> jump;
    // Two try blocks are nested so that an Error raised while a GOTO is being resolved, such as an
    // undefined label, still reaches the Error handler below, which a handler of the same try
    // would not do.
    try {
      try {
        if (caught.empty()) {
          exec(*program.main[i]);
        } else {
          // The path is taken out and cleared before the resume, because resumeAfter can itself
          // throw; a path left behind would send the next turn of the loop to the old CATCH again.
          const CatchPath path = std::move(caught);
          caught.clear();
          resumeAfter(path);
        }
      } catch (const GotoSignal& g) {
        jump = g.label;
      }
      if (jump) {
        // Only labels that stand directly in the main program are found here. A target of 0 makes
        // i wrap round to the largest value, and the loop's ++i brings it back to 0.
        const std::size_t target = labelIndex(program.main, *jump);
        if (target == std::string::npos) throw Error("Label " + *jump + " is undefined.");
        i = target - 1;  // the loop steps to the label
        continue;
      }
      flushFaults();
    } catch (const Interrupted&) {
      flushFaults();
      // The exception goes on to whoever called run, so the session is put back at the main level
      // first, ready for the next program.
      resetToMain();
      throw;
    } catch (const Error& e) {
      flushFaults();
      // An empty path means no CATCH took the error, and it is reported below.
      if (caught = takeError(program.main, e); !caught.empty()) {
        // The CATCH's own statement is the next to run: resumeAfter goes on after the CATCH.
        i = caught[0].second - 1;
        // A path of one entry means the CATCH is itself a main statement, with nothing nested to
        // finish. For a CATCH at index 3, i becomes 2, then 3 here, and the loop steps to 4, the
        // statement after it. A longer path stops at 3, where the loop calls resumeAfter.
        if (caught.size() == 1) caught.clear(), ++i;
        continue;
      }
      reportError(e);
      ok = false;
      if (!options_.keepGoing) break;
    } catch (const Halt& h) {
      // A halt is not counted as a failure: ok keeps the value it had, but the rest of the program
      // is dropped.
      flushFaults();
      if (!h.message.empty()) print(h.message);
      resetToMain();
      break;
    } catch (const ReturnSignal&) {
      break;
    } catch (const LoopSignal& l) {
      // A BREAK or CONTINUE gets this far when no loop around it caught the signal.
      reportError(Error(l.isBreak ? "BREAK must be enclosed within a loop."
                                  : "CONTINUE must be enclosed within a loop."));
      ok = false;
      if (!options_.keepGoing) break;
    }
  }
  // A CATCH at the main level belongs to this program only.
  frames_.front().catchVariable.clear();
  frames_.front().catchAt = nullptr;
  out().flush();
  return ok;
}

void Interpreter::defineRoutine(const std::shared_ptr<Routine>& r) {
  const std::string key = routineKey(r->name, r->function);
  const bool known = routines_.count(key) != 0;
  // Replaces the entry but not a run in progress: callers hold their own shared pointer to the old
  // routine until it returns.
  routines_[key] = r;
  // The host's entry stores just the name, and hostCallback looks the routine up at each call, so
  // a redefinition is picked up without registering again.
  if (known) return;
  // The host can call it too: a module's TESTCALLBACK calls "mytest".
  const std::string name = r->name;
  const bool function = r->function;
  host::defineUserRoutine(name, function,
      [this, name, function](std::span<IDL_VARIABLE* const> args,
                             std::span<const host::Keyword> keywords) -> IDL_VARIABLE* {
        bool ok = true;
        Value v = hostCallback(name, function, args, keywords, ok);
        if (!function) return nullptr;
        IDL_VARIABLE* result = host::newTemporary();
        // The host needs a variable back in any case, so a function that failed gives it an INT 0.
        // The error itself waits in callbackError_ and halts the statement later.
        if (v.defined()) assignToHost(v, result);
        else host::setInteger(result, IDL_TYP_INT, 0);
        return result;
      });
  hostDefined_.emplace_back(name, function);
}

// Runs a user routine on behalf of the host. Arguments are copied into fresh slots, the routine
// works on those, and the results are copied back afterwards. Errors, halts and interrupts are
// turned into callbackError_, since none of them may unwind through the module's own code.
Value Interpreter::hostCallback(const std::string& name, bool function,
                                std::span<IDL_VARIABLE* const> args,
                                std::span<const host::Keyword> keywords, bool& ok) {
  const auto it = routines_.find(routineKey(name, function));
  if (it == routines_.end()) return Value{};
  const std::shared_ptr<Routine> routine = it->second;
  try {
    std::vector<PassedArgument> passed;
    // Temporaries of the host are marked as not named, which keeps them out of the copying back
    // below.
    for (IDL_VARIABLE* v : args)
      passed.push_back({"", std::make_shared<Value>(fromHost(v)), !(v->flags & IDL_V_TEMP)});
    for (const host::Keyword& k : keywords)
      passed.push_back({k.name, std::make_shared<Value>(fromHost(k.variable)),
                        !(k.variable->flags & IDL_V_TEMP)});
    std::optional<Value> result = callUser(*routine, passed);
    // A parameter the routine left undefined is not copied back, so the host's variable keeps what
    // it held.
    for (std::size_t i = 0; i < args.size(); ++i)
      if (passed[i].named && passed[i].slot->defined()) assignToHost(*passed[i].slot, args[i]);
    for (std::size_t i = 0; i < keywords.size(); ++i) {
      // passed holds the positional arguments first and the keywords after them: with 2 arguments,
      // keyword 0 is passed[2].
      const PassedArgument& p = passed[args.size() + i];
      if (p.named && p.slot->defined()) assignToHost(*p.slot, keywords[i].variable);
    }
    return result.value_or(Value{});
  } catch (const Error& e) {
    // The error halts the console's statement once the host has returned: kept, not printed,
    // so that a CATCH of the caller takes it as IDL's does.
    captureTrace();
    // Must follow captureTrace, which relies on the trace flag to keep the levels recorded where
    // the error arose, including those already unwound by now.
    if (!callbackError_) callbackError_ = e;  // the first error is the one that halts
  } catch (const ExitRequest&) {
    callbackError_ = Error("EXIT is not allowed inside a routine called by a module.");
  } catch (const Halt& h) {
    if (!h.message.empty()) print(h.message);
    // The text is empty because the message has just been printed; reportError then adds the trace
    // and no second message.
    callbackError_ = Error("", true);
  } catch (const Interrupted&) {
    // Taken again once the host has returned: no exception crosses the module.
    requestInterrupt();
    // checkHostCallbackError looks for a pending interrupt before it looks at this error, so the
    // interrupt goes first.
    callbackError_ = Error("", true);
  } catch (const std::exception& e) {
    callbackError_ = Error(e.what());
  }
  ok = false;
  return Value{};
}

// Has to follow every call into a module, at the point where the host's code has returned and
// throwing is possible again.
void Interpreter::checkHostCallbackError() {
  checkInterrupt();  // a module routine that stopped early for Ctrl-C (SONAREL_SOUND, /WAIT)
  if (!callbackError_) return;
  const Error e = std::move(*callbackError_);
  // Emptied before the throw, so that one error halts one statement and does not come up again
  // after a later call.
  callbackError_.reset();
  throw e;
}

void Interpreter::reportError(const Error& e) {
  std::string text;
  if (!e.printed && *e.what()) text += "% " + std::string(e.what()) + "\n";
  // Usually exec has captured the trace where the error arose. Errors made by run itself have not
  // passed through there and get the main level's trace now.
  if (!traced_) captureTrace();
  for (const std::string& line : trace_) text += line + "\n";
  print(text);
  trace_.clear();
  // Without this reset the next error would find the flag set and print no levels of its own.
  traced_ = false;
}

void Interpreter::captureTrace() {
  // An error passes through the handler in exec at each level it leaves. The first capture, made
  // while all frames still stand, is the one to keep; later ones would show a shorter stack.
  if (traced_) return;
  traced_ = true;
  trace_.clear();
  // A runaway recursion shows its innermost levels, how many were left out, and $MAIN$.
  constexpr std::size_t kShown = 8;
  const std::size_t n = frames_.size();
  for (std::size_t k = 0; k < n; ++k) {
    const Frame& f = frames_[n - 1 - k];
    const bool last = k + 1 == n;
    // With 150 frames, k = 0 to 7 show the innermost eight, k = 8 writes "... 141 more routine
    // levels" and jumps to 148, and the loop's step to 149 shows $MAIN$. With 9 frames the ninth
    // is already the last, so nothing is left out.
    if (k == kShown && !last) {
      trace_.push_back("%                      ... " + std::to_string(n - 1 - kShown) +
                       " more routine levels");
      k = n - 2;
      continue;
    }
    std::string where = f.routine;
    // Code typed at the main level has no file and shows as the bare name, without a line number.
    if (!f.file.empty() || f.routine != "$MAIN$") {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%-16s%5d", f.routine.c_str(), f.line);
      where = buffer;
      if (!f.file.empty()) where += " " + f.file;
    }
    trace_.push_back((trace_.empty() ? "% Execution halted at: " : "%                      ") + where);
  }
}

// Called for each statement and also for each pass of a loop, so that a loop with an empty body
// can still be interrupted and still counts towards the fuzzing limit.
void Interpreter::step() {
  if (options_.fuzzing && ++steps_ > kFuzzStepLimit) {
    Error limit("Step limit reached.");
    limit.catchable = false;  // else a CATCH would resume into the limit for ever
    throw limit;
  }
  checkInterrupt();
}

// Keeps the variables of $MAIN$ and drops every frame above it. It must not run while a callUser
// is active: that call's FrameGuard would afterwards pop a frame that is already gone.
void Interpreter::resetToMain() {
  frames_.resize(1);
  trace_.clear();
  traced_ = false;
  callbackError_.reset();
}

// Creates the variable, undefined, when the name is new to the frame. Code that merely reads a
// name looks it up in vars instead, so that reading leaves no new variable behind.
Slot& Interpreter::slot(const std::string& name) {
  Slot& s = frames_.back().vars[name];
  if (!s) s = std::make_shared<Value>();
  return s;
}

// Runs a block from start and stays in the loop as long as jumps and caught errors can be settled
// inside it. Signals it cannot settle go on to the enclosing block.
void Interpreter::execBlock(const Block& block, std::size_t start) {
  std::size_t i = start;
  CatchPath caught;  // CATCH took an error: go on after it, wherever it stands in this block
  while (true) {
    try {
      if (!caught.empty()) {
        const CatchPath path = std::move(caught);
        caught.clear();
        // The first path entry is the statement of this block that holds the CATCH. resumeAfter
        // finishes what is nested inside that statement, then the block goes on with the one after
        // it.
        i = path[0].second;
        resumeAfter(path);
        ++i;
      }
      for (; i < block.size(); ++i) exec(*block[i]);
      return;
    } catch (const GotoSignal& g) {
      i = labelIndex(block, g.label);
      // The label may stand in an enclosing block, so the signal travels outwards until a block
      // has it; callUser or run reports it if none does.
      if (i == std::string::npos) throw;
    } catch (const Error& e) {
      caught = takeError(block, e);
      if (caught.empty()) throw;
    }
  }
}

// Looks at the block's own statements and not inside them, so a GOTO can leave nested blocks but
// cannot jump into one.
std::size_t Interpreter::labelIndex(const Block& block, const std::string& label) {
  for (std::size_t i = 0; i < block.size(); ++i)
    if (block[i]->kind == StmtKind::Label && block[i]->name == label) return i;
  return std::string::npos;
}

void Interpreter::exec(const Stmt& s) {
  DepthGuard depth(evalDepth_);
  step();
  // Set before the statement runs, so that traces and HELP show the line being executed.
  frames_.back().line = s.pos.line;
  try {
    execStatement(s);
  } catch (const Error&) {
    // Done here because the failing routine's frame is still on the stack; it is popped as the
    // exception leaves callUser.
    captureTrace();
    throw;
  }
}

void Interpreter::execStatement(const Stmt& s) {
  switch (s.kind) {
    case StmtKind::Assign: assign(s); return;
    case StmtKind::Evaluate: eval(*s.value); return;
    case StmtKind::Call:
      // CATCH needs its own statement, not just the values of its arguments, since execution later
      // resumes after it.
      if (s.name == "CATCH") catchStatement(s);
      else callRoutine(s.name, false, s.args, nullptr);
      return;
    case StmtKind::MethodCall: callMethod(*s.object, s.name, false, s.args); return;
    case StmtKind::If:
      if (condition(*s.cond)) execBlock(s.body);
      else execBlock(s.elseBody);
      return;
    case StmtKind::While:
      while (condition(*s.cond)) {
        step();
        try {
          execBlock(s.body);
        } catch (const LoopSignal& l) {
          // CONTINUE simply ends the pass here; the condition is then evaluated anew.
          if (l.isBreak) break;
        }
      }
      return;
    case StmtKind::For: forLoop(s); return;
    case StmtKind::Case: case StmtKind::Switch: caseStatement(s); return;
    case StmtKind::Repeat:
      do {
        step();
        try {
          execBlock(s.body);
        } catch (const LoopSignal& l) {
          // After CONTINUE the UNTIL condition is still tested, so it can end the loop. The body
          // runs at least once.
          if (l.isBreak) break;
        }
      } while (!condition(*s.cond));
      return;
    case StmtKind::Foreach: foreachLoop(s); return;
    case StmtKind::Label: execBlock(s.body); return;
    case StmtKind::Goto: throw GotoSignal{s.name};
    case StmtKind::Common: commonBlock(s); return;
    // The value is worked out before the throw, while the routine's variables still exist. A bare
    // RETURN carries an undefined value, which callUser rejects for a function.
    case StmtKind::Return: throw ReturnSignal{s.value ? evalDefined(*s.value) : Value{}};
    case StmtKind::Break: throw LoopSignal{true};
    case StmtKind::Continue: throw LoopSignal{false};
  }
}

void Interpreter::assign(const Stmt& s) {
  const Expr& target = *s.target;
  Value value = evalAllowingNull(*s.value);
  if (s.name != "=") {
    // Dropping the last character turns "+=" into "+". The target is read as an operand first, so
    // a compound assignment to an undefined variable is an error, while a plain one creates it.
    const std::string op = s.name.substr(0, s.name.size() - 1);
    value = binaryOperation(op, evalDefined(target), value, faults_);
  }
  store(target, std::move(value));
}

// Chooses where a value goes by the shape of the target: an object's instance data, an element, a
// tag, or a whole variable or heap variable. The object case comes first because its data is not
// in the variable's Value, so the general paths would not reach it.
void Interpreter::store(const Expr& target, Value value) {
  // self.tag = value, self.tag[i] = value: the instance data of an object lives in the host.
  const Expr* tag = target.kind == ExprKind::Tag ? &target
                    : (target.kind == ExprKind::Index && target.left->kind == ExprKind::Tag) ? target.left.get() : nullptr;
  if (tag && tag->left->kind == ExprKind::Variable && tag->left->name[0] != '!') {
    const Value owner = *slot(tag->left->name);
    if (owner.type == Type::ObjRef && !owner.array) {
      const std::string name = objectTagName(owner, *tag);
      if (tag == &target) {
        storeObjectTag(owner, name, value);
      } else {
        // The host is given whole fields, so one element is changed by reading the field, altering
        // the copy and writing all of it back.
        Value field = objectTag(owner, name);
        storeInto(field, name, target, value);
        storeObjectTag(owner, name, field);
      }
      return;
    }
  }
  if (target.kind == ExprKind::Index) {
    storeSubscripted(target, value);
  } else if (target.kind == ExprKind::Tag && target.left->kind != ExprKind::Index && storeEveryTag(target, value)) {
    // Tried before the single-tag path; a false result means the target was not one it handles,
    // and the code below takes over.
    return;
  } else if (target.kind == ExprKind::Tag) {
    Slot keep;
    assignTag(reference(target, keep), value, target);
  } else {
    *lvalue(target) = std::move(value);
  }
}

// Finds the slot to overwrite. Just a variable and a dereferenced pointer have one; a variable not
// yet known is created undefined.
Slot Interpreter::lvalue(const Expr& e) {
  if (e.kind == ExprKind::Deref) return heapSlot(evalDefined(*e.left), exprName(*e.left));
  if (e.kind != ExprKind::Variable) throw Error("Expression must be named variable in this context.");
  if (e.name[0] == '!') throw Error("Attempt to write to a readonly variable: " + e.name + ".");
  return slot(e.name);
}

// The selector is evaluated once, and labels are evaluated in order up to the first match, so side
// effects of later labels do not happen. For SWITCH 2 with labels 1, 2 and 3 and no BREAK, the
// bodies of 2 and 3 run.
void Interpreter::caseStatement(const Stmt& s) {
  const Value selector = evalDefined(*s.cond);
  if (selector.array && selector.size() != 1)
    throw Error("Expression must be a scalar or 1 element array in this context: " + describeValue(selector) + ".");
  const bool isSwitch = s.kind == StmtKind::Switch;
  bool matched = false;
  try {
    for (const CaseItem& item : s.cases) {
      if (!matched) {
        if (item.label) {
          const Value eq = binaryOperation("EQ", selector, evalDefined(*item.label), faults_);
          // An empty label value gives an empty comparison and matches nothing; the size test
          // keeps the read of element 0 in range.
          matched = eq.size() > 0 && eq.ints[0] != 0;
        } else {
          // An item without a label is ELSE, which matches as soon as it is reached.
          matched = true;
        }
      }
      if (!matched) continue;
      execBlock(item.body);
      if (!isSwitch) return;  // CASE runs one body; SWITCH falls through to BREAK
    }
  } catch (const LoopSignal& l) {
    // BREAK ends the CASE or SWITCH itself, whereas CONTINUE is meant for the loop around it and
    // is passed on.
    if (l.isBreak) return;
    throw;
  }
  // A CASE that ran a body has returned already, so this concerns one without a match; a SWITCH
  // without a match does nothing.
  if (!matched && !isSwitch) throw Error("CASE statement found no matches.");
}

// The first COMMON of a name fixes its variables; later ones name them again by position,
// as few as they like.
void Interpreter::commonBlock(const Stmt& s) {
  // After COMMON C, A, B in one routine, COMMON C, X in another makes X share the slot of A. The
  // first use copies the current values of its variables into the block.
  auto [it, created] = commons_.try_emplace(s.name);
  std::vector<Slot>& block = it->second;
  if (created)
    for (const std::string& v : s.variables) block.push_back(std::make_shared<Value>(*slot(v)));
  if (s.variables.size() > block.size())
    throw Error("Common block " + s.name + " must contain " + std::to_string(block.size()) + " variables.");
  // Replaces the slot behind the name, so a value the variable held in this frame before is no
  // longer reached by that name. The size check above has to come first, to keep the index in
  // range.
  for (std::size_t i = 0; i < s.variables.size(); ++i) frames_.back().vars[s.variables[i]] = block[i];
}

void Interpreter::foreachLoop(const Stmt& s) {
  const Value items = evalDefined(*s.from);
  if (const Collection* c = collectionOf(items)) {
    // A list gives its elements and their positions, a hash its values and their keys; the
    // loop runs over the contents as they were when it began.
    const Collection contents = *c;
    for (std::size_t i = 0; i < contents.values.size(); ++i) {
      step();
      *slot(s.name) = contents.values[i];
      if (!s.indexName.empty())
        *slot(s.indexName) = contents.isList() ? Value::integer(Type::Long, static_cast<std::int64_t>(i)) : contents.keys[i];
      try {
        execBlock(s.body);
      } catch (const LoopSignal& l) {
        if (l.isBreak) break;
      }
    }
    return;
  }
  // items is a copy made at the start, so assigning to the array inside the body does not change
  // what the loop visits. The loop variable keeps the last element afterwards.
  for (std::size_t i = 0; i < items.size(); ++i) {
    step();
    *slot(s.name) = items.element(i);
    if (!s.indexName.empty()) *slot(s.indexName) = Value::integer(Type::Long, static_cast<std::int64_t>(i));
    try {
      execBlock(s.body);
    } catch (const LoopSignal& l) {
      if (l.isBreak) break;
    }
  }
}

// The limits and the increment are evaluated once, before the first pass. FOR i = 0, 10, 4 runs
// with 0, 4 and 8, and leaves i at 12.
void Interpreter::forLoop(const Stmt& s) {
  const Value from = evalDefined(*s.from);
  const Value to = evalDefined(*s.to);
  const Value increment = s.step ? evalDefined(*s.step) : Value::integer(Type::Int, 1);
  for (const Value* v : {&from, &to, &increment})
    if (v->array || !isNumericType(v->type))
      throw Error("Expression must be a scalar in this context: <FOR loop limits>.");
  // The sign of the increment picks the test: LE when counting up, GE when counting down. An
  // increment of 0 counts as up.
  const bool up = realAt(increment, 0) >= 0;
  *slot(s.name) = from;
  while (true) {
    step();
    // Read from the variable at each pass, since the body may assign to it or even leave it
    // undefined.
    const Value current = *slot(s.name);
    if (!current.defined()) throw Error("Variable is undefined: " + s.name + ".");
    if (!binaryOperation(up ? "LE" : "GE", current, to, faults_).ints[0]) break;
    try {
      execBlock(s.body);
    } catch (const LoopSignal& l) {
      if (l.isBreak) break;
    }
    // Adds to whatever the body left in the variable. The sum is converted back to the type of the
    // start value, so the variable does not change type when the increment is of a wider one.
    const Value now = *slot(s.name);
    if (!now.defined()) throw Error("Variable is undefined: " + s.name + ".");
    *slot(s.name) = convert(binaryOperation("+", now, increment, faults_), from.type);
  }
}

bool Interpreter::condition(const Expr& e) {
  const Value v = evalDefined(e);
  if (v.size() != 1)
    throw Error("Expression must be a scalar or 1 element array in this context: " + describeValue(v) + ".");
  // The rule for truth belongs to the routine that is running, so the same value can be judged
  // differently in a caller and its callee.
  return frames_.back().logicalPredicate ? isNonZero(v, 0) : isTrue(v, 0);
}

// For places where !NULL is a legal value, such as assignments and arguments; a value that is
// simply undefined is still an error.
Value Interpreter::evalAllowingNull(const Expr& e) {
  Value v = eval(e);
  if (!v.defined() && !v.null) throw Error("Variable is undefined: " + exprName(e) + ".");
  return v;
}

Value Interpreter::evalDefined(const Expr& e) {
  Value v = eval(e);
  if (!v.defined()) throw Error("Variable is undefined: " + exprName(e) + ".");
  return v;
}

// Can return an undefined value, for instance from a call that gave no result. Callers that need a
// value go through evalDefined, which turns that into an error.
Value Interpreter::eval(const Expr& e) {
  DepthGuard depth(evalDepth_);
  switch (e.kind) {
    case ExprKind::Literal: return e.literal;
    case ExprKind::Variable: {
      if (e.name[0] == '!') return systemVariable(e.name, "");
      const auto& vars = frames_.back().vars;
      const auto it = vars.find(e.name);
      if (it == vars.end() || (!it->second->defined() && !it->second->null))
        throw Error("Variable is undefined: " + e.name + ".");
      return *it->second;
    }
    case ExprKind::Array: return arrayLiteral(e);
    case ExprKind::Call: {
      std::optional<Value> v = callRoutine(e.name, true, e.args, &e);
      return v ? std::move(*v) : Value{};
    }
    case ExprKind::Method: {
      std::optional<Value> v = callMethod(*e.left, e.name, true, e.args);
      return v ? std::move(*v) : Value{};
    }
    case ExprKind::Index: return subscript(e);
    case ExprKind::Deref: {
      const Value& v = *heapSlot(evalDefined(*e.left), exprName(*e.left));
      if (!v.defined() && !v.null) throw Error("Variable is undefined: " + describeValue(evalDefined(*e.left)) + ".");
      return v;
    }
    case ExprKind::Tag:
      if (e.left->kind == ExprKind::Variable && e.left->name[0] == '!' && !e.name.empty())
        return systemVariable(e.left->name, e.name);
      return tagValue(e);
    case ExprKind::Struct: return structLiteral(e);
    // Just the chosen side is evaluated, so the other may have side effects or be undefined.
    case ExprKind::Ternary: return evalDefined(condition(*e.cond) ? *e.left : *e.right);
    case ExprKind::Increment: {
      const Value before = evalDefined(*e.left);
      if (!isNumericType(before.type)) throw Error("Operation illegal with " + std::string(typeName(before.type)) + " operands.");
      const bool up = e.name.back() == '+';
      // Converted back to the variable's own type before it is stored. With i = 5, i++ stores 6
      // and yields 5, while ++i stores 6 and yields 6.
      Value after = convert(binaryOperation(up ? "+" : "-", before, Value::integer(Type::Byte, 1), faults_), before.type);
      store(*e.left, after);
      return e.name.starts_with("POST") ? before : after;
    }
    case ExprKind::Unary: return unaryOperation(e.name, evalDefined(*e.left));
    case ExprKind::Binary: {
      if (e.name == "EQ" || e.name == "NE") {
        // !NULL equals only !NULL.
        const Value l = eval(*e.left), r = eval(*e.right);
        // Two nulls give 1 for EQ and 0 for NE. One null gives 0 for EQ, and 1 for NE because
        // false equals false.
        if (l.null || r.null) return Value::integer(Type::Byte, (l.null && r.null) == (e.name == "EQ"));
        if (!l.defined()) throw Error("Variable is undefined: " + exprName(*e.left) + ".");
        if (!r.defined()) throw Error("Variable is undefined: " + exprName(*e.right) + ".");
        return binaryOperation(e.name, l, r, faults_);
      }
      // For && a zero on the left decides and gives 0; for || a nonzero one decides and gives 1.
      // An array on the left decides nothing, so both sides are then evaluated.
      const Value left = evalDefined(*e.left);
      // && and || do not evaluate their right side when the left one decides.
      if ((e.name == "&&" || e.name == "||") && !left.array && isNonZero(left) == (e.name == "||"))
        return Value::integer(Type::Byte, e.name == "||");
      const Value right = evalDefined(*e.right);
      if (e.name == "+" && (left.type == Type::String || right.type == Type::String)) {
        // The lengths of both sides are added up before the strings are joined, so the limit
        // applies before the memory is taken.
        std::size_t length = 0;
        for (const Value* v : {&left, &right})
          for (const std::string& s : v->strings) length += s.size();
        if (length > maxStringLength(options_.fuzzing)) throw Error("Unable to allocate memory: the string is too long.");
      }
      if (e.name == "+")
        if (const Collection* a = collectionOf(left))
          if (const Collection* b = collectionOf(right)) return joinCollections(*a, *b);
      return binaryOperation(e.name, left, right, faults_);
    }
  }
  return Value{};
}

// Works in two rounds: the first evaluates the parts and settles a common type, the second
// converts each part to it and joins them. [1, 2.5] becomes FLOAT, and one string among numbers
// makes the whole array STRING.
Value Interpreter::arrayLiteral(const Expr& e) {
  std::vector<Value> parts;
  Type type = Type::Undefined;
  std::size_t total = 0;
  for (const ExprPtr& x : e.elements) {
    Value part = eval(*x);
    if (part.null) continue;  // [!NULL, 1] is [1]
    if (!part.defined()) throw Error("Variable is undefined: " + exprName(*x) + ".");
    parts.push_back(std::move(part));
    const Value& p = parts.back();
    total += p.size();
    if (total > maxElements(options_.fuzzing)) throw Error("Array has too many elements.");
    // The first part sets the type and later ones can widen it. Structures have to match the first
    // part, and pointers and object references do not mix with another type.
    if (type == Type::Undefined) type = p.type;
    else if (type == Type::Struct || p.type == Type::Struct) {
      if (!sameStructure(parts.front(), p))
        throw Error("Unable to concatenate variables because the dimensions or types do not agree.");
    } else if ((isHeapType(type) || isHeapType(p.type)) && type != p.type)
      throw Error("Unable to concatenate variables because the dimensions or types do not agree.");
    else if (type == Type::String || p.type == Type::String) type = Type::String;
    else type = promotedType(type, p.type);
  }
  // Reached for [] and for a list of nothing but !NULL; returning here also keeps nestingLevel
  // from being asked about an empty literal, where 0 - 1 would wrap.
  if (parts.empty()) return Value::nullValue();
  for (Value& p : parts) p = convert(p, type);
  // [a, b] joins along the first dimension, [[a], [b]] along the second, and so on.
  return concatenate(parts, nestingLevel(e) - 1);
}

// The first element decides: [[1, 2], [3, 4]] is 2x2, [1, [2, 3]] is [3].
std::size_t Interpreter::nestingLevel(const Expr& e) {
  if (e.elements.empty()) return 0;  // [] is !NULL, no level of its own
  const Expr& first = *e.elements.front();
  return first.kind == ExprKind::Array ? nestingLevel(first) + 1 : 1;
}

// Expects at least one part, and all parts of one type. Sizes may differ along dim but must agree
// in every other dimension.
Value Interpreter::concatenate(const std::vector<Value>& parts, std::size_t dim) {
  if (dim >= 8) throw Error("Arrays have at most 8 dimensions.");
  std::size_t rank = dim + 1;
  for (const Value& p : parts) rank = std::max(rank, p.shape().size());
  // Missing dimensions count as 1, so a part of shape [2] joins along the second dimension as [2,
  // 1].
  auto padded = [rank](const Value& p) {
    std::vector<std::size_t> d = p.shape();
    d.resize(rank, 1);
    return d;
  };
  std::vector<std::size_t> shape = padded(parts[0]);
  shape[dim] = 0;
  for (const Value& p : parts) {
    const std::vector<std::size_t> d = padded(p);
    for (std::size_t k = 0; k < rank; ++k)
      if (k != dim && d[k] != shape[k])
        throw Error("Unable to concatenate variables because the dimensions do not agree: <Expression>.");
    shape[dim] += d[dim];
  }
  // The first dimension varies fastest in memory. Joining two 2x2 arrays along the first gives
  // inner 1, outer 2 and chunk 2: elements 0 and 1 of each part are copied, then 2 and 3 of each,
  // and the shape is [4, 2].
  std::size_t inner = 1, outer = 1;
  for (std::size_t k = 0; k < dim; ++k) inner *= shape[k];
  for (std::size_t k = dim + 1; k < rank; ++k) outer *= shape[k];
  Value result = Value::zeros(parts[0].type, 0, true);
  for (std::size_t o = 0; o < outer; ++o) {
    for (const Value& p : parts) {
      const std::size_t chunk = inner * padded(p)[dim];
      for (std::size_t i = o * chunk; i < (o + 1) * chunk; ++i) result.append(p.element(i));
    }
  }
  result.reshape(shape);
  return result;
}

// Evaluates arguments from left to right in the caller's frame, so it has to run before callUser
// pushes the new one. names, if asked for, gets the variable's name for each argument, or "" where
// it is not a variable.
std::vector<PassedArgument> Interpreter::passArguments(std::span<const Argument> args,
                                                       std::vector<std::string>* names) {
  std::vector<PassedArgument> passed;
  for (const Argument& a : args) {
    if (a.value && (a.keyword == "_EXTRA" || a.keyword == "_REF_EXTRA")) {
      // An undefined variable passes no keywords (the caller got none to pass on).
      const bool undefinedVariable = a.value->kind == ExprKind::Variable && a.value->name[0] != '!' &&
                                     !slot(a.value->name)->defined();
      if (!undefinedVariable) passExtra(evalAllowingNull(*a.value), passed, names);
      continue;
    }
    if (names) names->push_back(a.value && a.value->kind == ExprKind::Variable ? a.value->name : "");
    PassedArgument p;
    p.keyword = a.keyword;
    if (!a.value) {
      p.slot = std::make_shared<Value>(Value::integer(Type::Int, 1));  // /KEY
    } else if (a.value->kind == ExprKind::Variable && a.value->name[0] != '!') {
      // slot creates a variable the caller has not set yet, which lets a routine return a result
      // through it.
      p.slot = slot(a.value->name);  // by reference
      p.named = true;
    } else {
      // The callee gets a fresh slot, so what it assigns there is lost. System variables take this
      // path too.
      p.slot = std::make_shared<Value>(evalAllowingNull(*a.value));
    }
    passed.push_back(std::move(p));
  }
  return passed;
}

// The order of the search matters: indirect calls, routines of the session, builtins, routines of
// the host, then modules loaded on demand. A routine defined in the session thus hides a builtin
// of the same name, while the path is searched just for names nothing else provides.
std::optional<Value> Interpreter::callRoutine(const std::string& name, bool function,
                                              std::span<const Argument> args,
                                              const Expr* callExpr) {
  if (std::optional<Value> result; callIndirect(name, function, args, result)) return result;
  if (!routines_.count(routineKey(name, function)) && !findBuiltin(name, function) &&
      !host::findRoutine(name, function) && !options_.fuzzing)
    compileFromPath(name, function);
  if (const auto it = routines_.find(routineKey(name, function)); it != routines_.end()) {
    const std::shared_ptr<Routine> routine = it->second;  // stays alive if redefined meanwhile
    std::vector<PassedArgument> passed = passArguments(args);
    return callUser(*routine, passed);
  }
  if (const Builtin* b = findBuiltin(name, function)) {
    std::vector<std::string> names;
    std::vector<PassedArgument> passed = passArguments(args, &names);
    BuiltinCall call{name, passed, std::move(names)};
    int count = 0;
    for (const PassedArgument& p : passed) {
      if (p.keyword.empty()) {
        ++count;
      } else if (!b->anyKeyword) {
        std::vector<std::string> names(b->keywords.begin(), b->keywords.end());
        if (names.empty()) throw Error("Keyword " + p.keyword + " not allowed in call to: " + name);
        // Called for its check; the result is not needed here, as the builtin gets the keywords as
        // they were written.
        matchKeyword(p.keyword, names, name);
      }
    }
    // A negative maxArgs means there is no upper limit.
    if (count < b->minArgs || (b->maxArgs >= 0 && count > b->maxArgs))
      throw Error(name + ": Incorrect number of arguments.");
    return b->entry(*this, call);
  }
  const host::RoutineInfo* info = host::findRoutine(name, function);
  if (!info && options_.modules && !options_.fuzzing) {
    options_.modules->ensureRoutine(name, function);
    // Asked again because loading the module may have added the routine.
    info = host::findRoutine(name, function);
  }
  if (!info) {
    // NAME(i) of a variable is a subscript, as in IDL.
    const auto& vars = frames_.back().vars;
    // The last resort, so a function of the same name wins over the variable. Routines compiled
    // with strictArr do without it.
    if (function && callExpr && args.size() == 1 && args[0].keyword.empty() && args[0].value &&
        !frames_.back().strictArr) {
      const auto v = vars.find(name);
      if (v != vars.end() && v->second->defined()) {
        // Copied before the index is evaluated, since that may run code that changes the variable.
        const Value base = *v->second;
        const Value i = evalDefined(*args[0].value);
        const std::string shown = args[0].value->kind == ExprKind::Variable ? args[0].value->name : describeValue(i);
        return gather(base, selectIndex(i, base.size(), name, shown));
      }
    }
    throw Error(std::string("Attempt to call undefined ") + (function ? "function" : "procedure") +
                ": '" + name + "'.");
  }
  std::vector<PassedArgument> passed = passArguments(args);
  try {
    std::optional<Value> r = callModuleRoutine(name, function, nullptr, "", passed);
    checkHostCallbackError();
    return r;
  } catch (...) {
    // Drops an error kept from a callback, which would otherwise surface after some later,
    // unrelated call.
    callbackError_.reset();
    throw;
  }
}

// Checks the reference step by step before looking for the method: a scalar object, not null, and
// still alive, which an empty class name disproves. Lists and hashes go straight to
// collectionMethod.
std::optional<Value> Interpreter::callMethod(const Expr& object, const std::string& method,
                                             bool function, std::span<const Argument> args) {
  const Value self = evalDefined(object);
  const std::string shown = exprName(object);
  if (self.type != Type::ObjRef || self.array)
    throw Error("Object reference required in this context: " + shown + ".");
  const auto id = static_cast<std::uint32_t>(self.ints[0]);
  if (id == 0) throw Error("Unable to invoke method on NULL object reference: " + shown + ".");
  const std::string cls = host::objectClass(id);
  if (cls.empty()) throw Error("Invalid object reference: " + shown + ".");
  if (collectionOf(self)) {
    std::vector<std::string> names;
    std::vector<PassedArgument> passed = passArguments(args, &names);
    BuiltinCall call{cls + "::" + method, passed, names};
    return collectionMethod(self, method, function, call);
  }
  // o->m looks up the class and its superclasses; o->CLASS::m names the class.
  const std::optional<std::string> full =
      method.find("::") != std::string::npos ? std::optional<std::string>(method) : findMethod(cls, method, function);
  if (!full || !routineExists(*full))
    throw Error("Attempt to call undefined method: '" + (full ? *full : cls + "::" + method) + "'.");
  // A variable passes its own slot as self, so the method works on the caller's variable; another
  // expression gets a slot of its own.
  Slot selfSlot = object.kind == ExprKind::Variable ? slot(object.name) : std::make_shared<Value>(self);
  std::vector<PassedArgument> passed = passArguments(args);
  return invokeMethod(*full, function, selfSlot, object.kind == ExprKind::Variable, passed);
}

std::optional<Value> Interpreter::invokeMethod(const std::string& full, bool function, const Slot& self,
                                               bool selfNamed, std::vector<PassedArgument>& args) {
  if (const auto it = routines_.find(routineKey(full, function)); it != routines_.end()) {
    const std::shared_ptr<Routine> routine = it->second;
    // A method written in IDL receives self as its first positional parameter; callUser leaves it
    // out of the count it reports.
    std::vector<PassedArgument> passed{{"", self, selfNamed}};
    for (PassedArgument& p : args) passed.push_back(p);
    return callUser(*routine, passed);
  }
  if (!host::findRoutine(full, function)) throw Error("Attempt to call undefined method: '" + full + "'.");
  try {
    // The host wants the bare method name as well: for "FOO::BAR" the last "::" is at 3, so the
    // text from 5 on is "BAR".
    std::optional<Value> r = callModuleRoutine(full, function, &self, full.substr(full.rfind("::") + 2), args);
    checkHostCallbackError();
    return r;
  } catch (...) {
    callbackError_.reset();
    throw;
  }
}

// Binds the arguments to a new frame, then runs the body in it. An argument is bound by putting
// its slot under the parameter's name, so assigning to the parameter changes a named argument of
// the caller.
std::optional<Value> Interpreter::callUser(const Routine& r, std::vector<PassedArgument>& args) {
  // frames_ includes $MAIN$, so 149 routines can be active at once and the next call fails.
  if (frames_.size() >= kMaxCallDepth) throw Error("Routine calls are nested too deeply: " + r.name + ".");
  Frame frame;
  frame.routine = r.name;
  frame.file = r.file;
  frame.line = r.pos.line;
  frame.logicalPredicate = r.logicalPredicate;
  frame.strictArr = r.strictArr;
  std::vector<std::string> keywordNames;
  const Routine::KeywordParam* extra = nullptr;  // _EXTRA= or _REF_EXTRA= collects the others
  for (const auto& k : r.keywords) {
    if (k.keyword == "_EXTRA" || k.keyword == "_REF_EXTRA") extra = &k;
    else keywordNames.push_back(k.keyword);
  }
  std::size_t next = 0;
  std::vector<PassedArgument> extras;
  for (PassedArgument& a : args) {
    if (a.keyword.empty()) {
      // Too many positional arguments are an error; too few are allowed, and the missing
      // parameters start undefined.
      if (next >= r.params.size()) throw Error(r.name + ": Incorrect number of arguments.");
      frame.vars[r.params[next++]] = a.slot;
    } else if (extra && !matchesAny(a.keyword, keywordNames)) {
      extras.push_back(a);
    } else {
      if (keywordNames.empty()) throw Error("Keyword " + a.keyword + " not allowed in call to: " + r.name);
      // The result is the name as declared, which selects the variable the keyword is bound to.
      const std::string k = matchKeyword(a.keyword, keywordNames, r.name);
      for (const auto& kp : r.keywords)
        if (kp.keyword == k) frame.vars[kp.variable] = a.slot;
    }
  }
  if (extra && !extras.empty()) collectExtra(*extra, extras, frame);
  const bool method = r.name.find("::") != std::string::npos;
  // A method called with two arguments has bound three parameters, self included, and reports 2.
  frame.params = static_cast<int>(next) - (method && next > 0 ? 1 : 0);
  // positional counts unnamed arguments too, to stay in step with the parameters. For P, a, 5, b
  // with parameters X, Y and Z, it records X and Z as by reference.
  for (std::size_t i = 0, positional = 0; i < args.size(); ++i) {
    if (!args[i].keyword.empty() || !args[i].named) {
      if (args[i].keyword.empty()) ++positional;
      continue;
    }
    if (positional < r.params.size()) frame.byReference.insert(r.params[positional]);
    ++positional;
  }
  // Keywords are recognised by their slot rather than by name, because the caller's spelling need
  // not be the declared one.
  for (const PassedArgument& a : args)
    if (!a.keyword.empty() && a.named)
      for (const auto& kp : r.keywords)
        if (const auto v = frame.vars.find(kp.variable); v != frame.vars.end() && v->second == a.slot)
          frame.byReference.insert(kp.variable);
  for (const std::string& p : r.params)
    if (!frame.vars.count(p)) frame.vars[p] = std::make_shared<Value>();
  for (const auto& kp : r.keywords)
    if (!frame.vars.count(kp.variable)) frame.vars[kp.variable] = std::make_shared<Value>();

  // Pushed after the binding, so an error in the arguments belongs to the caller's line. The guard
  // must follow at once, to pair each push with one pop.
  frames_.push_back(std::move(frame));
  FrameGuard guard(*this);
  try {
    execBlock(r.body);
  } catch (ReturnSignal& ret) {
    // A procedure gives no value back, whatever its RETURN carried.
    if (!r.function) return std::nullopt;
    if (!ret.value.defined()) throw Error("Function " + r.name + " must return a value.");
    return std::move(ret.value);
  } catch (const LoopSignal& l) {
    // Signals end at the routine's edge; let through, a stray BREAK would end a loop of the
    // caller.
    throw Error(l.isBreak ? "BREAK must be enclosed within a loop." : "CONTINUE must be enclosed within a loop.");
  } catch (const GotoSignal& g) {
    throw Error("Label " + g.label + " is undefined.");
  }
  // Reached when the body ran to its end without RETURN, which is fine for a procedure alone.
  if (r.function) throw Error("Function " + r.name + " must return a value.");
  return std::nullopt;
}

}  // namespace console

// The evaluator: runs programs statement by statement, holds the variables of the main level
// and of every active routine, dispatches calls to IDL-language routines, built-ins and module
// routines, and reports errors as IDL does ("% ..." then "% Execution halted at: ...").
#pragma once

#include <map>
#include <set>
#include <span>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ast.h"
#include "error.h"
#include "host_bridge.h"
#include "operators.h"
#include "value.h"

namespace console {

class ModuleRegistry;
// Where a CATCH stands: the statement taken in each block, from a routine's body inwards.
using CatchPath = std::vector<std::pair<const Block*, std::size_t>>;
struct Collection;

struct Options {
  std::ostream* out = nullptr;            // PRINT, HELP and error lines
  ModuleRegistry* modules = nullptr;      // null: no module discovery
  bool keepGoing = false;                 // report an error and go on with the next statement
  bool fuzzing = false;                   // bounded: no modules, no sleeping, limited steps
  std::size_t (*lineWidth)() = nullptr;   // PRINT's width; null: 80 columns
  std::vector<std::string> commandLineArgs;
};

// Thrown by EXIT; the console ends with `status`.
struct ExitRequest {
  int status;
};

class Interpreter {
 public:
  explicit Interpreter(Options options);
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Parses and runs `source`; routines are defined before the main statements run. Returns
  // false when a syntax error or a runtime error occurred. Throws ExitRequest.
  bool runSource(std::string_view source, const std::string& file);
  // .RUN and .COMPILE: defines the file's routines ("% Compiled module: NAME." for each when
  // `announce`), then runs its main program when `runMain`.
  bool runFile(std::string_view source, const std::string& file, bool runMain, bool announce);
  // .RESET_SESSION: no variables, no compiled routines, no objects (CLEANUP runs); modules stay.
  void resetSession();
  // Leaves every routine level (RETALL, an interrupt).
  void resetToMain();
  // Runs a parsed program (its routines are defined first).
  bool run(Program program);

  // ---- for the built-ins ----
  std::ostream& out() { return *options_.out; }
  // Writes whole lines (text ending in a line end) to the output with one call.
  void print(std::string_view text);
  std::size_t lineWidth() const;
  const Options& options() const { return options_; }
  ModuleRegistry* modules() { return options_.modules; }
  // Variables of the running routine (or of the main level), by name.
  const std::map<std::string, Slot>& variables() const;
  // ROUTINE_NAMES: the running routine's call level ($MAIN$ is 1) and the variables of a level
  // (1 to callLevel()).
  int callLevel() const { return static_cast<int>(frames_.size()); }
  std::map<std::string, Slot>& variablesAt(int level) { return frames_.at(static_cast<std::size_t>(level - 1)).vars; }
  int positionalCount() const;  // N_PARAMS of the running routine
  // Pointers (pointers.cpp): heap variables that live until PTR_FREE or HEAP_FREE.
  Value newPointer(const Value* initial);  // null `initial`: an undefined heap variable
  Slot heapSlot(const Value& pointer, const std::string& shown);  // throws for null or freed
  bool pointerValid(std::uint32_t id) const { return heap_.count(id) != 0; }
  // HEAP_REFCOUNT (heap_references.cpp): the references to pointer or object `id` the session holds.
  std::int64_t heapReferences(Type type, std::uint32_t id) const;
  void freePointer(std::uint32_t id) { heap_.erase(id); }
  std::vector<std::string> superclasses(const std::string& cls) const {
    const auto it = classParents_.find(cls);
    return it == classParents_.end() ? std::vector<std::string>{} : it->second;
  }
  // A class and its superclasses, depth first in INHERITS order.
  std::vector<std::string> classChain(const std::string& cls) const;
  // OBJ_NEW and OBJ_DESTROY of any class: a class written in IDL gets its host structure from
  // its NAME__DEFINE; INIT and CLEANUP are looked up the superclasses too.
  std::uint32_t newObject(const std::string& cls, std::vector<PassedArgument>& args);
  void destroyObject(std::uint32_t id);
  // A routine of that name exists: in IDL code, a built-in or a module's (CLASS::METHOD too).
  bool routineExists(const std::string& name) const;
  // ARG_PRESENT: `parameter` of the running routine was passed a variable by its caller.
  bool argumentPresent(const std::string& parameter) const;
  // The name of the routine `level` levels up from the running one (0: the running one).
  std::string routineName(int level = 0) const;
  // The file the running routine was compiled from ("" for statements typed or given with -e).
  const std::string& routineFile() const { return frames_.back().file; }
  // Runs `statements` in the running routine's scope; false after an error (printed).
  bool execute(const std::string& statements);
  // !ERROR_STATE of the last error CATCH took.
  struct ErrorState {
    std::string name = "IDL_M_SUCCESS";
    int code = 0;
    std::string message;
  };
  const ErrorState& errorState() const { return errorState_; }
  // ON_IOERROR, label ("" cancels) of the running routine, and the I/O error that jumps there
  // (setting !ERROR_STATE) or, without a label, halts as `e`.
  void setIoErrorLabel(const std::string& label) { frames_.back().ioErrorLabel = label; }
  [[noreturn]] void ioError(const Error& e);
  // HELP without arguments: "% At NAME  line file" and the lists of compiled routines.
  std::string helpHeader() const;
  std::string compiledRoutines() const;
  // For HELP's keywords: the compiled routines (by name), the pointers' heap variables, the
  // classes written in IDL that are defined so far.
  std::vector<std::shared_ptr<const Routine>> compiledRoutineList() const;
  const std::map<std::uint32_t, Slot>& pointerHeap() const { return heap_; }
  std::vector<std::string> classesDefined() const;

 private:
  struct Frame {
    std::string routine;  // "$MAIN$" at the main level
    std::string file;
    std::map<std::string, Slot> vars;
    int line = 0;
    int params = 0;
    bool logicalPredicate = false;
    bool strictArr = false;
    std::set<std::string> byReference;  // parameters the caller passed as variables (ARG_PRESENT)
    std::vector<PassedArgument> refExtra;  // the keywords _REF_EXTRA took, by reference
    std::string catchVariable;      // set by CATCH, err; empty when none
    const Stmt* catchAt = nullptr;  // the CATCH statement (execution resumes after it)
    std::string ioErrorLabel;       // ON_IOERROR's label; empty when none
  };
  struct ReturnSignal {
    Value value;
  };
  struct LoopSignal {
    bool isBreak;
  };
  struct GotoSignal {
    std::string label;
  };

  friend struct FrameGuard;

  void defineRoutine(const std::shared_ptr<Routine>& r);
  void execBlock(const Block& block, std::size_t start = 0);
  // Where GOTO, label continues in `block`: the label's index; npos when it is not there.
  static std::size_t labelIndex(const Block& block, const std::string& label);
  void exec(const Stmt& s);
  void execStatement(const Stmt& s);
  void assign(const Stmt& s);
  void store(const Expr& target, Value value);
  Slot lvalue(const Expr& e);  // the variable (or pointer's heap variable) an assignment writes
  // Structures (structures.cpp).
  Value structLiteral(const Expr& e);
  std::shared_ptr<const StructDef> namedStructure(const std::string& name);
  Value tagValue(const Expr& e);
  std::size_t tagIndex(const Value& s, const Expr& e);
  std::size_t tagNumber(const Expr& e, const StructDef& def);  // s.(i): i, checked against def's tags
  // What an assignment writes: a variable, a heap variable, a tag of a structure (element);
  // `keep` holds the variable alive meanwhile.
  Value& reference(const Expr& e, Slot& keep);
  void assignTag(Value& field, const Value& value, const Expr& target);
  bool storeEveryTag(const Expr& target, const Value& value);
  static bool sameStructure(const Value& a, const Value& b);
  std::shared_ptr<const StructDef> importHostStructure(const std::string& name);
  // Classes (classes.cpp).
  std::optional<std::string> findMethod(const std::string& cls, const std::string& method, bool function);
  std::optional<Value> invokeMethod(const std::string& full, bool function, const Slot& self, bool selfNamed,
                                    std::vector<PassedArgument>& args);
  // Instance data is for the methods of the object's class and its superclasses only.
  void requireMethodOf(std::uint32_t id) const;
  Value objectTag(const Value& object, const std::string& tag);
  // The tag an object's `e` (obj.tag or obj.(i)) names.
  std::string objectTagName(const Value& object, const Expr& e);
  void storeObjectTag(const Value& object, const std::string& tag, const Value& value);
  void forLoop(const Stmt& s);
  void caseStatement(const Stmt& s);
  void catchStatement(const Stmt& s);
  void commonBlock(const Stmt& s);
  // When the frame's CATCH takes `e` (setting its variable and !ERROR_STATE): the way from
  // `block` to the CATCH; empty when the error goes on up.
  CatchPath takeError(const Block& block, const Error& e);
  // Runs the rest of the blocks inside path[level]'s statement, after the CATCH.
  void resumeAfter(const CatchPath& path, std::size_t level = 0);
  Value systemVariable(const std::string& name, const std::string& tag);
  void foreachLoop(const Stmt& s);
  Value eval(const Expr& e);
  Value evalDefined(const Expr& e);
  Value evalAllowingNull(const Expr& e);  // defined, or !NULL
  Value arrayLiteral(const Expr& e);
  static std::size_t nestingLevel(const Expr& e);
  // Joins values along dimension `dim` (0-based); the other dimensions must agree.
  static Value concatenate(const std::vector<Value>& parts, std::size_t dim);
  // Subscripts (subscripts.cpp): the elements an Index expression selects of `n`.
  struct Selection {
    std::vector<std::size_t> indices;
    bool scalar = false;  // scalar subscripts only: the result is a scalar
    std::vector<std::size_t> dims;  // the result's dimensions (empty: one dimension)
  };
  static std::string subscriptedName(const Expr& e);
  Selection select(const Expr& e, const std::vector<std::size_t>& shape);
  Selection selectDimension(const Subscript& sub, std::size_t size, const std::string& name);
  static Selection selectIndex(const Value& index, std::size_t n, const std::string& name,
                               const std::string& shown);
  static Value gather(const Value& base, const Selection& sel);
  Value subscript(const Expr& e);
  void storeSubscripted(const Expr& target, const Value& value);
  void storeInto(Value& array, const std::string& name, const Expr& target, const Value& value);
  // LIST and HASH subscripts (collection_access.cpp); storeCollection is false for other targets.
  Value collectionSubscript(const Collection& c, const Expr& e);
  bool storeCollection(const Expr& target, const Value& value);
  bool condition(const Expr& e);

  // The arguments as the callee receives them; _EXTRA= and _REF_EXTRA= pass their keywords on.
  // `names`, when given, gets each argument's variable name ("" for an expression).
  std::vector<PassedArgument> passArguments(std::span<const Argument> args,
                                            std::vector<std::string>* names = nullptr);
  // Keyword inheritance (calls.cpp).
  void passExtra(const Value& extra, std::vector<PassedArgument>& passed, std::vector<std::string>* names);
  static bool matchesAny(const std::string& written, const std::vector<std::string>& names);
  std::optional<Value> callRoutine(const std::string& name, bool function,
                                   std::span<const Argument> args, const Expr* callExpr);
  std::optional<Value> callMethod(const Expr& object, const std::string& method, bool function,
                                  std::span<const Argument> args);
  // CALL_FUNCTION, CALL_PROCEDURE, CALL_METHOD (calls.cpp); nullopt-or-value in `result`.
  bool callIndirect(const std::string& name, bool function, std::span<const Argument> args,
                    std::optional<Value>& result);
  // Compiles NAME.pro from the current folder or a folder of IDL_PATH when it defines the
  // routine (the routines of a file are found by the file's name when first called).
  bool compileFromPath(const std::string& name, bool function);
  void collectExtra(const Routine::KeywordParam& extra, const std::vector<PassedArgument>& extras,
                    Frame& frame);
  std::optional<Value> callUser(const Routine& r, std::vector<PassedArgument>& args);
  Value hostCallback(const std::string& name, bool function, std::span<IDL_VARIABLE* const> args,
                     std::span<const host::Keyword> keywords, bool& ok);
  // After a host call that may have run IDL code (a module routine, OBJ_NEW's INIT,
  // OBJ_DESTROY's CLEANUP): takes an interrupt that came meanwhile, else raises the error that
  // code ended with, once the host has returned.
  void checkHostCallbackError();

  Slot& slot(const std::string& name);
  void reportError(const Error& e);
  void captureTrace();
  void step();

  Options options_;
  std::vector<Frame> frames_;
  std::map<std::string, std::shared_ptr<Routine>> routines_;  // key: "P:NAME" or "F:NAME"
  std::vector<std::pair<std::string, bool>> hostDefined_;
  std::vector<std::string> trace_;
  bool traced_ = false;
  std::optional<Error> callbackError_;  // the error IDL code called by the host ended with
  ArithmeticFaults faults_;
  ErrorState errorState_;
  std::map<std::string, std::vector<Slot>> commons_;
  std::map<std::string, std::shared_ptr<const StructDef>> structures_;  // named structures
  std::map<std::string, std::vector<std::string>> classParents_;        // from INHERITS
  std::map<std::uint32_t, Slot> heap_;  // pointers' heap variables
  std::uint32_t nextHeapId_ = 1;
  int executeDepth_ = 0;  // COMMON blocks: their variables' slots
  long steps_ = 0;
  int evalDepth_ = 0;
};

}  // namespace console

// The stand-in interpreter's own API, used by the console and by tests: variables, calls into
// registered routines, objects, IDL-language routines, modules and exit. The host operations
// that modules call are declared in host_operations.h (target host_operations) and implemented
// by this library on top of the same state; the console and tests use this API instead, so that
// the operation hook sees only what modules do.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "idl_c_api.h"

namespace host {

using Variable = IDL_VARIABLE;

// A keyword argument of a call. A variable without the temporary flag is a named variable
// (passed by reference, so output keywords can fill it).
struct Keyword {
  std::string name;  // as the caller wrote it; matched case-insensitively, abbreviations allowed
  Variable* variable;
};

// Thrown by the call operations below after the host has printed the error of a routine that
// ended with an error (action 2). The text is what was printed, without the leading "% ".
class CallFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An IDL-language routine (defined by a script or registered by a test). A routine named
// CLASS::NAME receives the object as args[0] (SELF). Returns the result of a function (a
// variable the host takes over), or null for a procedure.
using UserRoutine = std::function<Variable*(std::span<Variable* const> args,
                                            std::span<const Keyword> keywords)>;

struct RoutineInfo {
  std::string name;  // upper case, CLASS::METHOD for methods
  bool function;
  int min_args;
  int max_args;
  std::int32_t flags;
  std::string module;  // the module that registered it; empty for IDL-language routines
};

// ---- Variables ----------------------------------------------------------------------------
// Named variables are owned by their creator; temporaries (flag IDL_V_TEMP) come from the host
// or from newTemporary. Both go back with freeVariable.
Variable* newVariable();                  // undefined, named
void freeVariable(Variable* v);           // releases value and descriptor; null: nothing
void clearVariable(Variable* v);          // releases the value; v becomes undefined
Variable* newTemporary();                 // undefined, temporary
void setInteger(Variable* v, IdlTypeCode type, std::int64_t value);  // byte..ulong
void setFloat(Variable* v, IdlTypeCode type, double value);          // float or double
void setString(Variable* v, std::string_view text);
// One string element of an array made by setArray: replaces its text by a host-owned copy.
void setStringElement(IDL_STRING& element, std::string_view text);
void setObject(Variable* v, std::uint32_t heapId);                    // 0: the null object
// A one-dimensional array of `count` zeroed elements; returns its data.
std::uint8_t* setArray(Variable* v, IdlTypeCode type, IDL_MEMINT count);
// An array of zeroed elements with dimensions `dims` (1 to 8, first varying fastest).
std::uint8_t* setArray(Variable* v, IdlTypeCode type, std::span<const IDL_MEMINT> dims);
std::string stringOf(const Variable* v);  // scalar string text ("" for length 0)
void copyValue(const Variable* from, Variable* to);  // deep copy, to keeps its own flags
std::size_t elementSize(IdlTypeCode type);

// ---- Output -------------------------------------------------------------------------------
// Where messages ("% ..." lines) go; std::cout by default.
void setMessageStream(std::ostream* out);

// ---- Routines -----------------------------------------------------------------------------
// Null when no module or IDL-language routine has that name (case-insensitive).
const RoutineInfo* findRoutine(std::string_view name, bool function);
// Calls a registered routine as the interpreter does: argument-count and keyword checks,
// the object as argument 0 of a method, the routine's name for "%N". Returns a function's
// result (a temporary the caller owns) or null for a procedure. Throws CallFailed.
Variable* call(std::string_view name, bool function, std::span<Variable* const> args,
               std::span<const Keyword> keywords = {});
// Calls CLASS::METHOD for the class of the object in `self`.
Variable* callMethod(Variable* self, std::string_view method, bool function,
                     std::span<Variable* const> args, std::span<const Keyword> keywords = {});
// Every routine registered so far, modules' in registration order.
std::vector<RoutineInfo> routines();
void defineUserRoutine(std::string_view name, bool function, UserRoutine routine);
void removeUserRoutine(std::string_view name, bool function);

// ---- Objects ------------------------------------------------------------------------------
// Creates an object of a class whose instance structure was defined, runs CLASS::INIT when
// there is one; returns a temporary object reference (the null object when INIT returned 0).
// An INIT that ends with an error destroys the object without CLEANUP and throws CallFailed.
Variable* newObject(std::string_view className, std::span<Variable* const> args,
                    std::span<const Keyword> keywords = {});
// Runs CLASS::CLEANUP when there is one, then frees the object. Nothing for an invalid id.
void destroyObject(std::uint32_t heapId);
bool objectValid(std::uint32_t heapId);
std::string objectClass(std::uint32_t heapId);  // upper case; "" for an invalid id
bool structureDefined(std::string_view name);
std::vector<std::string> structures();  // names of the defined structures, upper case
// The tags of a defined structure, in order (empty when there is none): what a class that
// inherits it copies into its own instance structure.
struct StructureTag {
  std::string name;                // upper case
  IdlTypeCode type;
  std::vector<std::int32_t> dims;  // empty for a scalar tag
  std::ptrdiff_t offset = 0;       // bytes from the start of one element
};
std::vector<StructureTag> structureTags(std::string_view name);
// The structure name of a structure variable (upper case), "" for any other variable.
std::string structureName(const IDL_VARIABLE* v);

// ---- Modules ------------------------------------------------------------------------------
// dlopen()s the library and calls its IDL_Load. Prints "% Error loading sharable executable."
// and the loader's text on failure and returns false. A loaded path is not loaded twice.
bool loadModule(const std::string& path, const std::string& moduleName);
bool moduleLoaded(const std::string& moduleName);
// Runs the exit handlers (in registration order), then unloads every module.
void exitHost();
// Unloads every module without running exit handlers (tests of the unload path).
void unloadModules();

}  // namespace host

// ---- Additions for the console and tests ---------------------------------------------------
// A Keyword whose variable is null stands for /KEY: the routine receives KEY=1 (an INT
// temporary, so an output keyword refuses it as IDL does).
namespace host {

// Names a variable for the host's error texts ("String expression required in this context:
// FILE."); an empty name removes it. freeVariable forgets the name.
void nameVariable(Variable* v, std::string_view name);
// PRINT's default format of a scalar (byte I4, int I8, long I12, float G13.6, double G16.8,
// strings as they are, <ObjHeapVar1(SONAREL)>, <NullObject>).
std::string formatValue(const Variable* v);
// A variable as IDL names an expression in error texts: <INT      (       1)>.
std::string describeVariable(const Variable* v);
// Runs `body` as the routine `routine` would run (its name for "%N"; "" for the host's own
// level); an error with action 2 inside it ends `body` and comes out as CallFailed.
void guarded(std::string_view routine, const std::function<void()>& body);
// The heap ids of the live objects, in creation order.
std::vector<std::uint32_t> objects();
// The interrupt flag that the InterruptPending operation reports to modules: the console sets
// it when the user presses Ctrl-C and clears it once it has stopped the running statement.
// Lock-free, so a signal handler may set it.
void setInterruptPending(bool pending);
bool interruptPending();
// Counts for leak checks: live temporaries, live HostAlloc blocks.
std::size_t liveTemporaries();
std::size_t hostAllocations();
// Unloads every module without exit handlers and forgets objects (without CLEANUP), routines,
// structures, message blocks and exit handlers. Variables stay.
void resetHost();

}  // namespace host

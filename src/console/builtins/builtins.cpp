/*
 * Implements the core built-in procedures and functions of the interpreter and holds the table
 * that ties routine names to handlers. findBuiltin looks a name up in that table, whose rows also
 * carry the routine's kind, its argument counts and its keyword names. A handler gets the
 * interpreter and a BuiltinCall, reads arguments by index or keyword through the accessors defined
 * first, and here returns a value for a function or an empty optional for a procedure. Errors
 * leave as a thrown Error, while STOP, RETALL and EXIT unwind with types of their own. Arguments
 * are reached through slots, so a handler can also change a caller's variable.
 */
#include "builtins.h"
#include "array_routines.h"
#include "builtins_math.h"
#include "collections.h"
#include "complex_routines.h"
#include "file_routines.h"
#include "help.h"
#include "routine_names.h"
#include "string_routines.h"
#include "system_routines.h"
#include "text_io.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>

#include "error.h"
#include "format.h"
#include "interpreter.h"
#include "interrupt.h"
#include "module_registry.h"
#include "operators.h"

namespace console {

// Gives indices into args instead of values, because names runs parallel to args and a handler
// needs the same index for both. Keywords may stand between positional arguments: for F(a, /K, b)
// the result is {0, 2}, so the second positional argument is args[2], not args[1].
std::vector<std::size_t> BuiltinCall::positional() const {
  std::vector<std::size_t> r;
  for (std::size_t i = 0; i < args.size(); ++i)
    if (args[i].keyword.empty()) r.push_back(i);
  return r;
}

// Matches by prefix: an argument written FOLD answers to the name FOLD_CASE, since no more of name
// is compared than the argument's own length. A keyword longer than name does not match. The first
// match in call order is returned, and null means the keyword was not passed, so callers test the
// pointer before they read its slot.
const PassedArgument* BuiltinCall::keyword(std::string_view name) const {
  for (const PassedArgument& a : args)
    if (!a.keyword.empty() && name.substr(0, a.keyword.size()) == a.keyword) return &a;
  return nullptr;
}

// Takes an index into args, as positional() returns it, not a count of positional arguments. The
// result refers to the slot itself, so a later write to that slot shows through the reference. An
// argument with an empty name entry is reported as <Expression>.
const Value& BuiltinCall::defined(std::size_t i) const {
  if (!args[i].slot->defined())
    throw Error(routine + ": Variable is undefined: " + (names[i].empty() ? "<Expression>" : names[i]) + ".");
  return *args[i].slot;
}

// Resolves a possibly abbreviated keyword against the names a routine accepts. An exact match
// returns at once, even if it also begins a longer name; otherwise exactly one name must start
// with the written text. With WHERE's keywords, NU gives NULL, N is ambiguous between NCOMPLEMENT
// and NULL, and NULLS is refused. The comparison is case-sensitive, so both sides must be in the
// same case.
std::string matchKeyword(const std::string& written, const std::vector<std::string>& names,
                         const std::string& routine) {
  std::vector<std::string> hits;
  for (const std::string& n : names) {
    if (n == written) return n;
    if (n.compare(0, written.size(), written) == 0) hits.push_back(n);
  }
  if (hits.size() == 1) return hits[0];
  if (hits.empty()) throw Error("Keyword " + written + " not allowed in call to: " + routine);
  throw Error("Ambiguous keyword abbreviation: " + written + ".");
}

namespace {

using Result = std::optional<Value>;

// Relies on the call having at least one positional argument, since at(0) throws std::out_of_range
// otherwise. A handler whose routine may be called without one checks first, as ptrValid does.
const Value& firstArgument(BuiltinCall& c) { return c.defined(c.positional().at(0)); }

// Returns a copy that is known to be a scalar string, so callers can read strings[0] without a
// further check.
Value scalarString(const BuiltinCall& c, std::size_t i) {
  const Value& v = c.defined(i);
  if (v.type != Type::String || v.array)
    throw Error(c.routine + ": String expression required in this context: " +
                (c.names[i].empty() ? "<Expression>" : c.names[i]) + ".");
  return v;
}

// Collects the whole output in text and prints it once at the end, so an undefined argument, which
// throws inside the loop, leaves nothing half printed. Plain values gather in items until a
// collection or the end of the arguments flushes them: PRINT, 1, list, 2 gives the output for 1,
// then the list's lines, then the output for 2.
Result printItems(Interpreter& in, BuiltinCall& c) {
  if (c.keyword("FORMAT")) return printFormatted(in, c);
  std::vector<Value> items;
  std::string text;
  // A LIST or HASH prints its contents, starting a line of its own.
  auto flush = [&] {
    // std::exchange empties items while handing them over; without it the values before a
    // collection would be printed again after it.
    for (const std::string& line : printLines(std::exchange(items, {}), in.lineWidth())) text += line + "\n";
  };
  for (std::size_t i : c.positional()) {
    if (const Collection* list = collectionOf(c.defined(i))) {
      if (!items.empty()) flush();
      for (const std::string& line : collectionPrintLines(*list, in.lineWidth())) text += line + "\n";
    } else {
      items.push_back(c.defined(i));
    }
  }
  // The second condition covers PRINT without arguments, where printLines gets an empty list and
  // decides what a bare PRINT shows. After a final collection that produced text neither condition
  // holds, so no further line is added.
  if (!items.empty() || text.empty()) flush();
  in.print(text);
  return std::nullopt;
}

// Declared ahead of its definition because objClass already needs it.
bool flag(const BuiltinCall& c, std::string_view name);

Result waitSeconds(Interpreter& in, BuiltinCall& c) {
  const Value& v = firstArgument(c);
  if (!isNumericType(v.type) || v.array) throw Error("WAIT: Expression must be a scalar number.");
  const double seconds = realAt(v, 0);
  // The negated comparison also catches NaN, for which seconds > 0 is false, so NaN returns at
  // once just like zero and negative numbers. Under the fuzzing option the arguments are still
  // checked but no time passes.
  if (in.options().fuzzing || !(seconds > 0)) return std::nullopt;
  sleepInterruptibly(seconds);
  return std::nullopt;
}

// Without positional arguments the result is the null reference, id 0. Otherwise the first
// positional argument names the class, in any case since it is converted to upper case, and the
// rest of the call is handed to newObject.
Result objNew(Interpreter& in, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  if (pos.empty()) return Value::object(0);
  std::string cls = scalarString(c, pos[0]).strings[0];
  std::transform(cls.begin(), cls.end(), cls.begin(), [](unsigned char ch) { return std::toupper(ch); });
  // Comes before newObject so that the registry can deal with the class name first. It is skipped
  // when there is no registry and under fuzzing, where dlmLoad refuses modules as well.
  if (in.modules() && !in.options().fuzzing) in.modules()->ensureClass(cls);
  if (cls.empty()) throw Error("OBJ_NEW: Class name is empty.");
  // Keywords are passed on too, in call order. pos[0] need not be 0: in OBJ_NEW(KEY=1, 'C', 5) it
  // is 1, and rest becomes KEY=1 followed by 5.
  std::vector<PassedArgument> rest;
  for (std::size_t i = 0; i < c.args.size(); ++i)
    if (i != pos[0]) rest.push_back(c.args[i]);
  return Value::object(in.newObject(cls, rest));
}

// Takes scalars and arrays of references and passes over null ones. Arguments are checked one at a
// time, so when a later one has the wrong type the objects of the earlier ones are already
// destroyed.
Result objDestroy(Interpreter& in, BuiltinCall& c) {
  for (std::size_t i : c.positional()) {
    const Value& v = c.defined(i);
    if (v.type != Type::ObjRef) throw Error("OBJ_DESTROY: Object reference type required in this context.");
    for (std::int64_t id : v.ints)
      if (id != 0) {
        in.destroyObject(static_cast<std::uint32_t>(id));
        forgetCollection(static_cast<std::uint32_t>(id));
      }
  }
  return std::nullopt;
}

// Without an argument, OBJ_VALID() and PTR_VALID() give every live reference (an array), or a
// null reference when there is none.
Value liveReferences(Type type, const std::vector<std::uint32_t>& ids) {
  if (ids.empty()) return type == Type::ObjRef ? Value::object(0) : Value::pointer(0);
  // The usual way here to build a result: a Value with no elements but the right type and array
  // flag, whose element vector is then filled directly. Integers and reference ids live in ints,
  // floating and complex numbers in reals, text in strings, and a handler must fill the vector
  // that fits the type.
  Value r = Value::zeros(type, 0, true);
  r.ints.assign(ids.begin(), ids.end());
  return r;
}

Result objValid(Interpreter&, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  if (pos.empty()) return liveReferences(Type::ObjRef, host::objects());
  const Value& v = c.defined(pos[0]);
  Value r = Value::zeros(Type::Byte, 0, v.array);
  // The type test has to come first: other types may keep their elements outside ints, and the
  // short circuit keeps v.ints[i] from being read for them. Such elements, like null references,
  // simply give 0.
  for (std::size_t i = 0; i < v.size(); ++i)
    r.ints.push_back(v.type == Type::ObjRef && v.ints[i] != 0 &&
                     host::objectValid(static_cast<std::uint32_t>(v.ints[i])));
  return r;
}

// Gives '' for a null reference and for anything that is not an object, which callers read as
// having no class. The type test guards the access to ints[i].
std::string objectClassOf(const Value& v, std::size_t i) {
  return v.type == Type::ObjRef && v.ints[i] != 0 ? host::objectClass(static_cast<std::uint32_t>(v.ints[i])) : "";
}

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// a plain char above 127 can be. Class and method names are brought to this form before they are
// compared or looked up.
std::string upperText(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// OBJ_CLASS(o): its class; with /SUPERCLASS its direct superclasses ('' when none).
Result objClass(Interpreter& in, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  if (pos.empty()) return Value::string("");
  const Value& v = c.defined(pos[0]);
  if (v.array) throw Error("OBJ_CLASS: Expression must be a scalar in this context: " + c.names[pos[0]] + ".");
  // A string argument is taken as the class name itself, so superclasses can be asked for without
  // an object at hand.
  std::string cls = v.type == Type::String ? upperText(v.strings[0]) : objectClassOf(v, 0);
  if (!flag(c, "SUPERCLASS")) return Value::string(cls);
  const std::vector<std::string> parents = in.superclasses(cls);
  if (parents.empty()) return Value::string("");
  Value r = Value::zeros(Type::String, 0, true);
  r.strings = parents;
  return r;
}

// OBJ_ISA(objects, name): per element, the object is of that class (module classes have no
// superclasses, so the class itself).
Result objIsa(Interpreter& in, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  const Value& v = c.defined(pos[0]);
  const std::string cls = upperText(scalarString(c, pos[1]).strings[0]);
  Value r = Value::zeros(Type::Byte, 0, v.array);
  // Copying dims gives the result the shape of the input; the loop pushes exactly v.size()
  // elements to go with it.
  r.dims = v.dims;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Reading chain[0] relies on classChain returning at least one entry, even for the empty name
    // that a null or non-object element yields.
    std::vector<std::string> chain = in.classChain(objectClassOf(v, i));
    if (chain[0] == "ORDEREDHASH") chain.push_back("HASH");  // as in IDL, a subclass of HASH
    // The two emptiness tests make an empty class name in the call, or an element without a class,
    // give 0 whatever the chain holds.
    r.ints.push_back(!cls.empty() && !objectClassOf(v, i).empty() &&
                     std::find(chain.begin(), chain.end(), cls) != chain.end());
  }
  return r;
}

// Gives a single 0 or 1 for all the names together: one missing method makes the result 0, and so
// does a null or non-object first argument, because all then starts as false. A method counts as
// found if the built-in collection behind the object has it, or if a routine CLASS::METHOD exists
// for a class in the chain. For 'draw' on class B with A in its chain, B::DRAW and A::DRAW are
// tried.
Result objHasMethod(Interpreter& in, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  const std::string cls = objectClassOf(c.defined(pos[0]), 0);
  const Value names = convert(c.defined(pos[1]), Type::String);
  bool all = !cls.empty();
  const Collection* collection = collectionOf(c.defined(pos[0]));
  for (const std::string& m : names.strings) {
    bool found = collection && collectionHasMethod(*collection, m);
    for (const std::string& k : in.classChain(cls)) found = found || in.routineExists(k + "::" + upperText(m));
    all = all && found;
  }
  return Value::integer(Type::Byte, all);
}

// Loads the names in the order given and stops at the first error, without undoing what came
// before: DLM_LOAD, 'a', 5 loads a and then fails on the type of 5.
Result dlmLoad(Interpreter& in, BuiltinCall& c) {
  if (in.options().fuzzing) throw Error("DLM_LOAD: Modules cannot be loaded here.");
  for (std::size_t i : c.positional()) {
    const Value& v = c.defined(i);
    if (v.type != Type::String) throw Error("DLM_LOAD: String expression required in this context.");
    for (const std::string& name : v.strings) {
      if (!in.modules()) throw Error("DLM_LOAD: DLM not found: " + name + ".");
      in.modules()->load(name);
    }
  }
  return std::nullopt;
}

// Leaves by throwing, so the C++ stack unwinds and destructors run before the request is acted on.
// An undefined or non-numeric STATUS is ignored and the status stays 0; a numeric one is wrapped
// to LONG before the cast to int.
Result exitConsole(Interpreter&, BuiltinCall& c) {
  int status = 0;
  if (const PassedArgument* s = c.keyword("STATUS"); s && s->slot->defined() && isNumericType(s->slot->type))
    status = static_cast<int>(wrapInteger(Type::Long, intAt(*s->slot, 0)));
  throw ExitRequest{status};
}

// Reads the slot directly instead of through defined(), so an undefined variable is counted and
// not refused. The collection test comes first because a LIST or HASH is held as a reference,
// whose own size says nothing about the number of values inside.
Result nElements(Interpreter&, BuiltinCall& c) {
  if (const Collection* list = collectionOf(*c.args[c.positional().at(0)].slot))
    return Value::integer(Type::Long, static_cast<std::int64_t>(list->values.size()));
  return Value::integer(Type::Long, static_cast<std::int64_t>(c.args[c.positional().at(0)].slot->size()));
}

Result nParams(Interpreter& in, BuiltinCall&) { return Value::integer(Type::Long, in.positionalCount()); }

// Undefined is a valid input and gives 0, hence the direct slot access. An array is set as soon as
// it has an element, so [0] gives 1, while a scalar 0 gives 0. A scalar string is set when not
// empty, so '0' gives 1. The array test must stay first, as the later branches look at one
// element.
Result keywordSet(Interpreter&, BuiltinCall& c) {
  const Value& v = *c.args[c.positional().at(0)].slot;
  bool set = false;
  if (v.array) set = v.size() > 0;
  else if (v.type == Type::String) set = !v.strings[0].empty();
  else if (isRealType(v.type) || isComplexType(v.type)) set = isNonZero(v);
  else if (v.defined()) set = v.ints[0] != 0;
  return Value::integer(Type::Int, set);
}

// The characters of a byte array up to its first zero byte.
std::string bytesAsText(const Value& v) {
  std::string text;
  for (std::int64_t b : v.ints) {
    // The zero byte itself is not copied: [72B, 0B, 105B] gives 'H'.
    if (b == 0) break;
    text += static_cast<char>(b);
  }
  return text;
}

Result toString(Interpreter& in, BuiltinCall& c) {
  if (c.keyword("FORMAT")) return stringFormatted(in, c);
  const std::vector<std::size_t> pos = c.positional();
  // Bytes are characters: STRING([72B, 105B]) is 'Hi'.
  if (pos.size() == 1 && c.defined(pos[0]).type == Type::Byte) return Value::string(bytesAsText(c.defined(pos[0])));
  // A lone array is converted element by element and stays an array, while a lone scalar or
  // several arguments are joined into one string below. Byte arrays must be caught before this
  // test, or they would become an array of number texts instead of one string.
  if (pos.size() == 1 && c.defined(pos[0]).array) return convert(c.defined(pos[0]), Type::String);
  std::vector<Value> items;
  for (std::size_t i : pos) items.push_back(c.defined(i));
  return Value::string(formatLine(items));
}

// Counts bytes, not characters, so a letter that takes two bytes in UTF-8 adds 2. Numbers are
// measured by the text they convert to.
Result strLength(Interpreter&, BuiltinCall& c) {
  const Value s = convert(firstArgument(c), Type::String);
  Value r = Value::zeros(Type::Long, 0, s.array);
  for (const std::string& x : s.strings) r.ints.push_back(static_cast<std::int64_t>(x.size()));
  return r;
}

Result strtrim(Interpreter&, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  Value s = convert(c.defined(pos[0]), Type::String);
  // Mode 0, the default, trims the end, 1 the start and 2 both; another number leaves the text as
  // it is. Blanks here are spaces and tabs.
  const std::int64_t mode = pos.size() > 1 ? intAt(convert(c.defined(pos[1]), Type::Long), 0) : 0;
  for (std::string& x : s.strings) {
    // For 'ab  ' the last non-blank is at index 1, so erasing starts at 2. In an all-blank string
    // the search gives npos, and npos + 1 wraps to 0, which erases everything as wanted.
    if (mode == 0 || mode == 2) x.erase(x.find_last_not_of(" \t") + 1);
    // For an all-blank string npos is cut down to the length, so the whole text goes.
    if (mode == 1 || mode == 2) x.erase(0, std::min(x.find_first_not_of(" \t"), x.size()));
  }
  return s;
}

// The direction is a template parameter, so one body supplies two functions with the plain handler
// signature the table needs. The work is done on the converted value, so the caller's variable
// keeps its case.
template <bool Upper>
Result changeCase(Interpreter&, BuiltinCall& c) {
  Value s = convert(firstArgument(c), Type::String);
  for (std::string& x : s.strings)
    for (char& ch : x) ch = static_cast<char>(Upper ? std::toupper(static_cast<unsigned char>(ch))
                                                    : std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

Result getEnv(Interpreter&, BuiltinCall& c) {
  // getenv returns null for a variable that is not set; that becomes '', so a program cannot tell
  // an unset variable from an empty one.
  const char* v = std::getenv(scalarString(c, c.positional().at(0)).strings[0].c_str());
  return Value::string(v ? v : "");
}

Result commandLineArgs(Interpreter& in, BuiltinCall&) {
  const auto& args = in.options().commandLineArgs;
  // With no arguments the result is a scalar '' instead of an array without elements.
  if (args.empty()) return Value::string("");
  Value r = Value::zeros(Type::String, 0, true);
  r.strings = args;
  return r;
}

// ROUTINE_FILEPATH(): the absolute path of the running routine's file, '' when it has none.
Result routineFilepath(Interpreter& in, BuiltinCall&) {
  const std::string& file = in.routineFile();
  if (file.empty()) return Value::string("");
  std::error_code ec;
  // The overload with an error code reports failure without throwing, and the name is then
  // returned as stored. lexically_normal works on the text alone: /a/./b/../c.pro becomes /a/c.pro
  // without a look at the disk.
  const std::filesystem::path path = std::filesystem::absolute(file, ec);
  return Value::string(ec ? file : path.lexically_normal().string());
}

// /NAME and NAME=1 switch a flag on; NAME=0 and a keyword bound to an undefined variable count the
// same as leaving it out.
bool flag(const BuiltinCall& c, std::string_view name) {
  const PassedArgument* k = c.keyword(name);
  return k && k->slot->defined() && isNonZero(*k->slot);
}

// MESSAGE, text: an error of the calling routine ("% NAME: text"), or with /INFORMATIONAL or
// /CONTINUE a line printed while the program goes on.
Result message(Interpreter& in, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  std::string text = pos.empty() ? "" : convert(c.defined(pos[0]), Type::String).strings.at(0);
  int level = 0;
  if (const PassedArgument* l = c.keyword("LEVEL"); l && l->slot->defined())
    level = static_cast<int>(intAt(*l->slot, 0));
  if (!flag(c, "NONAME")) text = in.routineName(level) + ": " + text;
  // This branch is tested before the error is built, so with /INFORMATIONAL or /CONTINUE the call
  // returns normally even if /IOERROR is given too. /NOPREFIX acts on this printed line alone.
  if (flag(c, "INFORMATIONAL") || flag(c, "CONTINUE")) {
    in.print((flag(c, "NOPREFIX") ? "" : "% ") + text + "\n");
    return std::nullopt;
  }
  Error e(text);
  e.code = -5;
  e.name = "IDL_M_USER_ERR";
  // Should ioError return, the throw below still raises the same error, so control does not go
  // back to the statement after MESSAGE by this path.
  if (flag(c, "IOERROR")) in.ioError(e);  // to ON_IOERROR's label, else a halt
  throw e;
}

Result onError(Interpreter&, BuiltinCall& c) {
  const std::int64_t action = intAt(convert(firstArgument(c), Type::Long), 0);
  if (action < 0 || action > 3) throw Error("ON_ERROR: Value is out of allowed range.");
  return std::nullopt;  // outside a debugger every action ends at the main level
}

Result executeString(Interpreter& in, BuiltinCall& c) {
  const Value& v = firstArgument(c);
  if (v.type != Type::String || v.array) throw Error("EXECUTE: String expression required in this context.");
  return Value::integer(Type::Int, in.execute(v.strings[0]));
}

// An argument without a name, as in ARG_PRESENT(x + 1), gives 0 straight away; otherwise the
// interpreter is asked by the variable's name, not by its value.
Result argPresent(Interpreter& in, BuiltinCall& c) {
  const std::size_t i = c.positional().at(0);
  return Value::integer(Type::Int, !c.names[i].empty() && in.argumentPresent(c.names[i]));
}

// Declared early because ptrArr and replicate call it before its definition.
template <Type T, bool Counting>
Result makeArray(Interpreter& in, BuiltinCall& c);

Result ptrNew(Interpreter& in, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  if (!pos.empty()) {
    // The copy must be taken before /NO_COPY clears the slot, or the new heap variable would
    // receive the emptied value. An undefined value is refused unless it is marked as null.
    Value initial = *c.args[pos[0]].slot;
    if (!initial.defined() && !initial.null) throw Error("PTR_NEW: Variable is undefined: " + c.names[pos[0]] + ".");
    // /NO_COPY takes the value from the variable, which becomes undefined.
    if (flag(c, "NO_COPY") && c.args[pos[0]].named) *c.args[pos[0]].slot = Value{};
    return in.newPointer(&initial);
  }
  // newPointer(nullptr) makes a heap variable with no value yet, whereas without the keyword the
  // result is the null pointer and nothing is allocated.
  if (flag(c, "ALLOCATE_HEAP")) return in.newPointer(nullptr);
  return Value::pointer(0);
}

Result ptrValid(Interpreter& in, BuiltinCall& c) {
  if (c.positional().empty()) {
    std::vector<std::uint32_t> ids;
    // With no argument the ids come from the interpreter's heap, freed ones being no longer of
    // interest; liveReferences turns them into an array or a null pointer.
    for (const auto& [id, slot] : in.pointerHeap()) ids.push_back(id);
    return liveReferences(Type::Pointer, ids);
  }
  const Value& v = firstArgument(c);
  Value r = Value::zeros(Type::Byte, 0, v.array);
  r.dims = v.dims;
  // A null id is answered here without asking the interpreter, and integers of another type give 0
  // even when their number equals a live pointer's id.
  for (std::int64_t id : v.ints)
    r.ints.push_back(v.type == Type::Pointer && id != 0 && in.pointerValid(static_cast<std::uint32_t>(id)));
  return r;
}

// HEAP_REFCOUNT(refs): for each pointer or object, how many references to it the session holds
// (0 for a null or freed one).
Result heapRefcount(Interpreter& in, BuiltinCall& c) {
  const Value& v = firstArgument(c);
  if (v.type != Type::Pointer && v.type != Type::ObjRef)
    throw Error("HEAP_REFCOUNT: Pointer or object reference required in this context: " +
                (c.names[c.positional()[0]].empty() ? "<Expression>" : c.names[c.positional()[0]]) + ".");
  Value r = Value::zeros(Type::Long, 0, v.array);
  r.dims = v.dims;
  for (std::int64_t id : v.ints) r.ints.push_back(in.heapReferences(v.type, static_cast<std::uint32_t>(id)));
  return r;
}

// Serves both PTR_FREE and HEAP_FREE, which is why the message takes its name from c.routine.
// Pointers of earlier arguments are already freed when a later argument turns out to have the
// wrong type.
Result ptrFree(Interpreter& in, BuiltinCall& c) {
  for (std::size_t i : c.positional()) {
    const Value& v = c.defined(i);
    if (v.type != Type::Pointer) throw Error(c.routine + ": Pointer type required in this context: " + c.names[i] + ".");
    for (std::int64_t id : v.ints) in.freePointer(static_cast<std::uint32_t>(id));
  }
  return std::nullopt;
}

// PTRARR(dims): null pointers, or with /ALLOCATE_HEAP each pointing to an undefined heap variable.
Result ptrArr(Interpreter& in, BuiltinCall& c) {
  // Borrows the LONG array maker for its dimension checks and zeros, then relabels the result.
  // This works because pointers keep their ids in ints, as LONG keeps its numbers, and id 0 is the
  // null pointer.
  Value r = *makeArray<Type::Long, false>(in, c);
  r.type = Type::Pointer;
  if (flag(c, "ALLOCATE_HEAP"))
    for (std::int64_t& id : r.ints) id = in.newPointer(nullptr).ints[0];
  return r;
}

Result nTags(Interpreter&, BuiltinCall& c) {
  const Value& v = *c.args[c.positional().at(0)].slot;  // 0 for anything but a structure
  return Value::integer(Type::Long, v.type == Type::Struct ? static_cast<std::int64_t>(v.def->tags.size()) : 0);
}

// The tags come back as a string array in the order the definition holds them; /STRUCTURE_NAME
// returns the name of the structure as a single string instead.
Result tagNames(Interpreter&, BuiltinCall& c) {
  const Value& v = firstArgument(c);
  if (v.type != Type::Struct) throw Error("TAG_NAMES: Expression must be a structure in this context: " + c.names[c.positional()[0]] + ".");
  if (flag(c, "STRUCTURE_NAME")) return Value::string(v.def->name);
  Value r = Value::zeros(Type::String, 0, true);
  r.strings = v.def->tags;
  return r;
}

// REPLICATE(value, dims...): an array of copies of a scalar (a structure too).
Result replicate(Interpreter& in, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  const Value& v = c.defined(pos[0]);
  if (v.array) throw Error("REPLICATE: Expression must be a scalar in this context: " + c.names[pos[0]] + ".");
  // Everything after the value is a dimension. names is cut in step with args, because the
  // accessors use one index for both. The table accepts no keywords for REPLICATE, so the value is
  // args[0].
  std::vector<PassedArgument> dims(c.args.begin() + 1, c.args.end());
  BuiltinCall sizes{c.routine, dims, std::vector<std::string>(c.names.begin() + 1, c.names.end())};
  // This BYTE array is made just to have the dimensions checked and counted. REPLICATE(7, 2, 3)
  // gives one of 2 by 3, so 7 is appended six times and its dims are then copied.
  Value counted = *makeArray<Type::Byte, false>(in, sizes);
  Value r = Value::zeros(v.type, 0, true);
  for (std::size_t i = 0; i < counted.size(); ++i) r.append(v);
  // zeros was told the type but not which structure it is, so the definition is taken from the
  // value.
  r.def = v.def;
  r.dims = counted.dims;
  return r;
}

// Unwinds by throwing Halt with the text to show; retall throws the same type with an empty text.
Result stop(Interpreter& in, BuiltinCall&) {
  throw Halt{"% Stop encountered: " + in.routineName() + "\n"};
}

Result retall(Interpreter&, BuiltinCall&) { throw Halt{""}; }

// The dimensions given to INTARR, INDGEN ...: scalars, or one array of them.
std::vector<std::size_t> dimensionArguments(const Interpreter& in, BuiltinCall& c) {
  std::vector<std::size_t> dims;
  std::size_t total = 1;
  for (std::size_t i : c.positional()) {
    // Scalars and arrays go through the same loop, so INTARR([2, 3], 4) yields the dimensions 2,
    // 3, 4.
    const Value v = convert(c.defined(i), Type::Long64);
    for (std::int64_t d : v.ints) {
      // Must come before the cast to std::size_t, which would turn a negative dimension into a
      // huge positive one.
      if (d <= 0) throw Error(c.routine + ": Array dimensions must be greater than 0.");
      total *= static_cast<std::size_t>(d);
      // The limit is 100,000,000 elements, or 10,000 under fuzzing, and is inclusive: 10000 by
      // 10000 is accepted, 10000 by 10001 is not. The count of dimensions is tested before the
      // push, so a ninth one fails, with the same message.
      if (total > (in.options().fuzzing ? 10000u : 100000000u) || dims.size() == 8)
        throw Error(c.routine + ": Array has too many elements.");
      dims.push_back(static_cast<std::size_t>(d));
    }
  }
  return dims;
}

// INTARR, FLTARR ... (zeros) and INDGEN, FINDGEN ... (0, 1, 2 ...) of any dimensions.
template <Type T, bool Counting>
Result makeArray(Interpreter& in, BuiltinCall& c) {
  const std::vector<std::size_t> dims = dimensionArguments(in, c);
  std::size_t n = 1;
  for (std::size_t d : dims) n *= d;
  Value r = Value::zeros(T, n, true);
  // Counting is fixed at compile time: the instances for INTARR and its kin keep the zeros, those
  // for LINDGEN and its kin overwrite them with the index.
  if (Counting) {
    for (std::size_t i = 0; i < n; ++i) {
      // The branch picks the vector the type uses. For complex types just reals is written, so the
      // index becomes the real part. Small integer types wrap: in BINDGEN(300) element 255 is 255,
      // element 256 is 0 and element 299 is 43.
      if (isRealType(T) || isComplexType(T)) r.reals[i] = static_cast<double>(i);
      else if (T == Type::String) r.strings[i] = formatScalar(Value::integer(Type::Long, static_cast<std::int64_t>(i)), 0, false);
      else r.ints[i] = wrapInteger(T, static_cast<std::int64_t>(i));
    }
  }
  // The elements are filled as one flat run of n, and reshape then lays the dimensions over them;
  // n is the product of dims, so the two agree.
  r.reshape(dims);
  return r;
}

// INDGEN(dims..., TYPE=code or /BYTE, /COMPLEX ... /ULONG): 0, 1, 2 ... of that type (INT by default).
Result indexArray(Interpreter& in, BuiltinCall& c) {
  static const std::pair<const char*, Type> kFlags[] = {
      {"BYTE", Type::Byte}, {"COMPLEX", Type::Complex}, {"DCOMPLEX", Type::DComplex}, {"DOUBLE", Type::Double},
      {"FLOAT", Type::Float}, {"L64", Type::Long64}, {"LONG", Type::Long}, {"STRING", Type::String},
      {"UINT", Type::UInt}, {"UL64", Type::ULong64}, {"ULONG", Type::ULong}};
  Type type = Type::Int;
  if (const PassedArgument* k = c.keyword("TYPE"); k && k->slot->defined()) {
    const std::int64_t code = intAt(convert(*k->slot, Type::Long), 0);
    // The check must precede the cast below, which turns the number straight into a Type and so
    // depends on the enumerators having the same values as the type codes.
    if (code < 1 || code > 15 || code == 8 || code == 10 || code == 11)
      throw Error("INDGEN: Illegal type code for TYPE: " + std::to_string(code) + ".");
    type = static_cast<Type>(code);
  }
  // Runs after TYPE and in the order of kFlags, so a flag overrides TYPE and the last set flag in
  // that list wins: /LONG, /BYTE gives LONG, however the call orders them.
  for (const auto& [name, t] : kFlags)
    if (flag(c, name)) type = t;
  // SINDGEN's strings are LONG's free format; every other type converts exactly from LONG64.
  const Value counted = type == Type::String ? *makeArray<Type::Long, true>(in, c) : *makeArray<Type::Long64, true>(in, c);
  return convert(counted, type);
}

template <Type T>
Result convertTo(Interpreter&, BuiltinCall& c) {
  // TYPE takes precedence over T. Of the table rows built on this template, FIX is the one that
  // lists the keyword; the others convert to their own T.
  if (c.keyword("TYPE")) return convertToTypeCode(c, firstArgument(c));
  return convert(firstArgument(c), T);
}

// BYTE of a string gives its characters' codes (a byte array); of numbers, it converts them.
Result toByte(Interpreter&, BuiltinCall& c) {
  const Value& v = firstArgument(c);
  if (v.type != Type::String) return convert(v, Type::Byte);
  // An array of strings needs one common row length for its bytes, so it goes to a helper, while a
  // scalar is handled here.
  if (v.array) return stringArrayBytes(v);
  Value r = Value::zeros(Type::Byte, 0, true);
  // Iterating as unsigned char keeps codes above 127 positive, in the range 128 to 255. 'Hi' gives
  // [72, 105].
  for (unsigned char ch : v.strings[0]) r.ints.push_back(ch);
  // The empty string has no characters to list, so the result becomes a scalar 0 instead of an
  // array without elements.
  if (r.ints.empty()) r = Value::integer(Type::Byte, 0);
  return r;
}

// Each row gives the name, whether it is a function, the least and greatest number of positional
// arguments (-1 for no upper limit), the keywords, a flag set for OBJ_NEW alone, and the handler.
// Array makers take up to 8 dimensions, and REPLICATE up to 9 arguments because its value comes
// first. Several names may share a handler, as PTR_FREE and HEAP_FREE do. Names must be in the
// case that findBuiltin is given, as it compares them exactly.
const std::vector<Builtin>& table() {
  // Built on the first call and kept for the rest of the run, so pointers to its rows stay usable;
  // C++ makes this first construction happen once even with several threads.
  static const std::vector<Builtin> kTable = {
      {"PRINT", false, 0, -1, {"FORMAT"}, false, printItems},
      {"HELP", false, 0, -1, {"BRIEF", "DLM", "HEAP_VARIABLES", "OBJECTS", "ROUTINES", "STRUCTURES"}, false, help},
      {"WAIT", false, 1, 1, {}, false, waitSeconds},
      {"OBJ_DESTROY", false, 0, -1, {}, false, objDestroy},
      {"DLM_LOAD", false, 0, -1, {}, false, dlmLoad},
      {"EXIT", false, 0, 0, {"STATUS", "NO_CONFIRM"}, false, exitConsole},
      {"OBJ_NEW", true, 0, -1, {}, true, objNew},
      {"OBJ_VALID", true, 0, 1, {}, false, objValid},
      {"OBJ_CLASS", true, 0, 1, {"COUNT", "SUPERCLASS"}, false, objClass},
      {"OBJ_ISA", true, 2, 2, {}, false, objIsa},
      {"OBJ_HASMETHOD", true, 2, 2, {}, false, objHasMethod},
      {"N_ELEMENTS", true, 1, 1, {}, false, nElements},
      {"N_PARAMS", true, 0, 0, {}, false, nParams},
      {"KEYWORD_SET", true, 1, 1, {}, false, keywordSet},
      {"STRING", true, 1, -1, {"FORMAT"}, false, toString},
      {"STRLEN", true, 1, 1, {}, false, strLength},
      {"STRTRIM", true, 1, 2, {}, false, strtrim},
      {"STRUPCASE", true, 1, 1, {}, false, changeCase<true>},
      {"STRLOWCASE", true, 1, 1, {}, false, changeCase<false>},
      {"GETENV", true, 1, 1, {}, false, getEnv},
      {"COMMAND_LINE_ARGS", true, 0, 0, {}, false, commandLineArgs},
      {"ROUTINE_FILEPATH", true, 0, 0, {}, false, routineFilepath},
      {"BYTE", true, 1, 1, {}, false, toByte},
      {"MESSAGE", false, 0, 1, {"CONTINUE", "INFORMATIONAL", "IOERROR", "LEVEL", "NONAME", "NOPREFIX",
                                "NOPRINT", "RESET", "TRACEBACK", "BLOCK", "NAME"}, false, message},
      {"ON_ERROR", false, 1, 1, {}, false, onError},
      {"BYTARR", true, 1, 8, {"NOZERO"}, false, makeArray<Type::Byte, false>},
      {"INTARR", true, 1, 8, {"NOZERO"}, false, makeArray<Type::Int, false>},
      {"UINTARR", true, 1, 8, {"NOZERO"}, false, makeArray<Type::UInt, false>},
      {"LONARR", true, 1, 8, {"NOZERO"}, false, makeArray<Type::Long, false>},
      {"ULONARR", true, 1, 8, {"NOZERO"}, false, makeArray<Type::ULong, false>},
      {"LON64ARR", true, 1, 8, {"NOZERO"}, false, makeArray<Type::Long64, false>},
      {"ULON64ARR", true, 1, 8, {"NOZERO"}, false, makeArray<Type::ULong64, false>},
      {"FLTARR", true, 1, 8, {"NOZERO"}, false, makeArray<Type::Float, false>},
      {"DBLARR", true, 1, 8, {"NOZERO"}, false, makeArray<Type::Double, false>},
      {"COMPLEXARR", true, 1, 8, {"NOZERO"}, false, makeArray<Type::Complex, false>},
      {"DCOMPLEXARR", true, 1, 8, {"NOZERO"}, false, makeArray<Type::DComplex, false>},
      {"STRARR", true, 1, 8, {}, false, makeArray<Type::String, false>},
      {"BINDGEN", true, 1, 8, {}, false, makeArray<Type::Byte, true>},
      {"INDGEN", true, 1, 8, {"BYTE", "COMPLEX", "DCOMPLEX", "DOUBLE", "FLOAT", "L64", "LONG", "STRING", "TYPE",
                              "UINT", "UL64", "ULONG"}, false, indexArray},
      {"UINDGEN", true, 1, 8, {}, false, makeArray<Type::UInt, true>},
      {"LINDGEN", true, 1, 8, {}, false, makeArray<Type::Long, true>},
      {"ULINDGEN", true, 1, 8, {}, false, makeArray<Type::ULong, true>},
      {"L64INDGEN", true, 1, 8, {}, false, makeArray<Type::Long64, true>},
      {"UL64INDGEN", true, 1, 8, {}, false, makeArray<Type::ULong64, true>},
      {"FINDGEN", true, 1, 8, {}, false, makeArray<Type::Float, true>},
      {"DINDGEN", true, 1, 8, {}, false, makeArray<Type::Double, true>},
      {"CINDGEN", true, 1, 8, {}, false, makeArray<Type::Complex, true>},
      {"DCINDGEN", true, 1, 8, {}, false, makeArray<Type::DComplex, true>},
      {"SINDGEN", true, 1, 8, {}, false, makeArray<Type::String, true>},
      {"ARG_PRESENT", true, 1, 1, {}, false, argPresent},
      {"ROUTINE_NAMES", true, 0, 2, {"FETCH", "LEVEL", "STORE", "VARIABLES"}, false, routineNames},
      {"N_TAGS", true, 1, 1, {}, false, nTags},
      {"TAG_NAMES", true, 1, 1, {"STRUCTURE_NAME"}, false, tagNames},
      {"REPLICATE", true, 2, 9, {}, false, replicate},
      {"PTR_NEW", true, 0, 1, {"ALLOCATE_HEAP", "NO_COPY"}, false, ptrNew},
      {"PTR_VALID", true, 0, 1, {}, false, ptrValid},
      {"PTR_FREE", false, 0, -1, {}, false, ptrFree},
      {"HEAP_REFCOUNT", true, 1, 1, {}, false, heapRefcount},
      {"HEAP_FREE", false, 1, 1, {"OBJ", "PTR", "VERBOSE"}, false, ptrFree},
      {"PTRARR", true, 1, 8, {"ALLOCATE_HEAP", "NOZERO"}, false, ptrArr},
      {"EXECUTE", true, 1, 3, {}, false, executeString},
      {"STOP", false, 0, -1, {}, false, stop},
      {"RETALL", false, 0, 0, {}, false, retall},
      {"FIX", true, 1, 1, {"TYPE"}, false, convertTo<Type::Int>},
      {"UINT", true, 1, 1, {}, false, convertTo<Type::UInt>},
      {"LONG", true, 1, 1, {}, false, convertTo<Type::Long>},
      {"ULONG", true, 1, 1, {}, false, convertTo<Type::ULong>},
      {"LONG64", true, 1, 1, {}, false, convertTo<Type::Long64>},
      {"ULONG64", true, 1, 1, {}, false, convertTo<Type::ULong64>},
      {"FLOAT", true, 1, 1, {}, false, convertTo<Type::Float>},
      {"DOUBLE", true, 1, 1, {}, false, convertTo<Type::Double>},
      // Complex numbers (complex_routines.cpp)
      {"COMPLEX", true, 1, 2, {"DOUBLE"}, false, makeComplex},
      {"DCOMPLEX", true, 1, 2, {}, false, makeComplex},
      {"REAL_PART", true, 1, 1, {}, false, complexPart},
      {"IMAGINARY", true, 1, 1, {}, false, complexPart},
      {"CONJ", true, 1, 1, {}, false, conjugate},
      {"SIN", true, 1, 1, {}, false, sine},
      // Collections (collections.cpp)
      {"LIST", true, 0, -1, {"EXTRACT", "LENGTH", "NO_COPY"}, false, makeList},
      {"HASH", true, 0, -1, {"FOLD_CASE", "NO_COPY"}, false, makeHash},
      {"ORDEREDHASH", true, 0, -1, {"FOLD_CASE", "NO_COPY"}, false, makeOrderedHash},
      // Formatted and file input and output (text_io.cpp)
      {"OPENR", false, 2, 2, {"GET_LUN", "ERROR"}, false, openFile},
      {"OPENW", false, 2, 2, {"GET_LUN", "APPEND", "ERROR"}, false, openFile},
      {"OPENU", false, 2, 2, {"GET_LUN", "APPEND", "ERROR"}, false, openFile},
      {"PRINTF", false, 1, -1, {"FORMAT"}, false, printToFile},
      {"READF", false, 1, -1, {"FORMAT"}, false, readFromFile},
      {"READS", false, 1, -1, {"FORMAT"}, false, readFromString},
      {"CLOSE", false, 0, -1, {"ALL"}, false, closeFiles},
      {"FREE_LUN", false, 0, -1, {}, false, closeFiles},
      {"GET_LUN", false, 1, 1, {}, false, getLun},
      {"EOF", true, 1, 1, {}, false, endOfFile},
      {"POINT_LUN", false, 2, 2, {}, false, pointLun},
      {"ON_IOERROR", false, 1, 1, {}, false, onIoError},
      // Arrays and maths.
      {"OBJARR", true, 1, 8, {"NOZERO"}, false, objArr},
      {"WHERE", true, 1, 2, {"COMPLEMENT", "COUNT", "NCOMPLEMENT", "NULL"}, false, whereNonZero},
      {"SORT", true, 1, 1, {}, false, sortIndices},
      {"UNIQ", true, 1, 2, {}, false, uniqIndices},
      {"REVERSE", true, 1, 2, {}, false, reverseArray},
      {"SHIFT", true, 2, 9, {}, false, shiftArray},
      {"REFORM", true, 1, 9, {"OVERWRITE"}, false, reformArray},
      {"TRANSPOSE", true, 1, 1, {}, false, transposeArray},
      {"ARRAY_EQUAL", true, 2, 2, {"NO_TYPECONV"}, false, arrayEqual},
      {"TOTAL", true, 1, 2, {"CUMULATIVE", "DOUBLE", "INTEGER", "NAN", "PRESERVE_TYPE"}, false, total},
      {"PRODUCT", true, 1, 2, {"CUMULATIVE", "NAN"}, false, product},
      {"MEAN", true, 1, 1, {"DOUBLE", "NAN"}, false, mean},
      {"VARIANCE", true, 1, 1, {"DOUBLE", "NAN"}, false, variance},
      {"STDDEV", true, 1, 1, {"DOUBLE", "NAN"}, false, stddev},
      {"MEDIAN", true, 1, 2, {"DOUBLE", "EVEN"}, false, median},
      {"MIN", true, 1, 2, {"DIMENSION", "MAX", "NAN"}, false, minimum},
      {"MAX", true, 1, 2, {"DIMENSION", "MIN", "NAN"}, false, maximum},
      {"HISTOGRAM", true, 1, 1, {"BINSIZE", "MAX", "MIN"}, false, histogram},
      {"VALUE_LOCATE", true, 2, 2, {}, false, valueLocate},
      {"INTERPOL", true, 2, 3, {}, false, interpol},
      {"ROTATE", true, 2, 2, {}, false, rotateArray},
      {"REBIN", true, 2, 9, {"SAMPLE"}, false, rebinArray},
      {"MAKE_ARRAY", true, 0, 8, {"BYTE", "COMPLEX", "DCOMPLEX", "DIMENSION", "DOUBLE", "FLOAT", "INDEX", "INTEGER", "L64", "LONG",
                                  "NOZERO", "STRING", "TYPE", "UINT", "UL64", "ULONG", "VALUE"}, false, makeArrayOf},
      {"COS", true, 1, 1, {}, false, realFunction},
      {"TAN", true, 1, 1, {}, false, realFunction},
      {"ASIN", true, 1, 1, {}, false, realFunction},
      {"ACOS", true, 1, 1, {}, false, realFunction},
      {"SINH", true, 1, 1, {}, false, realFunction},
      {"COSH", true, 1, 1, {}, false, realFunction},
      {"TANH", true, 1, 1, {}, false, realFunction},
      {"SQRT", true, 1, 1, {}, false, realFunction},
      {"EXP", true, 1, 1, {}, false, realFunction},
      {"ALOG", true, 1, 1, {}, false, realFunction},
      {"ALOG10", true, 1, 1, {}, false, realFunction},
      {"ATAN", true, 1, 2, {}, false, arcTangent},
      {"ABS", true, 1, 1, {}, false, absolute},
      {"FLOOR", true, 1, 1, {"L64"}, false, rounding},
      {"CEIL", true, 1, 1, {"L64"}, false, rounding},
      {"ROUND", true, 1, 1, {"L64"}, false, rounding},
      {"FINITE", true, 1, 1, {"INFINITY", "NAN"}, false, finite},
      {"ISHFT", true, 2, 2, {}, false, bitShift},
      {"RANDOMU", true, 1, 9, {"DOUBLE", "NORMAL"}, false, randomNumbers},
      {"RANDOMN", true, 1, 9, {"DOUBLE", "NORMAL"}, false, randomNumbers},
      // Strings, types and system, files (the library's string, system and file routines)
      {"STRMID", true, 2, 3, {"REVERSE_OFFSET"}, false, strMid},
      {"STRPOS", true, 2, 3, {"REVERSE_OFFSET", "REVERSE_SEARCH"}, false, strPos},
      {"STRPUT", false, 2, 3, {}, false, strPut},
      {"STRSPLIT", true, 1, 2, {"COUNT", "EXTRACT", "FOLD_CASE", "LENGTH", "PRESERVE_NULL", "REGEX"}, false, strSplit},
      {"STRJOIN", true, 1, 2, {"SINGLE"}, false, strJoin},
      {"STRCOMPRESS", true, 1, 1, {"REMOVE_ALL"}, false, strCompress},
      {"STRCMP", true, 2, 3, {"FOLD_CASE"}, false, strCmp},
      {"STRMATCH", true, 2, 2, {"FOLD_CASE"}, false, strMatch},
      {"STREGEX", true, 2, 2, {"BOOLEAN", "EXTRACT", "FOLD_CASE", "LENGTH", "SUBEXPR"}, false, strRegex},
      {"SIZE", true, 1, 1, {"DIMENSIONS", "L64", "N_DIMENSIONS", "N_ELEMENTS", "SNAME", "STRUCTURE", "TNAME", "TYPE"}, false, sizeOf},
      {"ISA", true, 1, 2, {"ARRAY", "COMPLEX", "FLOAT", "INTEGER", "NULL", "NUMBER", "SCALAR", "STRING"}, false, isA},
      {"TYPENAME", true, 1, 1, {}, false, typeNameOf},
      {"SYSTIME", true, 0, 2, {"JULIAN", "SECONDS", "UTC"}, false, sysTime},
      {"TIC", false, 0, 0, {}, false, ticStart},
      {"TOC", false, 0, 0, {}, false, tocPrint},
      {"TOC", true, 0, 0, {}, false, tocElapsed},
      {"SETENV", false, 1, 1, {}, false, setEnv},
      {"DEFSYSV", false, 1, 3, {"EXISTS"}, false, defSysV},
      {"FILE_TEST", true, 1, 1, {"DIRECTORY", "EXECUTABLE", "READ", "REGULAR", "SYMLINK", "WRITE", "ZERO_LENGTH"}, false, fileTest},
      {"FILE_SEARCH", true, 0, 2, {"COUNT", "FOLD_CASE", "MARK_DIRECTORY", "TEST_DIRECTORY", "TEST_REGULAR"}, false, fileSearch},
      {"FILE_BASENAME", true, 1, 2, {"FOLD_CASE"}, false, fileBasename},
      {"FILE_DIRNAME", true, 1, 1, {"MARK_DIRECTORY"}, false, fileDirname},
      {"FILEPATH", true, 1, 1, {"ROOT_DIR", "SUBDIRECTORY", "TERMINAL", "TMP"}, false, filePath},
      {"FILE_LINES", true, 1, 1, {}, false, fileLines},
      {"FILE_MKDIR", false, 1, -1, {}, false, fileMkdir},
      {"FILE_DELETE", false, 1, -1, {"ALLOW_NONEXISTENT", "QUIET", "RECURSIVE"}, false, fileDelete},
      {"FILE_MOVE", false, 2, 2, {"OVERWRITE"}, false, fileMove},
      {"FILE_COPY", false, 2, 2, {"OVERWRITE", "RECURSIVE"}, false, fileCopy},
      {"FILE_INFO", true, 1, 1, {}, false, fileInfo},
      {"FILE_WHICH", true, 1, 2, {"INCLUDE_CURRENT_DIR"}, false, fileWhich},
      {"CD", false, 0, 1, {"CURRENT"}, false, changeDirectory},
  };
  return kTable;
}

}  // namespace

// The kind is part of the key: TOC has two rows, one printing as a procedure and one returning a
// value as a function. Scans the rows in order and returns the first hit, so a second row with the
// same name and kind would have no effect. Null means there is no such built-in of that kind, and
// the returned row belongs to the table and must not be deleted.
const Builtin* findBuiltin(std::string_view name, bool function) {
  for (const Builtin& b : table())
    if (b.function == function && name == b.name) return &b;
  return nullptr;
}

}  // namespace console

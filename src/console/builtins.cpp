/*
 * Implements the console's general built-in routines and the lookup that finds them by name.
 * findBuiltin scans a fixed table whose rows tie a name and its kind, procedure or function, to a
 * handler. A handler gets the interpreter and a BuiltinCall, picks its positional arguments and
 * keywords out of one mixed list, and returns a value, or nullopt for a procedure. Bad arguments
 * are reported by throwing Error, and EXIT leaves by throwing ExitRequest. Handlers read variables
 * through shared slots, so whether an undefined variable is an error depends on whether they go
 * through defined().
 */
#include "builtins.h"
#include "builtins_math.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "error.h"
#include "format.h"
#include "interpreter.h"
#include "module_registry.h"

namespace console {

// Returns indices into args, not the arguments themselves, so the same index also finds the name
// in names. With args (a, KEY=1, b) the result is 0, 2.
std::vector<std::size_t> BuiltinCall::positional() const {
  std::vector<std::size_t> r;
  for (std::size_t i = 0; i < args.size(); ++i)
    if (args[i].keyword.empty()) r.push_back(i);
  return r;
}

// The caller gives the full name and the passed keyword may be a shortened form of it: STAT is
// found when STATUS is asked for. The first match wins, and null means the keyword was not passed.
const PassedArgument* BuiltinCall::keyword(std::string_view name) const {
  for (const PassedArgument& a : args)
    if (!a.keyword.empty() && name.substr(0, a.keyword.size()) == a.keyword) return &a;
  return nullptr;
}

// The index counts within args, so take it from positional(). An argument with no variable name is
// reported as <Expression>.
const Value& BuiltinCall::defined(std::size_t i) const {
  if (!args[i].slot->defined())
    throw Error(routine + ": Variable is undefined: " + (names[i].empty() ? "<Expression>" : names[i]) + ".");
  return *args[i].slot;
}

// Resolves a written keyword to its full name. An exact match wins at once, even if it also begins
// a longer name: with MIN and MINIMUM, MIN is accepted but MI is ambiguous. The comparison is
// case-sensitive.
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

// Goes through positional() because a keyword may be written before the first positional argument.
const Value& firstArgument(BuiltinCall& c) { return c.defined(c.positional().at(0)); }

Value scalarString(const BuiltinCall& c, std::size_t i) {
  const Value& v = c.defined(i);
  if (v.type != Type::String || v.array)
    throw Error(c.routine + ": String expression required in this context: " +
                (c.names[i].empty() ? "<Expression>" : c.names[i]) + ".");
  return v;
}

// Every argument is checked before anything is written, so an undefined one leaves no partial
// line.
Result printItems(Interpreter& in, BuiltinCall& c) {
  std::vector<Value> items;
  for (std::size_t i : c.positional()) items.push_back(c.defined(i));
  in.out() << formatLine(items) << '\n';
  in.out().flush();
  return std::nullopt;
}

// Reads slots directly instead of through defined(), so an undefined variable can be described
// rather than raise an error. A non-zero DLM takes precedence over positional arguments; with
// neither, every variable is listed.
Result help(Interpreter& in, BuiltinCall& c) {
  if (const PassedArgument* dlm = c.keyword("DLM"); dlm && dlm->slot->defined() && intAt(*dlm->slot, 0)) {
    if (in.modules()) in.modules()->help(in.out());
    return std::nullopt;
  }
  const std::vector<std::size_t> pos = c.positional();
  if (pos.empty()) {
    for (const auto& [name, slot] : in.variables()) in.out() << helpLine(name, *slot) << '\n';
    return std::nullopt;
  }
  for (std::size_t i : pos)
    in.out() << helpLine(c.names[i].empty() ? "<Expression>" : c.names[i], *c.args[i].slot) << '\n';
  return std::nullopt;
}

Result waitSeconds(Interpreter& in, BuiltinCall& c) {
  const Value& v = firstArgument(c);
  if (!isNumericType(v.type) || v.array) throw Error("WAIT: Expression must be a scalar number.");
  const double seconds = realAt(v, 0);
  // Written as a negated comparison so that NaN returns at once too, along with zero and negative
  // times.
  if (in.options().fuzzing || !(seconds > 0)) return std::nullopt;
  // The cap is one day: WAIT, 100000 sleeps 86400 seconds. It also keeps huge or infinite values
  // out of the duration conversion.
  std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, 86400.0)));
  return std::nullopt;
}

Result objNew(Interpreter& in, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  // Without a class name the result is the null reference, id 0, which OBJ_DESTROY skips and
  // OBJ_VALID reports as 0.
  if (pos.empty()) return Value::object(0);
  std::string cls = scalarString(c, pos[0]).strings[0];
  std::transform(cls.begin(), cls.end(), cls.begin(), [](unsigned char ch) { return std::toupper(ch); });
  // Must come before the structureDefined test, since loading a module may be what defines the
  // class.
  if (in.modules() && !in.options().fuzzing) in.modules()->ensureClass(cls);
  if (cls.empty() || !host::structureDefined(cls))
    throw Error("Attempt to call undefined procedure/function: '" + cls + "__DEFINE'.");
  // Only the class name is dropped; the other arguments keep their order and keywords. Its index
  // is not always 0, because a keyword may precede it.
  std::vector<PassedArgument> rest;
  for (std::size_t i = 0; i < c.args.size(); ++i)
    if (i != pos[0]) rest.push_back(c.args[i]);
  return Value::object(newHostObject(cls, rest));
}

// Arguments are handled in turn, so an error at a later one leaves the objects of earlier ones
// destroyed. Null references are skipped.
Result objDestroy(Interpreter&, BuiltinCall& c) {
  for (std::size_t i : c.positional()) {
    const Value& v = c.defined(i);
    if (v.type != Type::ObjRef) throw Error("OBJ_DESTROY: Object reference type required in this context.");
    for (std::int64_t id : v.ints)
      if (id != 0) {
        try {
          host::destroyObject(static_cast<std::uint32_t>(id));
        } catch (const host::CallFailed& e) {
          throw Error(e.what(), true);
        }
      }
  }
  return std::nullopt;
}

Result objValid(Interpreter&, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  if (pos.empty()) return Value::integer(Type::Byte, 0);
  const Value& v = c.defined(pos[0]);
  // Starts with no elements and gains one per element of v. The type test comes first in the
  // condition below because only then does ints hold object ids.
  Value r = Value::zeros(Type::Byte, 0, v.array);
  for (std::size_t i = 0; i < v.size(); ++i)
    r.ints.push_back(v.type == Type::ObjRef && v.ints[i] != 0 &&
                     host::objectValid(static_cast<std::uint32_t>(v.ints[i])));
  return r;
}

Result dlmLoad(Interpreter& in, BuiltinCall& c) {
  if (in.options().fuzzing) throw Error("DLM_LOAD: Modules cannot be loaded here.");
  for (std::size_t i : c.positional()) {
    const Value& v = c.defined(i);
    if (v.type != Type::String) throw Error("DLM_LOAD: String expression required in this context.");
    for (const std::string& name : v.strings) {
      // Tested per name so that the message can say which module was wanted. Names before a
      // failing one have already been loaded.
      if (!in.modules()) throw Error("DLM_LOAD: DLM not found: " + name + ".");
      in.modules()->load(name);
    }
  }
  return std::nullopt;
}

// Throws instead of ending the process, so the stack unwinds to whoever catches ExitRequest. An
// undefined or non-numeric STATUS leaves the status at 0.
Result exitConsole(Interpreter&, BuiltinCall& c) {
  int status = 0;
  if (const PassedArgument* s = c.keyword("STATUS"); s && s->slot->defined() && isNumericType(s->slot->type))
    status = static_cast<int>(wrapInteger(Type::Long, intAt(*s->slot, 0)));
  throw ExitRequest{status};
}

// Asks the slot for its size without defined(), so an undefined variable is not rejected here.
Result nElements(Interpreter&, BuiltinCall& c) {
  return Value::integer(Type::Long, static_cast<std::int64_t>(c.args[c.positional().at(0)].slot->size()));
}

Result nParams(Interpreter& in, BuiltinCall&) { return Value::integer(Type::Long, in.positionalCount()); }

// An array counts as set when it has elements, whatever their values, so [0] is set while a scalar
// 0 is not. The array test comes first because the scalar branches read element 0, which an empty
// array lacks. An undefined variable is simply not set.
Result keywordSet(Interpreter&, BuiltinCall& c) {
  const Value& v = *c.args[c.positional().at(0)].slot;
  bool set = false;
  if (v.array) set = v.size() > 0;
  else if (v.type == Type::String) set = !v.strings[0].empty();
  else if (isRealType(v.type)) set = v.reals[0] != 0.0;
  else if (v.defined()) set = v.ints[0] != 0;
  return Value::integer(Type::Int, set);
}

Result toString(Interpreter&, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  // A lone array is converted element by element and stays an array; any other argument list is
  // joined into one string, formatted as PRINT would.
  if (pos.size() == 1 && c.defined(pos[0]).array) return convert(c.defined(pos[0]), Type::String);
  std::vector<Value> items;
  for (std::size_t i : pos) items.push_back(c.defined(i));
  return Value::string(formatLine(items));
}

Result strLength(Interpreter&, BuiltinCall& c) {
  const Value s = convert(firstArgument(c), Type::String);
  Value r = Value::zeros(Type::Long, 0, s.array);
  // Counts bytes, not characters: a two-byte UTF-8 letter adds 2.
  for (const std::string& x : s.strings) r.ints.push_back(static_cast<std::int64_t>(x.size()));
  return r;
}

// Mode 0, the default, trims the end, 1 the start and 2 both; other modes change nothing. "  ab "
// becomes "  ab", "ab " and "ab" respectively. Reads pos[0] unchecked, so at least one positional
// argument must have been passed.
Result strtrim(Interpreter&, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  Value s = convert(c.defined(pos[0]), Type::String);
  const std::int64_t mode = pos.size() > 1 ? intAt(convert(c.defined(pos[1]), Type::Long), 0) : 0;
  for (std::string& x : s.strings) {
    // For a string of blanks only, the search gives npos, and npos + 1 wraps to 0, so the whole
    // string is erased.
    if (mode == 0 || mode == 2) x.erase(x.find_last_not_of(" \t") + 1);
    // Here npos is limited to the string's size, which again erases everything.
    if (mode == 1 || mode == 2) x.erase(0, std::min(x.find_first_not_of(" \t"), x.size()));
  }
  return s;
}

template <bool Upper>
Result changeCase(Interpreter&, BuiltinCall& c) {
  Value s = convert(firstArgument(c), Type::String);
  // The cast to unsigned char is required: toupper and tolower are undefined for negative values,
  // which a plain char may hold.
  for (std::string& x : s.strings)
    for (char& ch : x) ch = static_cast<char>(Upper ? std::toupper(static_cast<unsigned char>(ch))
                                                    : std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

Result getEnv(Interpreter&, BuiltinCall& c) {
  const char* v = std::getenv(scalarString(c, c.positional().at(0)).strings[0].c_str());
  // An unset variable and one set to an empty string give the same result.
  return Value::string(v ? v : "");
}

Result commandLineArgs(Interpreter& in, BuiltinCall&) {
  const auto& args = in.options().commandLineArgs;
  // No arguments gives a scalar empty string, not an array without elements.
  if (args.empty()) return Value::string("");
  Value r = Value::zeros(Type::String, 0, true);
  r.strings = args;
  return r;
}

template <Type T>
Result convertTo(Interpreter&, BuiltinCall& c) { return convert(firstArgument(c), T); }

// Built once, on the first call, and never changed afterwards, so the row pointers that
// findBuiltin hands out stay valid.
const std::vector<Builtin>& table() {
  static const std::vector<Builtin> kTable = {
      {"PRINT", false, 0, -1, {}, false, printItems},
      {"HELP", false, 0, -1, {"DLM"}, false, help},
      {"WAIT", false, 1, 1, {}, false, waitSeconds},
      {"OBJ_DESTROY", false, 0, -1, {}, false, objDestroy},
      {"DLM_LOAD", false, 0, -1, {}, false, dlmLoad},
      {"EXIT", false, 0, 0, {"STATUS", "NO_CONFIRM"}, false, exitConsole},
      {"OBJ_NEW", true, 0, -1, {}, true, objNew},
      {"OBJ_VALID", true, 0, 1, {}, false, objValid},
      {"N_ELEMENTS", true, 1, 1, {}, false, nElements},
      {"N_PARAMS", true, 0, 0, {}, false, nParams},
      {"KEYWORD_SET", true, 1, 1, {}, false, keywordSet},
      {"STRING", true, 1, -1, {}, false, toString},
      {"STRLEN", true, 1, 1, {}, false, strLength},
      {"STRTRIM", true, 1, 2, {}, false, strtrim},
      {"STRUPCASE", true, 1, 1, {}, false, changeCase<true>},
      {"STRLOWCASE", true, 1, 1, {}, false, changeCase<false>},
      {"GETENV", true, 1, 1, {}, false, getEnv},
      {"COMMAND_LINE_ARGS", true, 0, 0, {}, false, commandLineArgs},
      {"BYTE", true, 1, 1, {}, false, convertTo<Type::Byte>},
      {"FIX", true, 1, 1, {}, false, convertTo<Type::Int>},
      {"UINT", true, 1, 1, {}, false, convertTo<Type::UInt>},
      {"LONG", true, 1, 1, {}, false, convertTo<Type::Long>},
      {"ULONG", true, 1, 1, {}, false, convertTo<Type::ULong>},
      {"LONG64", true, 1, 1, {}, false, convertTo<Type::Long64>},
      {"FLOAT", true, 1, 1, {}, false, convertTo<Type::Float>},
      {"DOUBLE", true, 1, 1, {}, false, convertTo<Type::Double>},
      {"FINDGEN", true, 1, 1, {}, false, findgen},
      {"SIN", true, 1, 1, {}, false, sine},
  };
  return kTable;
}

}  // namespace

// The name must match in full and in upper case, as the rows are written. Kind is part of the key,
// so PRINT looked up as a function gives null.
const Builtin* findBuiltin(std::string_view name, bool function) {
  for (const Builtin& b : table())
    if (b.function == function && name == b.name) return &b;
  return nullptr;
}

}  // namespace console

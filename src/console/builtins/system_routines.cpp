/*
 * Implements the type queries, the clock, the environment and the system variables that live
 * outside the interpreter. Two function-local statics hold the state that outlasts a call: the
 * table of variables made by DEFSYSV and the time of the last TIC. DEFSYSV fills the table and
 * librarySystemVariable reads it, after trying the built-in names; DEFSYSV also uses that lookup
 * to learn whether a name is taken. TIC must run before either form of TOC.
 */
#include "system_routines.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <numbers>

#include "builtin_arguments.h"
#include "format.h"
#include "interpreter.h"

namespace console {
namespace {

std::string upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// What TYPENAME calls a value: its type, a structure's name (ANONYMOUS) or an object's class.
std::string typeNameText(const Value& v) {
  if (v.type == Type::Struct) return v.def->name.empty() ? "ANONYMOUS" : v.def->name;
  // A null reference (0) or an object without a class name falls through to the plain type name.
  if (v.type == Type::ObjRef && v.size() > 0 && v.ints[0] != 0) {
    const std::string cls = host::objectClass(static_cast<std::uint32_t>(v.ints[0]));
    if (!cls.empty()) return cls;
  }
  return typeName(v.type);
}

// Makes a one-dimensional array even from a single number, so callers that want a scalar must
// build it themselves.
Value integers(Type t, const std::vector<std::int64_t>& xs) {
  Value r = Value::zeros(t, 0, true);
  r.ints = xs;
  return r;
}

// Builds a scalar structure with its own new definition. Tags, zero values and fields are filled
// in the same order, because a tag's index in the definition also selects its field.
Value structOf(const std::string& name, const std::vector<std::pair<std::string, Value>>& tags) {
  auto def = std::make_shared<StructDef>();
  def->name = name;
  std::vector<Value> fields;
  for (const auto& [tag, value] : tags) {
    def->tags.push_back(tag);
    def->zero.push_back(zeroLike(value));
    fields.push_back(value);
  }
  return Value::structure(def, fields);
}

// A variable made by DEFSYSV; once readOnly is set, defSysV refuses to define it again.
struct UserVariable {
  Value value;
  bool readOnly;
};
// Keyed by the upper-case name with its '!', as defSysV stores it. One table serves the whole
// process, so interpreters in the same process share it.
std::map<std::string, UserVariable>& userVariables() {
  static std::map<std::string, UserVariable> vars;
  return vars;
}

// Empty until the first TIC, which lets TOC tell "never started" from a start time of 0.
std::optional<double>& ticTime() {
  static std::optional<double> t;
  return t;
}

// Wall-clock time, so that SYSTIME can turn it into a date; a change of the system clock between
// TIC and TOC therefore shows in the elapsed time.
double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Value versionStructure() {
  return structOf("", {{"ARCH", Value::string(sizeof(void*) == 8 ? "x86_64" : "x86")},
                       {"OS", Value::string("linux")},
                       {"OS_FAMILY", Value::string("unix")},
                       {"OS_NAME", Value::string("linux")},
                       {"RELEASE", Value::string("8.0")},
                       {"BUILD_DATE", Value::string(__DATE__)},
                       {"MEMORY_BITS", Value::integer(Type::Int, sizeof(void*) * 8)},
                       {"FILE_OFFSET_BITS", Value::integer(Type::Int, 64)}});
}

// The F_ and D_ fields start from the same double values and differ only in the type they are
// given.
Value valuesStructure() {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  return structOf("", {{"F_INFINITY", Value::real(Type::Float, inf)}, {"F_NAN", Value::real(Type::Float, nan)},
                       {"D_INFINITY", Value::real(Type::Double, inf)}, {"D_NAN", Value::real(Type::Double, nan)}});
}

}  // namespace

// The built-in names are tested before the user's table, so an entry there could not hide them.
// The structures and !PATH are built afresh on each call, so !PATH follows a SETENV made during
// the session.
std::optional<Value> librarySystemVariable(const std::string& name, const std::string& tag) {
  std::optional<Value> v;
  // The value is rounded to single precision first, so that it holds no more digits than its Float
  // type can carry.
  if (name == "!DTOR") v = Value::real(Type::Float, roundToFloat(std::numbers::pi / 180));
  else if (name == "!RADEG") v = Value::real(Type::Float, roundToFloat(180 / std::numbers::pi));
  else if (name == "!VALUES") v = valuesStructure();
  else if (name == "!VERSION") v = versionStructure();
  else if (name == "!PATH") v = Value::string(std::getenv("IDL_PATH") ? std::getenv("IDL_PATH") : "");
  else if (auto it = userVariables().find(name); it != userVariables().end()) v = it->second.value;
  // An unknown name gives nullopt even when a tag was asked for; the error below is for known
  // variables only.
  if (!v || tag.empty()) return v;
  if (v->type == Type::Struct && !v->array) {
    const std::size_t t = v->def->tagIndex(tag);
    if (t != std::string::npos) return v->fields[t];
  }
  throw Error("Tag name " + tag + " is undefined for structure " + name + ".");
}

// SIZE(x): [dimensions, the dimensions..., type code, elements]; the keywords pick one part.
std::optional<Value> sizeOf(Interpreter&, BuiltinCall& c) {
  // The slot is read directly, without the check for a defined value, so that an undefined
  // variable can be queried too.
  const Value& v = *c.args[c.positional().at(0)].slot;
  const std::int64_t type = static_cast<std::int64_t>(v.type);
  const auto n = static_cast<std::int64_t>(v.size());
  std::vector<std::int64_t> dims;
  // A scalar leaves dims empty, and so counts as having 0 dimensions in the forms below.
  if (v.array)
    for (std::size_t d : v.shape()) dims.push_back(static_cast<std::int64_t>(d));
  const Type t = keywordFlag(c, "L64") ? Type::Long64 : Type::Long;  // /L64: LONG64 results
  // The first keyword that matches decides the result, so with both /N_ELEMENTS and /TYPE the
  // element count is returned.
  if (keywordFlag(c, "N_ELEMENTS")) return Value::integer(t, n);
  if (keywordFlag(c, "N_DIMENSIONS")) return Value::integer(t, static_cast<std::int64_t>(dims.size()));
  if (keywordFlag(c, "TYPE")) return Value::integer(t, type);
  if (keywordFlag(c, "TNAME")) return Value::string(typeName(v.type));
  if (keywordFlag(c, "SNAME")) return Value::string(v.type == Type::Struct ? v.def->name : "");
  if (keywordFlag(c, "DIMENSIONS")) return dims.empty() ? Value::integer(t, 0) : integers(t, dims);
  if (keywordFlag(c, "STRUCTURE")) {
    // DIMENSIONS has a fixed length, with zeros after the real ones: a 3 by 4 array gives [3, 4,
    // 0, 0, 0, 0, 0, 0].
    std::vector<std::int64_t> eight(8, 0);
    std::copy(dims.begin(), dims.end(), eight.begin());
    return structOf("IDL_SIZE", {{"TYPE_NAME", Value::string(typeName(v.type))},
                                 {"STRUCTURE_NAME", Value::string(v.type == Type::Struct ? v.def->name : "")},
                                 {"TYPE", Value::integer(Type::Int, type)},
                                 {"FILE_LUN", Value::integer(Type::Int, 0)},
                                 {"FILE_OFFSET", Value::integer(Type::Long, 0)},
                                 {"N_ELEMENTS", Value::integer(Type::Long, n)},
                                 {"N_DIMENSIONS", Value::integer(Type::Long, static_cast<std::int64_t>(dims.size()))},
                                 {"DIMENSIONS", integers(Type::Long, eight)}});
  }
  // A 3 by 4 array gives [2, 3, 4, type, 12], so the type's place depends on the number of
  // dimensions; a scalar has it right after the leading 0.
  std::vector<std::int64_t> r{static_cast<std::int64_t>(dims.size())};
  r.insert(r.end(), dims.begin(), dims.end());
  r.push_back(type);
  r.push_back(n);
  return integers(t, r);
}

// ISA(x [, name], /ARRAY, /SCALAR, /NUMBER, /STRING ...): every condition given holds; with
// none, x is defined. `name` is a type, a structure's name or a class in the object's chain.
std::optional<Value> isA(Interpreter& in, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  const Value& v = *c.args[pos[0]].slot;
  bool ok = v.defined();
  if (pos.size() > 1) {
    const std::string name = upper(scalarText(c, pos[1]));
    // typeName's text is compared as it is, while a structure's name is upper-cased first to match
    // the upper-cased argument.
    bool named = name == typeName(v.type) || (v.type == Type::Struct && upper(v.def->name) == name);
    // Reference 0 is the null object, which has no class to look up.
    if (v.type == Type::ObjRef && v.size() > 0 && v.ints[0] != 0) {
      const std::vector<std::string> chain = in.classChain(host::objectClass(static_cast<std::uint32_t>(v.ints[0])));
      // Searching the whole chain makes an object match the name of a superclass as well as its
      // own.
      named = named || std::find(chain.begin(), chain.end(), name) != chain.end();
    }
    ok = ok && named;
  }
  if (keywordFlag(c, "ARRAY")) ok = ok && v.array;
  if (keywordFlag(c, "SCALAR")) ok = ok && !v.array;
  if (keywordFlag(c, "NUMBER")) ok = ok && (isNumericType(v.type) || isComplexType(v.type));
  if (keywordFlag(c, "INTEGER")) ok = ok && isIntegerType(v.type);
  if (keywordFlag(c, "FLOAT")) ok = ok && (isRealType(v.type) || isComplexType(v.type));
  if (keywordFlag(c, "COMPLEX")) ok = ok && isComplexType(v.type);
  if (keywordFlag(c, "STRING")) ok = ok && v.type == Type::String;
  if (keywordFlag(c, "NULL")) ok = v.null;
  return Value::integer(Type::Byte, ok);
}

// Works for an undefined variable too, since the slot is read without a check.
std::optional<Value> typeNameOf(Interpreter&, BuiltinCall& c) {
  return Value::string(typeNameText(*c.args[c.positional().at(0)].slot));
}

// SYSTIME([0 [, seconds]]): the date as 'Tue Dec 22 13:13:22 2026' (of `seconds` since 1970
// when given); SYSTIME(1) or /SECONDS the seconds since 1970; /JULIAN the Julian date; /UTC.
std::optional<Value> sysTime(Interpreter&, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  // A first argument other than 0 means the same as /SECONDS.
  const bool seconds = keywordFlag(c, "SECONDS") || (!pos.empty() && scalarInteger(c, pos[0]) != 0);
  double t = pos.size() > 1 ? realAt(convert(c.defined(pos[1]), Type::Double), 0) : nowSeconds();
  const bool utc = keywordFlag(c, "UTC");
  // /JULIAN wins over a request for seconds, so SYSTIME(1, /JULIAN) still gives a Julian date.
  if (seconds && !keywordFlag(c, "JULIAN")) return Value::real(Type::Double, t);
  // Rounds down rather than towards zero, so that a time before 1970 falls in the right second:
  // -0.5 becomes -1, not 0.
  const std::time_t whole = static_cast<std::time_t>(std::floor(t));
  std::tm parts{};
  if (utc) gmtime_r(&whole, &parts);
  else localtime_r(&whole, &parts);
  if (keywordFlag(c, "JULIAN")) {
    // Shifts by the zone's offset from UTC at that moment, daylight saving included. It starts
    // from t and not from whole, which keeps the fraction of a second.
    const double local = utc ? t : t + static_cast<double>(parts.tm_gmtoff);
    // 2440587.5 is the Julian date of 1970-01-01 00:00, and Julian days begin at noon: with /UTC,
    // 43200 seconds give 2440588.0.
    return Value::real(Type::Double, local / 86400.0 + 2440587.5);
  }
  char text[64];
  std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &parts);
  return Value::string(text);
}

// TIC: starts the clock TOC reads.
std::optional<Value> ticStart(Interpreter&, BuiltinCall&) {
  // A second TIC replaces the first; starts are not stacked.
  ticTime() = nowSeconds();
  return std::nullopt;
}

// Leaves the start time alone, so several TOCs after one TIC all measure from the same moment.
static double secondsSinceTic() {
  if (!ticTime()) throw Error("TOC: TIC must be called first.");
  return nowSeconds() - *ticTime();
}

// TOC: prints "% Time elapsed: S seconds." since TIC.
std::optional<Value> tocPrint(Interpreter& in, BuiltinCall&) {
  std::string text = formatScalar(Value::real(Type::Double, secondsSinceTic()), 0, false);
  // Removes the padding blanks before the number, so that the message has a single space there.
  text.erase(0, text.find_first_not_of(' '));
  in.print("% Time elapsed: " + text + " seconds.\n");
  return std::nullopt;
}

// TOC(): the seconds since TIC.
std::optional<Value> tocElapsed(Interpreter&, BuiltinCall&) { return Value::real(Type::Double, secondsSinceTic()); }

// SETENV, 'NAME=value': sets (or with an empty value clears) a variable of the environment.
std::optional<Value> setEnv(Interpreter&, BuiltinCall& c) {
  // An array sets its elements in order; when one is malformed, those before it have already been
  // set.
  for (const std::string& s : convert(c.defined(c.positional().at(0)), Type::String).strings) {
    // Splits at the first '=', so 'A=b=c' sets A to 'b=c'. An '=' in first place would leave no
    // name and is refused.
    const std::size_t eq = s.find('=');
    if (eq == std::string::npos || eq == 0) throw Error("SETENV: Environment expression must be of the form NAME=VALUE: " + s + ".");
    ::setenv(s.substr(0, eq).c_str(), s.substr(eq + 1).c_str(), 1);
  }
  return std::nullopt;
}

// DEFSYSV, name, value [, read_only], EXISTS=: defines a system variable (or tells whether it
// exists); a read-only one cannot be defined again.
std::optional<Value> defSysV(Interpreter&, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  const std::string name = upper(scalarText(c, pos[0]));
  if (name.size() < 2 || name[0] != '!') throw Error("DEFSYSV: System variable name must begin with '!': " + name + ".");
  // The lookup covers the built-in names and the user's table; the names listed here are taken as
  // well, though that lookup does not know them.
  const bool exists = librarySystemVariable(name, "").has_value() || name == "!PI" || name == "!DPI" ||
                      name == "!NULL" || name == "!ERR" || name == "!ERROR_STATE" || name == "!DLM_PATH";
  // With a name alone this is only a question. With a value too, the answer is stored and the
  // definition goes ahead.
  if (c.keyword("EXISTS")) {
    setOutputKeyword(c, "EXISTS", Value::integer(Type::Long, exists));
    if (pos.size() < 2) return std::nullopt;
  }
  if (pos.size() < 2) throw Error("DEFSYSV: Incorrect number of arguments.");
  const Value& value = c.defined(pos[1]);
  auto it = userVariables().find(name);
  // A name that exists but is not in the user's table is built in, and cannot be redefined.
  if (exists && it == userVariables().end()) throw Error("DEFSYSV: Attempt to write to a readonly variable: " + name + ".");
  if (it != userVariables().end()) {
    if (it->second.readOnly) throw Error("DEFSYSV: Attempt to write to a readonly variable: " + name + ".");
    // A redefinition must keep the type and the number of elements, so code that already uses the
    // variable does not meet another kind of value.
    if (it->second.value.type != value.type || it->second.value.size() != value.size())
      throw Error("DEFSYSV: Conflicting definition for " + name + ".");
  }
  const bool readOnly = pos.size() > 2 && isNonZero(c.defined(pos[2]));
  // The flag is replaced along with the value, so a writable variable can be made read-only by
  // defining it again.
  userVariables()[name] = UserVariable{value, readOnly};
  return std::nullopt;
}

}  // namespace console

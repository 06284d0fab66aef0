/*
 * Carries out formatted and free-form text input and output, for the console, strings and files. A
 * process-wide table maps unit numbers to open files: opening adds an entry, closing erases it,
 * and the routines in between look it up. Output is first built as one string, and input reaches
 * the readers as a function that supplies one line at a time, so files and strings share the same
 * code. Most file errors go through the interpreter's ioError, where ON_IOERROR's label can apply.
 */
#include "text_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "error.h"
#include "format.h"
#include "format_codes.h"
#include "interpreter.h"

namespace console {

namespace {

using Result = std::optional<Value>;

// Lets unique_ptr close the stream; it is not called for a null pointer.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Owns its stream, so erasing the table entry is what flushes and closes the file.
struct OpenFile {
  std::unique_ptr<std::FILE, FileCloser> file;
  std::string name;
  bool readable = false;
  bool writable = false;
};

constexpr int kFirstFreeUnit = 100;  // GET_LUN hands out 100 to 128
constexpr int kLastFreeUnit = 128;

// An entry means the unit is open: openFile adds one only after fopen has succeeded. Interpreters
// in one process share the table.
std::map<int, OpenFile>& units() {
  static std::map<int, OpenFile> open;
  return open;
}

// A keyword that is absent, undefined or zero counts as not set, so /ALL and ALL=0 differ.
bool flagSet(const BuiltinCall& c, std::string_view name) {
  const PassedArgument* k = c.keyword(name);
  return k && k->slot->defined() && isNonZero(*k->slot);
}

// A null result means default formatting. The pointer leads into the argument's slot, so it must
// not be kept after that value is replaced or freed.
const Value* formatKeyword(const BuiltinCall& c) {
  const PassedArgument* k = c.keyword("FORMAT");
  if (!k || !k->slot->defined()) return nullptr;
  if (k->slot->type != Type::String || k->slot->array)
    throw Error(c.routine + ": Format must be a scalar string.");
  return k->slot.get();
}

// Gives the number without a range check, since the valid range differs between callers.
std::int64_t unitArgument(const BuiltinCall& c, std::size_t i) {
  const Value& v = c.defined(i);
  if (!isNumericType(v.type) || v.array)
    throw Error(c.routine + ": Expression must be a scalar in this context: " +
                (c.names[i].empty() ? "<Expression>" : c.names[i]) + ".");
  return intAt(v, 0);
}

std::string unitText(int unit, const OpenFile& f) {
  return "Unit: " + std::to_string(unit) + ", File: " + f.name;
}

OpenFile& openUnit(Interpreter& in, const BuiltinCall& c, std::int64_t unit) {
  const auto it = units().find(static_cast<int>(unit));
  // The code relies on ioError not returning, because the next line would otherwise dereference
  // the end iterator.
  if (it == units().end()) in.ioError(Error(c.routine + ": File unit is not open: " + std::to_string(unit) + "."));
  return it->second;
}

// Counts positional arguments only: skip is 1 when the first one is a unit or a source string.
std::vector<Value> itemsAfter(const BuiltinCall& c, std::size_t skip) {
  std::vector<Value> items;
  const std::vector<std::size_t> pos = c.positional();
  for (std::size_t k = skip; k < pos.size(); ++k) items.push_back(c.defined(pos[k]));
  return items;
}

// The text of a formatted or default output of `items`, with its line ends.
std::string outputText(const BuiltinCall& c, const std::vector<Value>& items, std::size_t width) {
  std::string text;
  if (const Value* f = formatKeyword(c)) {
    bool noNewline = false;
    const std::vector<std::string> records = Format(f->strings[0], c.routine).write(items, noNewline);
    // The lines in between always end in a newline; only the last depends on the format. Records
    // "a" and "b" with noNewline set give "a\nb".
    for (std::size_t r = 0; r < records.size(); ++r)
      text += records[r] + (r + 1 < records.size() || !noNewline ? "\n" : "");
    return text;
  }
  for (const std::string& line : printLines(items, width)) text += line + "\n";
  return text;
}

// The variables a read fills: named variables only, as IDL requires.
std::vector<Value*> readTargets(const BuiltinCall& c, std::size_t skip) {
  std::vector<Value*> targets;
  const std::vector<std::size_t> pos = c.positional();
  for (std::size_t k = skip; k < pos.size(); ++k) {
    const std::size_t i = pos[k];
    if (!c.args[i].named)
      throw Error(c.routine + ": Expression must be named variable in this context: " +
                  describeValue(*c.args[i].slot) + ".");
    // The raw pointers stay valid because c.args holds the slots during the call.
    targets.push_back(c.args[i].slot.get());
  }
  return targets;
}

// Fills the targets by FORMAT, or as free-form input without one. nextLine gives nullopt when
// there is no more input, and endMessage is the error text for that case.
void readInto(const BuiltinCall& c, std::vector<Value*>& targets,
              const std::function<std::optional<std::string>()>& nextLine, const std::string& endMessage) {
  // Read into copies, so that an error leaves the variables as they were.
  std::vector<Value> copies;
  for (Value* t : targets) copies.push_back(*t);
  std::vector<Value*> into;
  // Pointers are taken in a second loop, once copies has stopped growing; taken earlier, they
  // would dangle when the vector reallocates.
  for (Value& v : copies) into.push_back(&v);
  if (const Value* f = formatKeyword(c)) Format(f->strings[0], c.routine).read(into, nextLine, endMessage);
  else readFree(into, nextLine, endMessage, c.routine);
  // Reached only when the whole read has succeeded, as errors leave by exception.
  for (std::size_t k = 0; k < targets.size(); ++k) *targets[k] = std::move(copies[k]);
}

// Tells an empty line from the end of the file: "a\n\n" gives "a", then "", then nullopt. A last
// line without a newline is still returned.
std::optional<std::string> readLine(std::FILE* f) {
  std::string line;
  int ch;
  bool any = false;
  while ((ch = std::fgetc(f)) != EOF) {
    any = true;
    if (ch == '\n') return line;
    line += static_cast<char>(ch);
  }
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

Result printFormatted(Interpreter& in, BuiltinCall& c) {
  in.print(outputText(c, itemsAfter(c, 0), in.lineWidth()));
  return std::nullopt;
}

// FORMAT must be present and defined, since the pointer is used without a test. One record gives a
// scalar string; any other number gives an array.
Result stringFormatted(Interpreter&, BuiltinCall& c) {
  bool noNewline = false;
  const std::vector<std::string> records =
      Format(formatKeyword(c)->strings[0], c.routine).write(itemsAfter(c, 0), noNewline);
  if (records.size() == 1) return Value::string(records[0]);
  Value r = Value::zeros(Type::String, 0, true);
  r.strings = records;
  return r;
}

// TYPE must have been passed, as the keyword is not tested for null. An undefined TYPE becomes
// code 0 and is refused.
Result convertToTypeCode(BuiltinCall& c, const Value& v) {
  const PassedArgument* k = c.keyword("TYPE");
  const std::int64_t code = k->slot->defined() ? intAt(convert(*k->slot, Type::Long), 0) : 0;
  switch (code) {
    // The gaps are deliberate: 8, 10 and 11 are IDL's structures, pointers and object references,
    // which are refused here.
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 9: case 12: case 13: case 14: case 15:
      return convert(v, static_cast<Type>(code));
    default:
      throw Error(c.routine + ": Illegal type code for TYPE: " + std::to_string(code) + ".");
  }
}

Result openFile(Interpreter& in, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  // Checked before a unit is closed or a file is touched.
  if (in.options().fuzzing) throw Error(c.routine + ": Files cannot be opened here.");
  const Value& nameValue = c.defined(pos[1]);
  if (nameValue.type != Type::String || nameValue.array)
    throw Error(c.routine + ": String expression required in this context: " +
                (c.names[pos[1]].empty() ? "<Expression>" : c.names[pos[1]]) + ".");
  const std::string name = nameValue.strings[0];
  std::int64_t unit = 0;
  if (flagSet(c, "GET_LUN")) {
    if (!c.args[pos[0]].named)
      throw Error(c.routine + ": Expression must be named variable in this context: <Expression>.");
    // Takes the lowest unit without a table entry: with 100 and 101 open, it stops at 102. If all
    // are open, unit ends at 129 and the test below throws.
    for (unit = kFirstFreeUnit; unit <= kLastFreeUnit && units().count(static_cast<int>(unit)); ++unit) {
    }
    if (unit > kLastFreeUnit) throw Error(c.routine + ": All available logical units are currently in use.");
  } else {
    unit = unitArgument(c, pos[0]);
    if (unit < 1 || unit > kLastFreeUnit)
      throw Error(c.routine + ": File unit is not within allowed range: " + std::to_string(unit) + ".");
    // This happens before fopen, so the old file is flushed even if the new name is the same, and
    // a failed open leaves the unit closed.
    units().erase(static_cast<int>(unit));  // IDL closes a unit that is opened again
  }
  const bool append = flagSet(c, "APPEND");
  // "r+" needs an existing file and keeps its contents, while "w" empties it; with /APPEND, writes
  // go to the end and a missing file is created.
  const char* mode = c.routine == "OPENR" ? "r" : (c.routine == "OPENW" ? (append ? "a" : "w") : (append ? "a+" : "r+"));
  std::FILE* f = std::fopen(name.c_str(), mode);
  // "w+" would empty an existing file, so it is tried only when the failure was that no such file
  // exists.
  if (!f && c.routine == "OPENU" && errno == ENOENT) f = std::fopen(name.c_str(), "w+");  // OPENU creates
  PassedArgument* errorOut = nullptr;
  // Accepts any abbreviation of ERROR, such as ERR, by testing whether the given keyword is a
  // prefix of it.
  for (PassedArgument& a : c.args)
    if (!a.keyword.empty() && std::string_view("ERROR").substr(0, a.keyword.size()) == a.keyword) errorOut = &a;
  if (!f) {
    const std::string message = c.routine + ": Error opening file. Unit: " + std::to_string(unit) +
                                ", File: " + name + "\n  " + std::strerror(errno);
    // With ERROR= the program goes on and must test the variable itself; ioError is not involved.
    if (errorOut) {
      *errorOut->slot = Value::integer(Type::Long, -247);
      return std::nullopt;
    }
    in.ioError(Error(message));
  }
  if (errorOut) *errorOut->slot = Value::integer(Type::Long, 0);
  OpenFile& o = units()[static_cast<int>(unit)];
  o.file.reset(f);
  o.name = name;
  o.readable = c.routine != "OPENW";
  o.writable = c.routine != "OPENR";
  // The variable is set last, so a failed open leaves it as it was.
  if (flagSet(c, "GET_LUN")) *c.args[pos[0]].slot = Value::integer(Type::Long, unit);
  return std::nullopt;
}

Result printToFile(Interpreter& in, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  const std::int64_t unit = unitArgument(c, pos[0]);
  const std::vector<Value> items = itemsAfter(c, 1);
  // These two are always available and never in the table: -1 is the console's output and -2 the
  // standard error.
  if (unit == -1 || unit == -2) {
    const std::string text = outputText(c, items, in.lineWidth());
    if (unit == -1) in.print(text);
    else std::fputs(text.c_str(), stderr);
    return std::nullopt;
  }
  OpenFile& f = openUnit(in, c, unit);
  if (!f.writable)
    in.ioError(Error(c.routine + ": File unit does not allow writing. " + unitText(static_cast<int>(unit), f)));
  // Files use a fixed width of 80, so their layout does not depend on the console's line width.
  const std::string text = outputText(c, items, 80);
  if (std::fwrite(text.data(), 1, text.size(), f.file.get()) != text.size())
    in.ioError(Error(c.routine + ": Error writing file. " + unitText(static_cast<int>(unit), f)));
  // Without this the text could stay in the stream's buffer, and another reader of the file would
  // not see it yet.
  std::fflush(f.file.get());
  return std::nullopt;
}

Result readFromFile(Interpreter& in, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  const std::int64_t unit = unitArgument(c, pos[0]);
  // Targets are checked before any line is read, so a bad argument does not move the file
  // position.
  std::vector<Value*> targets = readTargets(c, 1);
  if (unit == 0) throw Error(c.routine + ": Reading the standard input is not supported here.");
  OpenFile& f = openUnit(in, c, unit);
  if (!f.readable)
    in.ioError(Error(c.routine + ": File unit does not allow reading. " + unitText(static_cast<int>(unit), f)));
  std::FILE* file = f.file.get();
  try {
    readInto(c, targets, [file] { return readLine(file); },
             c.routine + ": End of file encountered. " + unitText(static_cast<int>(unit), f));
  } catch (const Error& e) {
    // Passes read errors to ioError, as for an unopened unit. The variables are unchanged by then,
    // but the lines already read stay consumed.
    in.ioError(e);
  }
  return std::nullopt;
}

Result readFromString(Interpreter& in, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  const Value& source = c.defined(pos[0]);
  // Each element serves as one input line; the conversion lets numbers act as a source too.
  const Value lines = convert(source, Type::String);
  std::vector<Value*> targets = readTargets(c, 1);
  // Lives outside the lambda, which holds it by reference, so that each call continues with the
  // next element.
  std::size_t next = 0;
  try {
    readInto(c, targets,
             [&]() -> std::optional<std::string> {
               if (next >= lines.strings.size()) return std::nullopt;
               return lines.strings[next++];
             },
             c.routine + ": End of input data encountered: " + describeValue(source) + ".");
  } catch (const Error& e) {
    in.ioError(e);
  }
  return std::nullopt;
}

Result closeFiles(Interpreter& in, BuiltinCall& c) {
  // /ALL has an effect for CLOSE only; units given as well are still checked below.
  if (c.routine == "CLOSE" && flagSet(c, "ALL")) units().clear();
  for (std::size_t i : c.positional()) {
    const Value& v = c.defined(i);
    if (!isNumericType(v.type)) throw Error(c.routine + ": Expression must be a scalar in this context.");
    // An array closes several units in order; those before an invalid one are already closed when
    // the error is raised.
    for (std::size_t k = 0; k < v.size(); ++k) {
      const std::int64_t unit = intAt(v, k);
      // -2 to 0 pass the check without effect, since openFile puts no unit below 1 in the table.
      if (unit < -2 || unit > kLastFreeUnit)
        in.ioError(Error(c.routine + ": File unit is not within allowed range: " + std::to_string(unit) + "."));
      units().erase(static_cast<int>(unit));  // closing a closed unit does nothing, as in IDL
    }
  }
  return std::nullopt;
}

Result getLun(Interpreter&, BuiltinCall& c) {
  const std::size_t i = c.positional().at(0);
  if (!c.args[i].named) throw Error("GET_LUN: Expression must be named variable in this context: <Expression>.");
  int unit = kFirstFreeUnit;
  while (unit <= kLastFreeUnit && units().count(unit)) ++unit;
  if (unit > kLastFreeUnit) throw Error("GET_LUN: All available logical units are currently in use.");
  *c.args[i].slot = Value::integer(Type::Long, unit);
  return std::nullopt;
}

// Finds the end by reading one character ahead, because a C stream reports it only after a read
// has failed.
Result endOfFile(Interpreter& in, BuiltinCall& c) {
  const std::int64_t unit = unitArgument(c, c.positional().at(0));
  OpenFile& f = openUnit(in, c, unit);
  const int ch = std::fgetc(f.file.get());
  if (ch == EOF) {
    // Clears the end mark, so that a later read tries the file again and can find text added
    // since.
    std::clearerr(f.file.get());
    return Value::integer(Type::Int, 1);
  }
  // Puts the character back, so the next read starts where it would have without this test.
  std::ungetc(ch, f.file.get());
  return Value::integer(Type::Int, 0);
}

Result pointLun(Interpreter& in, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  const std::int64_t unit = unitArgument(c, pos[0]);
  // The sign selects the direction: -100 asks for the position of unit 100, and 100 sets it.
  OpenFile& f = openUnit(in, c, unit < 0 ? -unit : unit);
  if (unit < 0) {  // POINT_LUN, -unit, var: where the unit is
    if (!c.args[pos[1]].named)
      throw Error("POINT_LUN: Expression must be named variable in this context: <Expression>.");
    *c.args[pos[1]].slot = Value::integer(Type::Long, std::ftell(f.file.get()));
    return std::nullopt;
  }
  const std::int64_t at = intAt(convert(c.defined(pos[1]), Type::Long64), 0);
  if (at < 0 || std::fseek(f.file.get(), static_cast<long>(at), SEEK_SET) != 0)
    in.ioError(Error("POINT_LUN: Error setting file position. " + unitText(static_cast<int>(unit), f)));
  return std::nullopt;
}

// Uses the argument's name as the label and never looks at its value, so an expression without a
// name is refused. NULL passes an empty label.
Result onIoError(Interpreter& in, BuiltinCall& c) {
  const std::size_t i = c.positional().at(0);
  if (c.args[i].keyword.empty() && c.names[i].empty())
    throw Error("ON_IOERROR: Expression must be a label in this context.");
  in.setIoErrorLabel(c.names[i] == "NULL" ? "" : c.names[i]);
  return std::nullopt;
}

}  // namespace console

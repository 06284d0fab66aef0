/*
 * Builds the text of HELP and prints it through the interpreter. The help function tests DLM,
 * ROUTINES, HEAP_VARIABLES and OBJECTS in that order, and the first one set decides the whole
 * output. Without them it describes the arguments, or the current variables if there are none. The
 * helpers only build strings from what the interpreter and the host registry list, while DLM lets
 * the module registry write straight to the output stream.
 */
#include "help.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "builtin_arguments.h"
#include "collections.h"
#include "format.h"
#include "interpreter.h"
#include "module_registry.h"

namespace console {

namespace {

// A name that fills the column is kept whole and gets one blank, so it never runs into the next
// column. The buffer is used only for names shorter than width, which must stay below 160.
std::string padded(const std::string& name, int width) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%-*s", width, name.c_str());
  return name.size() >= static_cast<std::size_t>(width) ? name + " " : buffer;
}

// Names joined by blanks and wrapped at the line width.
std::string wrappedNames(const std::vector<std::string>& names, std::size_t width) {
  std::string text, line;
  for (const std::string& n : names) {
    // The 1 is the blank that would join the name: at width 7, "AB CD" and "EFG" need 9, so EFG
    // starts a new line. The test for an empty line lets a name longer than the width stand uncut
    // on its own.
    if (!line.empty() && line.size() + 1 + n.size() > width) text += line + "\n", line.clear();
    line += (line.empty() ? "" : " ") + n;
  }
  return line.empty() ? text : text + line + "\n";
}

// /ROUTINES: each routine with its positional parameters (upper case) and keywords (lower
// case), as IDL lists them; /BRIEF gives the names only.
std::string routinesHelp(const Interpreter& in, bool brief) {
  if (brief) return in.compiledRoutines();
  std::string procedures = "$MAIN$\n", functions;
  for (const auto& r : in.compiledRoutineList()) {
    std::string line = padded(r->name, 16);
    const bool method = r->name.find("::") != std::string::npos;
    // The first parameter of a method is left out of the listing, so the loop starts at 1 for
    // names with "::".
    for (std::size_t i = method ? 1 : 0; i < r->params.size(); ++i) line += r->params[i] + " ";
    for (const Routine::KeywordParam& k : r->keywords) {
      std::string lower = k.keyword;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
      line += lower + " ";
    }
    while (line.back() == ' ') line.pop_back();
    (r->function ? functions : procedures) += line + "\n";
  }
  return "Compiled Procedures:\n" + procedures + "\nCompiled Functions:\n" + functions;
}

// /HEAP_VARIABLES: how many pointers and objects live, then each heap variable.
std::string heapHelp(const Interpreter& in, bool brief) {
  const std::vector<std::uint32_t> objects = host::objects();
  std::string text = "Heap Variables:\n    # Pointer: " + std::to_string(in.pointerHeap().size()) +
                     "\n    # Object : " + std::to_string(objects.size()) + "\n";
  // The brief form ends with the two counts and lists no heap variable.
  if (brief) return text;
  text += "\n";
  for (const auto& [id, slot] : in.pointerHeap())
    text += helpLine("<PtrHeapVar" + std::to_string(id) + ">", *slot) + "\n";
  for (std::uint32_t id : objects)
    text += padded("<ObjHeapVar" + std::to_string(id) + ">", 16) + padded("STRUCT", 10) + "= -> " +
            host::objectClass(id) + " Array[1]\n";
  return text;
}

std::vector<std::string> methodsOf(const Interpreter& in, const std::string& cls, bool function) {
  // The set sorts the names and merges a method known both as compiled and as a host routine.
  // Matching on cls + "::" keeps class A from picking up the methods of AB.
  std::set<std::string> names;
  for (const auto& r : in.compiledRoutineList())
    if (r->function == function && r->name.starts_with(cls + "::")) names.insert(r->name);
  for (const host::RoutineInfo& r : host::routines())
    if (r.function == function && r.name.starts_with(cls + "::")) names.insert(r.name);
  return {names.begin(), names.end()};
}

// /OBJECTS: each class (those of the given objects, else every class defined or with objects)
// with its superclasses and methods.
std::string objectsHelp(const Interpreter& in, const BuiltinCall& c, bool brief) {
  std::set<std::string> classes;
  const std::vector<std::size_t> pos = c.positional();
  for (std::size_t i : pos) {
    const Value& v = c.defined(i);
    if (v.type == Type::ObjRef)
      for (std::int64_t id : v.ints)
        if (const std::string cls = host::objectClass(static_cast<std::uint32_t>(id)); !cls.empty()) classes.insert(cls);
  }
  // Tests the arguments and not the classes found, so arguments that lead to no class give an
  // empty text and not the full list.
  if (pos.empty()) {
    for (const std::string& cls : in.classesDefined()) classes.insert(cls);
    // Adds the superclasses of each live object's class too, so they get entries of their own.
    for (std::uint32_t id : host::objects())
      for (const std::string& cls : in.classChain(host::objectClass(id))) classes.insert(cls);
  }
  std::string text;
  for (const std::string& cls : classes) {
    if (brief) {
      text += cls + "\n";
      continue;
    }
    const std::vector<std::string> direct = in.superclasses(cls), functions = methodsOf(in, cls, true),
                                   procedures = methodsOf(in, cls, false);
    const std::size_t methods = functions.size() + procedures.size();
    text += "** Object class " + cls + ", " + std::to_string(direct.size()) + " direct superclass" +
            (direct.size() == 1 ? "" : "es") + ", " + std::to_string(methods) + " known method" +
            (methods == 1 ? "" : "s") + "\n";
    const std::vector<std::string> chain = in.classChain(cls);
    if (chain.size() > 1) {
      text += "   Superclasses:\n";
      // Entry 0 of the chain is the class itself, so the list of superclasses starts at 1. Those
      // also found in direct are marked.
      for (std::size_t k = 1; k < chain.size(); ++k)
        text += "      " + chain[k] +
                (std::find(direct.begin(), direct.end(), chain[k]) != direct.end() ? "  <Direct>" : "") + "\n";
    }
    if (!functions.empty()) text += "   Known Function Methods:\n";
    for (const std::string& m : functions) text += "      " + m + "\n";
    if (!procedures.empty()) text += "   Known Procedure Methods:\n";
    for (const std::string& m : procedures) text += "      " + m + "\n";
  }
  return text;
}

}  // namespace

std::optional<Value> help(Interpreter& in, BuiltinCall& c) {
  const bool brief = keywordFlag(c, "BRIEF");
  if (keywordFlag(c, "DLM")) {
    // With no module registry the call prints nothing.
    if (in.modules()) in.modules()->help(in.out());
    return std::nullopt;
  }
  // The comma operator prints first and then returns std::nullopt, as the next two lines do.
  if (keywordFlag(c, "ROUTINES")) return in.print(routinesHelp(in, brief)), std::nullopt;
  if (keywordFlag(c, "HEAP_VARIABLES")) return in.print(heapHelp(in, brief)), std::nullopt;
  if (keywordFlag(c, "OBJECTS")) return in.print(objectsHelp(in, c, brief)), std::nullopt;
  const std::vector<std::size_t> pos = c.positional();
  std::string text;
  if (pos.empty() && brief) {
    std::vector<std::string> names;
    for (const auto& [name, slot] : in.variables()) names.push_back(name);
    text = wrappedNames(names, in.lineWidth());
  } else if (pos.empty()) {
    text = in.helpHeader();
    for (const auto& [name, slot] : in.variables())
      text += (collectionOf(*slot) ? collectionHelpLine(name, *slot) : helpLine(name, *slot)) + "\n";
    text += in.compiledRoutines();
  }
  for (std::size_t i : pos) {
    const Value& v = *c.args[i].slot;
    const std::string name = argumentName(c, i);
    // STRUCTURES changes the output only for structures and is tested first; other values get
    // their usual line even when it is set.
    if (keywordFlag(c, "STRUCTURES") && v.type == Type::Struct) text += helpStructure(v);
    else if (collectionOf(v)) text += collectionHelpLine(name, v) + "\n";
    else text += helpLine(name, v) + "\n";
  }
  in.print(text);
  return std::nullopt;
}

}  // namespace console

// The syntax tree of a program: expressions, statements and routine definitions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "token.h"
#include "value.h"

namespace console {

struct Expr;
struct Stmt;
using ExprPtr = std::unique_ptr<Expr>;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

// One argument of a call: positional (empty keyword), KEY=value, or /KEY.
struct Argument {
  std::string keyword;
  ExprPtr value;  // null for /KEY
};

enum class ExprKind {
  Literal,   // literal
  Variable,  // name
  Array,     // elements
  Call,      // name(args)
  Method,    // left->name(args)
  Index,     // left[subscripts]
  Unary,     // name is the operator; left
  Binary,    // name is the operator; left, right
  Ternary,   // cond ? left : right
  Tag,       // left.name, or left.(right) when name is empty
  Struct,    // {name, tags[i]: elements[i]}; a null element: INHERITS tags[i]; "" tag: positional
  Deref,     // *left (a pointer's heap variable)
  Increment, // name "++" "--" (prefix) or "POST++" "POST--"; left is the variable or element
};

// One subscript of a[...]: i, *, i:j, i:*, i:j:s.
struct Subscript {
  enum Kind { Single, All, Range } kind = Single;
  ExprPtr first, last, stride;  // last null for i:*
};

struct Expr {
  ExprKind kind;
  Position pos;
  Value literal;
  std::string name;
  ExprPtr left, right, cond;
  std::vector<ExprPtr> elements;
  std::vector<Argument> args;
  std::vector<Subscript> subscripts;
  std::vector<std::string> tags;  // of a Struct literal
};

enum class StmtKind {
  Assign,      // target = value (op: "=", "+=", ...)
  Evaluate,    // value is evaluated for its effect (i++)
  Call,        // name, args
  MethodCall,  // object->name, args
  If,          // cond, body, elseBody
  While,       // cond, body
  For,         // name = from, to [, step]; body
  Return,      // optional value
  Break,
  Continue,
  Case,        // CASE cond OF: cases (a null label is ELSE); the first match runs
  Switch,      // SWITCH cond OF: from the first match on, every body runs until BREAK
  Repeat,      // REPEAT body UNTIL cond
  Foreach,     // FOREACH name, from [, indexName] DO body
  Label,       // name: (a GOTO target), with the statement on its line as body
  Goto,        // GOTO, name
  Common,      // COMMON name, variables (in `variables`)
};

struct CaseItem {
  ExprPtr label;  // null for ELSE
  Block body;
};

struct Stmt {
  StmtKind kind;
  Position pos;
  std::string name;  // procedure, method or loop variable; the operator of an assignment
  ExprPtr target, value, cond, from, to, step, object;
  std::vector<Argument> args;
  Block body, elseBody;
  std::vector<CaseItem> cases;
  std::string indexName;  // FOREACH's optional index variable
  std::vector<std::string> variables;  // COMMON's variables
};

struct Routine {
  std::string name;  // upper case; CLASS::NAME for a method
  bool function = false;
  std::vector<std::string> params;  // SELF first for a method
  struct KeywordParam {
    std::string keyword;   // as the caller names it
    std::string variable;  // the local variable it binds
  };
  std::vector<KeywordParam> keywords;
  Block body;
  Position pos;
  std::string file;
  bool logicalPredicate = false;  // COMPILE_OPT LOGICAL_PREDICATE: IF takes non-zero as true
  bool strictArr = false;         // COMPILE_OPT STRICTARR (or IDL2): name(i) is always a call
};

struct Program {
  std::vector<std::shared_ptr<Routine>> routines;
  Block main;
};

}  // namespace console

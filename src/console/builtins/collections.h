// IDL 8's LIST, HASH and ORDEREDHASH: host objects of those classes whose contents the console
// keeps here, with their methods, subscripts, FOREACH, N_ELEMENTS, + and PRINT/HELP forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "builtins.h"

namespace console {

struct Collection {
  enum class Kind { List, Hash, OrderedHash };
  Kind kind = Kind::List;
  std::vector<Value> values;  // a list's elements, or a hash's values
  std::vector<Value> keys;    // a hash's keys, in the order they were added
  bool foldCase = false;      // HASH(/FOLD_CASE): string keys match whatever their case
  bool isList() const { return kind == Kind::List; }
  std::size_t find(const Value& key) const;  // index of the key; npos when absent
};

// The collection an object reference (a scalar) stands for; null for anything else.
Collection* collectionOf(const Value& v);
// A new object of the collection's class holding `c`.
Value newCollection(Collection c);
// OBJ_DESTROY of a collection: its contents go (objects in it stay, as in IDL).
void forgetCollection(std::uint32_t id);

// c[sub] for a list (positions, already resolved) and for a hash (a key or an array of keys).
Value listElements(const Collection& c, const std::vector<std::size_t>& indices, bool scalar);
Value hashElement(const Collection& c, const Value& key);
void storeHashElement(Collection& c, const Value& key, const Value& value);
void storeListElement(Collection& c, std::int64_t index, const Value& value);
// a + b of two lists (one list of both) or two hashes (b's values win).
Value joinCollections(const Collection& a, const Collection& b);
// PRINT's lines (a line per list element, "key: value" per hash entry) and HELP's line.
std::vector<std::string> collectionPrintLines(const Collection& c, std::size_t width);
std::string collectionHelpLine(const std::string& name, const Value& object);
// obj->Method(...) of a collection; `call.routine` is CLASS::METHOD.
std::optional<Value> collectionMethod(const Value& self, const std::string& method, bool function,
                                      BuiltinCall& call);

// OBJ_HASMETHOD of a collection: the method is one of its class's.
bool collectionHasMethod(const Collection& c, const std::string& method);

// The LIST, HASH and ORDEREDHASH functions.
std::optional<Value> makeList(Interpreter& in, BuiltinCall& call);
std::optional<Value> makeHash(Interpreter& in, BuiltinCall& call);
std::optional<Value> makeOrderedHash(Interpreter& in, BuiltinCall& call);

}  // namespace console

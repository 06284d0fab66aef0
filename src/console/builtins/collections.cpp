/*
 * Keeps the contents of LIST, HASH and ORDEREDHASH objects in a console-side map from host object
 * id to Collection; the host itself holds just an instance of the class. Constructors build a
 * Collection and pass it to newCollection, which creates the host object and files the contents
 * under its id. Later access goes through collectionOf, which finds the entry again and drops it
 * when the host no longer has that object. Hashes are two parallel vectors, `keys` and `values`,
 * searched linearly, so both must change together. Method calls arrive at collectionMethod, which
 * answers the shared queries itself and passes the rest to listMethod or hashMethod.
 */
#include "collections.h"

#include <algorithm>
#include <map>

#include "error.h"
#include "format.h"
#include "interpreter.h"

namespace console {

namespace {

// Entries of a std::map stay where they are when others are added, so a Collection reference held
// by a running method survives the creation of its result collection. Erasing the entry ends its
// validity.
std::map<std::uint32_t, Collection>& store() {
  static std::map<std::uint32_t, Collection> collections;
  return collections;
}

const char* className(Collection::Kind k) {
  switch (k) {
    case Collection::Kind::List: return "LIST";
    case Collection::Kind::Hash: return "HASH";
    case Collection::Kind::OrderedHash: return "ORDEREDHASH";
  }
  return "";
}

// The host's instance structure of a collection class: the contents live in the console.
void defineClass(const char* cls) {
  // The structure is defined once, on first use of the class; later calls return here.
  if (host::structureDefined(cls)) return;
  IDL_STRUCT_TAG_DEF tags[] = {{"IDLCONTAINER_COUNT", nullptr, IdlTagType(static_cast<int>(Type::Long)), 0},
                               {nullptr, nullptr, nullptr, 0}};
  if (!IDL_MakeStruct(cls, tags)) throw Error(std::string("The class ") + cls + " cannot be defined.");
}

std::string upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// Key equality: a string matches only a string, numbers match by value across types (2 equals
// 2.0), and heap references match when type and id agree. `foldCase` affects strings alone.
bool sameKey(const Value& a, const Value& b, bool foldCase) {
  if (a.type == Type::String || b.type == Type::String) {
    if (a.type != b.type) return false;
    return foldCase ? upper(a.strings[0]) == upper(b.strings[0]) : a.strings[0] == b.strings[0];
  }
  if (isNumericType(a.type) && isNumericType(b.type)) {
    if (isRealType(a.type) || isRealType(b.type)) return realAt(a, 0) == realAt(b, 0);
    // Two integers are compared as integers, since a double cannot tell apart all 64-bit values.
    return intAt(a, 0) == intAt(b, 0);
  }
  return a.type == b.type && isHeapType(a.type) && a.ints[0] == b.ints[0];
}

// Value equality for Count(value) and Where: same scalar, or same array element by element.
bool sameValue(const Value& a, const Value& b) {
  // !NULL equals only !NULL, and it is settled before anything looks at elements.
  if (a.null || b.null) return a.null == b.null;
  if (a.size() != b.size() || a.array != b.array || a.type == Type::Struct || b.type == Type::Struct) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!sameKey(a.element(i), b.element(i), false)) return false;
  return true;
}

// A hash key must be a scalar string or number (or an object reference).
void checkKey(const Value& key) {
  if (key.null || !key.defined() || key.array || key.type == Type::Struct || key.type == Type::Pointer)
    throw Error("HASH: Key must be a scalar string or number.");
}

std::string keyText(const Value& key) {
  return key.type == Type::String ? "\"" + key.strings[0] + "\"" : formatLine({key});
}

// The value of argument i as given, !NULL allowed.
Value argument(const BuiltinCall& c, std::size_t i) {
  // !NULL has to be let through explicitly because it is a legal element, while an undefined
  // variable is an error.
  const Value& v = *c.args[i].slot;
  if (!v.defined() && !v.null) return c.defined(i);  // throws "Variable is undefined"
  return v;
}

bool flagSet(const BuiltinCall& c, std::string_view name) {
  const PassedArgument* k = c.keyword(name);
  return k && k->slot->defined() && isNonZero(*k->slot);
}

void requireArguments(const BuiltinCall& c, std::size_t low, std::size_t high) {
  const std::size_t n = c.positional().size();
  if (n < low || n > high) throw Error(c.routine + ": Incorrect number of arguments.");
}

void checkKeywords(const BuiltinCall& c, const std::vector<std::string>& allowed) {
  // The matched name is discarded; the call is made for the error it throws on an unknown or
  // ambiguous keyword.
  for (const PassedArgument& a : c.args)
    if (!a.keyword.empty()) matchKeyword(a.keyword, allowed, c.routine);
}

// /NO_COPY: the variables passed become undefined, their values now being the collection's.
void takeValues(const BuiltinCall& c, const std::vector<std::size_t>& pos) {
  // Callers must have copied the values before this runs, since it empties the caller's variables.
  // Expressions have no variable and are skipped.
  if (flagSet(c, "NO_COPY"))
    for (std::size_t i : pos)
      if (c.args[i].named) *c.args[i].slot = Value{};
}

Value listOf(std::vector<Value> values) {
  Collection r;
  r.values = std::move(values);
  return newCollection(std::move(r));
}

// A list position: negative counts from the end; `end` allows the position after the last.
std::size_t position(const Collection& c, const Value& index, const std::string& routine, bool end) {
  // With 3 elements, -1 means position 2 and -4 is out of range. Position 3 is accepted only with
  // `end`, which Add uses to insert after the last element.
  if (!isNumericType(index.type) || index.array) throw Error(routine + ": Index must be a scalar number.");
  std::int64_t i = intAt(index, 0);
  const auto n = static_cast<std::int64_t>(c.values.size());
  if (i < 0) i += n;
  if (i < 0 || i > n || (i == n && !end)) throw Error(routine + ": Index is out of range.");
  return static_cast<std::size_t>(i);
}

// LIST::ToArray: scalars of one type (the first element's, or TYPE=), or arrays of one length
// making an [N, length] array.
Value toArray(const Collection& c, const BuiltinCall& call) {
  const std::vector<Value>& items = c.values;
  // An empty list has no first element to supply a type or length, so the result is !NULL.
  if (items.empty()) return Value::nullValue();
  Type type = items[0].type;
  if (const PassedArgument* t = call.keyword("TYPE"); t && t->slot->defined()) {
    if (t->slot->type == Type::String) {
      const std::string name = upper(t->slot->strings[0]);
      bool found = false;
      // A type given as text is compared with the names of these types only, after folding to
      // upper case. A number is taken as the type code itself.
      for (Type k : {Type::Byte, Type::Int, Type::Long, Type::Float, Type::Double, Type::String, Type::ObjRef,
                     Type::UInt, Type::ULong, Type::Long64})
        if (name == typeName(k)) type = k, found = true;
      if (!found) throw Error(call.routine + ": Invalid type name: " + name + ".");
    } else {
      type = static_cast<Type>(intAt(*t->slot, 0));
    }
  }
  const std::size_t length = items[0].size();
  for (const Value& v : items)
    if (v.null || v.type == Type::Struct || v.size() != length || v.array != items[0].array)
      throw Error(call.routine + ": Unable to convert the elements to one array: they differ in type or size.");
  Value r = Value::zeros(type, 0, true);
  // The element index is the outer loop because the first dimension varies fastest. Elements
  // [1,2,3] and [4,5,6] are appended as 1,4,2,5,3,6 and reshaped to [2,3], so each list element
  // becomes a row across the second dimension.
  for (std::size_t j = 0; j < length; ++j)
    for (const Value& v : items) r.append(convert(v.element(j), type));
  if (items[0].array) r.reshape({items.size(), length});
  return r;
}

std::optional<Value> listMethod(Collection& c, const std::string& method, bool function, BuiltinCall& call) {
  const std::vector<std::size_t> pos = call.positional();
  if (method == "ADD" && !function) {
    checkKeywords(call, {"EXTRACT", "NO_COPY"});
    requireArguments(call, 1, 2);
    const Value v = argument(call, pos[0]);
    // Without a position the new element goes after the last one. An explicit -1 means before the
    // last element, as it resolves to that element's position.
    std::size_t at = pos.size() > 1 ? position(c, call.defined(pos[1]), call.routine, true) : c.values.size();
    if (flagSet(call, "EXTRACT") && v.array) {
      // Advancing `at` after each insertion keeps the array's order; a fixed position would
      // reverse it.
      for (std::size_t i = 0; i < v.size(); ++i) c.values.insert(c.values.begin() + static_cast<long>(at++), v.element(i));
    } else {
      c.values.insert(c.values.begin() + static_cast<long>(at), v);
    }
    takeValues(call, {pos[0]});
    return std::nullopt;
  }
  if (method == "REMOVE") {
    checkKeywords(call, {"ALL"});
    requireArguments(call, 0, 1);
    // /ALL is handled before the check for an empty list, so clearing a list that is already empty
    // is no error.
    if (flagSet(call, "ALL")) {
      std::vector<Value> removed = std::move(c.values);
      // A moved-from vector has no guaranteed contents, so it is cleared explicitly.
      c.values.clear();
      if (function) return listOf(std::move(removed));
      return std::nullopt;
    }
    if (c.values.empty()) throw Error(call.routine + ": List is empty.");
    // Without an index the last element is removed, so Add followed by Remove works as a stack.
    const std::size_t at = pos.empty() ? c.values.size() - 1 : position(c, call.defined(pos[0]), call.routine, false);
    Value removed = c.values[at];
    c.values.erase(c.values.begin() + static_cast<long>(at));
    if (function) return removed;
    return std::nullopt;
  }
  if (method == "WHERE" && function) {
    requireArguments(call, 1, 1);
    const Value v = argument(call, pos[0]);
    Value r = Value::zeros(Type::Long, 0, true);
    for (std::size_t i = 0; i < c.values.size(); ++i)
      if (sameValue(c.values[i], v)) r.ints.push_back(static_cast<std::int64_t>(i));
    // COUNT is set before the return, so the caller gets 0 there even when the result is !NULL.
    if (const PassedArgument* k = call.keyword("COUNT")) *k->slot = Value::integer(Type::Long, static_cast<std::int64_t>(r.size()));
    return r.ints.empty() ? Value::nullValue() : r;
  }
  if (method == "TOARRAY" && function) {
    checkKeywords(call, {"TYPE"});
    requireArguments(call, 0, 0);
    return toArray(c, call);
  }
  if (method == "REVERSE" && !function) {
    requireArguments(call, 0, 0);
    std::reverse(c.values.begin(), c.values.end());
    return std::nullopt;
  }
  if ((method == "MOVE" || method == "SWAP") && !function) {
    // Move, from, to: the element leaves `from` and ends up at `to`; Swap, i, j exchanges two.
    requireArguments(call, 2, 2);
    const std::size_t from = position(c, call.defined(pos[0]), call.routine, false);
    const std::size_t to = position(c, call.defined(pos[1]), call.routine, false);
    if (method == "SWAP") {
      std::swap(c.values[from], c.values[to]);
    } else {
      // `to` is the final position, counted after the element has been taken out: moving 0 to 2 in
      // A,B,C,D leaves B,C,D and then gives B,C,A,D. The largest `to` equals the shortened size,
      // which is still a valid place to insert.
      Value moved = std::move(c.values[from]);
      c.values.erase(c.values.begin() + static_cast<long>(from));
      c.values.insert(c.values.begin() + static_cast<long>(to), std::move(moved));
    }
    return std::nullopt;
  }
  // Also reached when a known method is called in the wrong form, such as Add as a function.
  throw Error("Attempt to call undefined method: '" + call.routine + "'.");
}

std::optional<Value> hashMethod(Collection& c, const std::string& method, bool function, BuiltinCall& call) {
  const std::vector<std::size_t> pos = call.positional();
  if (method == "KEYS" && function) {
    requireArguments(call, 0, 0);
    // Keys and Values both copy in stored order, so position i of one list belongs to position i
    // of the other.
    return listOf(c.keys);
  }
  if (method == "VALUES" && function) {
    requireArguments(call, 0, 0);
    return listOf(c.values);
  }
  if (method == "WHERE" && function) {
    // The keys whose values equal the value: an array (a list when the keys differ in type).
    requireArguments(call, 1, 1);
    const Value v = argument(call, pos[0]);
    std::vector<Value> keys;
    for (std::size_t i = 0; i < c.values.size(); ++i)
      if (sameValue(c.values[i], v)) keys.push_back(c.keys[i]);
    if (const PassedArgument* k = call.keyword("COUNT")) *k->slot = Value::integer(Type::Long, static_cast<std::int64_t>(keys.size()));
    if (keys.empty()) return Value::nullValue();
    if (std::any_of(keys.begin(), keys.end(), [&](const Value& k) { return k.type != keys[0].type; })) return listOf(keys);
    // An array holds a single type, which the check above has established for these keys.
    Value r = Value::zeros(keys[0].type, 0, true);
    for (const Value& k : keys) r.append(k);
    return r;
  }
  if (method == "HASKEY" && function) {
    requireArguments(call, 1, 1);
    const Value keys = call.defined(pos[0]);
    Value r = Value::zeros(Type::Byte, 0, keys.array);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const Value k = keys.element(i);
      // One unusable key, such as a pointer, fails the whole query instead of counting as absent.
      checkKey(k);
      r.ints.push_back(c.find(k) != std::string::npos);
    }
    // The answer has the shape of the keys asked for: one BYTE for a scalar, an array for an
    // array.
    r.dims = keys.dims;
    return r;
  }
  if (method == "REMOVE") {
    checkKeywords(call, {"ALL"});
    requireArguments(call, 0, 1);
    // Remove without a key empties the hash, whereas on a list it takes just the last element.
    if (flagSet(call, "ALL") || pos.empty()) {
      // Copying the whole Collection carries the kind and the case folding over to the returned
      // hash.
      Collection removed = c;
      c.keys.clear();
      c.values.clear();
      if (function) return newCollection(std::move(removed));
      return std::nullopt;
    }
    const Value keys = call.defined(pos[0]);
    // With several keys the function form returns the value of the last one only. A key listed
    // twice is no longer found the second time and raises the error.
    Value last;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const Value k = keys.element(i);
      checkKey(k);
      const std::size_t at = c.find(k);
      if (at == std::string::npos) throw Error(call.routine + ": Key does not exist: " + keyText(k) + ".");
      last = c.values[at];
      c.keys.erase(c.keys.begin() + static_cast<long>(at));
      c.values.erase(c.values.begin() + static_cast<long>(at));
    }
    if (function) return last;
    return std::nullopt;
  }
  throw Error("Attempt to call undefined method: '" + call.routine + "'.");
}

Value hashFrom(Collection::Kind kind, BuiltinCall& call) {
  checkKeywords(call, {"FOLD_CASE", "NO_COPY"});
  Collection h;
  h.kind = kind;
  // This must be set before the first element is stored, because the duplicate search depends on
  // it. With it on, storing "a" and then "A" leaves one entry, with the key "a" and the second
  // value.
  h.foldCase = flagSet(call, "FOLD_CASE");
  const std::vector<std::size_t> pos = call.positional();
  // A structure counts as a source of tags only when it is the sole argument; in a longer list it
  // would be a key, which checkKey refuses.
  if (pos.size() == 1 && call.defined(pos[0]).type == Type::Struct) {
    // HASH(structure): a key per tag.
    const Value& s = call.defined(pos[0]);
    for (std::size_t t = 0; t < s.def->tags.size(); ++t) storeHashElement(h, Value::string(s.def->tags[t]), s.fields[t]);
    return newCollection(std::move(h));
  }
  if (!pos.empty() && call.defined(pos[0]).array) {
    // HASH(keys, values): element by element; one value (or none, !NULL) for every key.
    if (pos.size() > 2) throw Error(call.routine + ": Incorrect number of arguments.");
    const Value& keys = call.defined(pos[0]);
    const Value values = pos.size() > 1 ? argument(call, pos[1]) : Value::nullValue();
    if (values.array && values.size() != keys.size())
      throw Error(call.routine + ": Keys and values must have the same number of elements.");
    // Keys that repeat in the array overwrite the earlier value, so the hash can end up with fewer
    // entries than there were keys.
    for (std::size_t i = 0; i < keys.size(); ++i)
      storeHashElement(h, keys.element(i), values.array ? values.element(i) : values);
    return newCollection(std::move(h));
  }
  // What remains is key, value, key, value. A lone scalar key is therefore an error, and no
  // arguments at all give an empty hash.
  if (pos.size() % 2 != 0) throw Error(call.routine + ": Incorrect number of arguments.");
  for (std::size_t i = 0; i < pos.size(); i += 2) storeHashElement(h, call.defined(pos[i]), argument(call, pos[i + 1]));
  // NO_COPY here empties only the value variables, at the odd positions; the key variables keep
  // their contents.
  std::vector<std::size_t> values;
  for (std::size_t i = 1; i < pos.size(); i += 2) values.push_back(pos[i]);
  takeValues(call, values);
  return newCollection(std::move(h));
}

}  // namespace

// Returns the first match in stored order, or npos, which callers must test before using it as an
// index.
std::size_t Collection::find(const Value& key) const {
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (sameKey(keys[i], key, foldCase)) return i;
  return std::string::npos;
}

// Returns nullptr for anything that is not a scalar reference to a live collection. The pointer
// leads into the store and is valid until that entry is erased, so it should not be kept across
// calls that may free objects.
Collection* collectionOf(const Value& v) {
  if (v.type != Type::ObjRef || v.array || v.ints.empty() || v.ints[0] == 0) return nullptr;
  const auto id = static_cast<std::uint32_t>(v.ints[0]);
  const auto it = store().find(id);
  if (it == store().end()) return nullptr;
  // An id the host freed (.RESET_SESSION) or gave to another object is no longer the collection.
  if (host::objectClass(id) != className(it->second.kind)) {
    store().erase(it);
    return nullptr;
  }
  return &it->second;
}

Value newCollection(Collection c) {
  const char* cls = className(c.kind);
  // The class structure must exist before the host can create an instance of it.
  defineClass(cls);
  std::vector<PassedArgument> none;
  const std::uint32_t id = newHostObject(cls, none);
  // Assignment replaces whatever an earlier object with the same id may have left behind.
  store()[id] = std::move(c);
  return Value::object(id);
}

void forgetCollection(std::uint32_t id) { store().erase(id); }

// A scalar index yields the element itself, while an array of indices yields a new list, even for
// one index. Indices must already be resolved, as at() throws on any past the end.
Value listElements(const Collection& c, const std::vector<std::size_t>& indices, bool scalar) {
  if (scalar) return c.values.at(indices.at(0));
  std::vector<Value> picked;
  for (std::size_t i : indices) picked.push_back(c.values.at(i));
  return listOf(std::move(picked));
}

Value hashElement(const Collection& c, const Value& key) {
  if (key.array) {
    // h[[k1, k2]]: a hash of those entries.
    Collection r;
    r.kind = c.kind;
    r.foldCase = c.foldCase;
    // The recursive call receives a scalar key, so it goes one level deep. A missing key throws
    // before newCollection runs, and no host object is created.
    for (std::size_t i = 0; i < key.size(); ++i) storeHashElement(r, key.element(i), hashElement(c, key.element(i)));
    return newCollection(std::move(r));
  }
  checkKey(key);
  const std::size_t at = c.find(key);
  if (at == std::string::npos) throw Error("Key does not exist: " + keyText(key) + ".");
  return c.values[at];
}

// The one place where entries are added to a hash, which keeps keys unique and both vectors
// equally long. An existing key keeps its position and first spelling: storing 2.0 after 2 changes
// only the value.
void storeHashElement(Collection& c, const Value& key, const Value& value) {
  checkKey(key);
  const std::size_t at = c.find(key);
  if (at != std::string::npos) {
    c.values[at] = value;
  } else {
    c.keys.push_back(key);
    c.values.push_back(value);
  }
}

void storeListElement(Collection& c, std::int64_t index, const Value& value) {
  const auto n = static_cast<std::int64_t>(c.values.size());
  if (index < 0) index += n;
  // Assignment never extends a list: with 3 elements, index 3 is an error and -1 replaces the last
  // one. On an empty list each index fails.
  if (index < 0 || index >= n) throw Error("LIST: Index is out of range.");
  c.values[static_cast<std::size_t>(index)] = value;
}

Value joinCollections(const Collection& a, const Collection& b) {
  if (a.isList() != b.isList()) throw Error("Operation illegal with LIST and HASH operands.");
  // The result starts as a copy of the left operand and so has its kind and case folding; neither
  // operand changes. For keys in both hashes the right operand's value wins.
  Collection r = a;
  if (a.isList()) r.values.insert(r.values.end(), b.values.begin(), b.values.end());
  else
    for (std::size_t i = 0; i < b.keys.size(); ++i) storeHashElement(r, b.keys[i], b.values[i]);
  return newCollection(std::move(r));
}

std::vector<std::string> collectionPrintLines(const Collection& c, std::size_t width) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < c.values.size(); ++i) {
    const Value& v = c.values[i];
    const std::vector<std::string> part = v.null ? std::vector<std::string>{"!NULL"} : printLines({v}, width);
    if (c.isList()) {
      lines.insert(lines.end(), part.begin(), part.end());
    } else {
      const std::string key = formatLine({c.keys[i]}) + ":";
      // The key goes in front of the value's first line only, and further lines follow unchanged.
      // This counts on printLines giving at least one line.
      lines.push_back(key + part[0]);
      lines.insert(lines.end(), part.begin() + 1, part.end());
    }
  }
  return lines;
}

std::string collectionHelpLine(const std::string& name, const Value& object) {
  // The caller must have checked that `object` is a live collection, since the pointer is used
  // untested.
  const Collection& c = *collectionOf(object);
  std::string line = name;
  // The description starts in column 17. A name of 16 characters or more would run into it, so the
  // description moves to a new line behind 16 spaces.
  if (line.size() >= 16) line += "\n" + std::string(16, ' ');
  else line.resize(16, ' ');
  return line + className(c.kind) + "  <ID=" + std::to_string(object.ints[0]) +
         "  NELEMENTS=" + std::to_string(c.values.size()) + ">";
}

std::optional<Value> collectionMethod(const Value& self, const std::string& method, bool function,
                                      BuiltinCall& call) {
  // `self` must refer to a live collection, as the pointer is not tested. Folding the name to
  // upper case lets callers write methods in any case.
  Collection* c = collectionOf(self);
  const std::string name = upper(method);
  if (name == "ISEMPTY" && function) {
    requireArguments(call, 0, 0);
    return Value::integer(Type::Byte, c->values.empty());
  }
  if (name == "COUNT" && function) {
    // Count(): the number of elements; Count(value): how many equal the value.
    requireArguments(call, 0, 1);
    const std::vector<std::size_t> pos = call.positional();
    if (pos.empty()) return Value::integer(Type::Long, static_cast<std::int64_t>(c->values.size()));
    const Value v = argument(call, pos[0]);
    return Value::integer(Type::Long, std::count_if(c->values.begin(), c->values.end(),
                                                    [&](const Value& e) { return sameValue(e, v); }));
  }
  if (c->isList()) return listMethod(*c, name, function, call);
  return hashMethod(*c, name, function, call);
}

// Tells whether the name exists for this kind, without saying if it is a procedure or a function.
// Both tables must stay in step with listMethod, hashMethod and the methods shared in
// collectionMethod.
bool collectionHasMethod(const Collection& c, const std::string& method) {
  static const std::vector<std::string> list = {"ADD", "COUNT", "ISEMPTY", "MOVE", "REMOVE", "REVERSE", "SWAP", "TOARRAY", "WHERE"};
  static const std::vector<std::string> hash = {"COUNT", "HASKEY", "ISEMPTY", "KEYS", "REMOVE", "VALUES", "WHERE"};
  const std::vector<std::string>& names = c.isList() ? list : hash;
  return std::find(names.begin(), names.end(), upper(method)) != names.end();
}

std::optional<Value> makeList(Interpreter&, BuiltinCall& call) {
  std::vector<Value> values;
  const bool extract = flagSet(call, "EXTRACT");
  for (std::size_t i : call.positional()) {
    const Value v = argument(call, i);
    if (extract && v.array)
      for (std::size_t k = 0; k < v.size(); ++k) values.push_back(v.element(k));
    else values.push_back(v);
  }
  // The values were copied in the loop above, so emptying the caller's variables does not touch
  // them.
  takeValues(call, call.positional());
  // LENGTH matters only when no values were given: LENGTH=3 makes three !NULL elements, and a
  // negative length makes an empty list.
  if (const PassedArgument* length = call.keyword("LENGTH"); length && length->slot->defined() && values.empty())
    values.assign(static_cast<std::size_t>(std::max<std::int64_t>(0, intAt(*length->slot, 0))), Value::nullValue());
  return listOf(std::move(values));
}

std::optional<Value> makeHash(Interpreter&, BuiltinCall& call) { return hashFrom(Collection::Kind::Hash, call); }

std::optional<Value> makeOrderedHash(Interpreter&, BuiltinCall& call) {
  return hashFrom(Collection::Kind::OrderedHash, call);
}

}  // namespace console

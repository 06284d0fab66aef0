/*
 * Copies values between the console's Value and the host's variables, and makes calls into module
 * code with those copies. For a call, HostArguments builds a host variable for each argument, the
 * host runs the routine, finish() copies named variables back into their slots, and takeResult
 * converts the result. Destructors then free the argument variables. Object tags take another
 * path: findObjectTag locates the bytes inside the live instance, and they are read or written in
 * place. Both paths share readElement and writeElement for single elements.
 */
#include "host_bridge.h"

#include <cstring>

#include "error.h"

namespace console {

// The console numbers its types as the host does; a host change must show here.
static_assert(static_cast<std::uint8_t>(Type::Undefined) == idl::TYP_UNDEF);
static_assert(static_cast<std::uint8_t>(Type::Byte) == idl::TYP_BYTE);
static_assert(static_cast<std::uint8_t>(Type::Int) == idl::TYP_INT);
static_assert(static_cast<std::uint8_t>(Type::Long) == idl::TYP_LONG);
static_assert(static_cast<std::uint8_t>(Type::Float) == idl::TYP_FLOAT);
static_assert(static_cast<std::uint8_t>(Type::Double) == idl::TYP_DOUBLE);
static_assert(static_cast<std::uint8_t>(Type::String) == idl::TYP_STRING);
static_assert(static_cast<std::uint8_t>(Type::ObjRef) == idl::TYP_OBJREF);
static_assert(static_cast<std::uint8_t>(Type::UInt) == idl::TYP_UINT);
static_assert(static_cast<std::uint8_t>(Type::ULong) == idl::TYP_ULONG);

namespace {

// A switch instead of a cast, so that a host type the console has no counterpart for raises an
// error and does not become a Type value without meaning.
Type typeFromHost(std::uint8_t code) {
  switch (code) {
    case idl::TYP_UNDEF: return Type::Undefined;
    case idl::TYP_BYTE: return Type::Byte;
    case idl::TYP_INT: return Type::Int;
    case idl::TYP_LONG: return Type::Long;
    case idl::TYP_FLOAT: return Type::Float;
    case idl::TYP_DOUBLE: return Type::Double;
    case idl::TYP_STRING: return Type::String;
    case idl::TYP_OBJREF: return Type::ObjRef;
    case idl::TYP_UINT: return Type::UInt;
    case idl::TYP_ULONG: return Type::ULong;
    default: throw Error("Structures and other host types are not supported by this console.");
  }
}

// LONG64 has no host type: it crosses as LONG when it fits, else as DOUBLE.
idl::TypeCode typeToHost(const Value& v) {
  // One type is chosen for the whole value, so a single large element decides for an array: 70000
  // alone crosses as LONG, but together with 3000000000 both cross as DOUBLE.
  if (v.type == Type::Long64) {
    for (std::int64_t x : v.ints)
      if (x != static_cast<std::int32_t>(x)) return idl::TYP_DOUBLE;
    return idl::TYP_LONG;
  }
  // The plain cast rests on the static_asserts above. assignToHost has already refused pointers
  // and structures.
  return static_cast<idl::TypeCode>(v.type);
}

// Stops at slen or at the first NUL, whichever comes first: a length of 10 over "abc" and a NUL
// gives "abc".
std::string hostString(const idl::String& s) {
  if (s.slen <= 0 || s.s == nullptr) return "";
  return std::string(s.s, ::strnlen(s.s, static_cast<std::size_t>(s.slen)));
}

// Appends one element to the vector that fits out.type, so the type must be set before the first
// call. The bytes are copied with memcpy, which asks nothing of p's alignment.
void readElement(Value& out, const std::uint8_t* p) {
  switch (out.type) {
    case Type::Byte: out.ints.push_back(*p); break;
    case Type::Int: { std::int16_t x; std::memcpy(&x, p, sizeof x); out.ints.push_back(x); break; }
    case Type::UInt: { std::uint16_t x; std::memcpy(&x, p, sizeof x); out.ints.push_back(x); break; }
    case Type::Long: { std::int32_t x; std::memcpy(&x, p, sizeof x); out.ints.push_back(x); break; }
    case Type::ULong:
    case Type::ObjRef: { std::uint32_t x; std::memcpy(&x, p, sizeof x); out.ints.push_back(x); break; }
    case Type::Float: { float x; std::memcpy(&x, p, sizeof x); out.reals.push_back(x); break; }
    case Type::Double: { double x; std::memcpy(&x, p, sizeof x); out.reals.push_back(x); break; }
    case Type::String: {
      idl::String s;
      std::memcpy(&s, p, sizeof s);
      out.strings.push_back(hostString(s));
      break;
    }
    default: break;
  }
}

// t is the type of the destination and must agree with the vector that v fills. A DOUBLE
// destination takes either kind, because a LONG64 value that does not fit LONG arrives here with
// its numbers in ints.
void writeElement(const Value& v, std::size_t i, idl::TypeCode t, std::uint8_t* p) {
  auto put = [p](auto x) { std::memcpy(p, &x, sizeof x); };
  switch (t) {
    case idl::TYP_BYTE: put(static_cast<std::uint8_t>(v.ints[i])); break;
    case idl::TYP_INT: put(static_cast<std::int16_t>(v.ints[i])); break;
    case idl::TYP_UINT: put(static_cast<std::uint16_t>(v.ints[i])); break;
    case idl::TYP_LONG: put(static_cast<std::int32_t>(v.ints[i])); break;
    case idl::TYP_ULONG: case idl::TYP_OBJREF: put(static_cast<std::uint32_t>(v.ints[i])); break;
    case idl::TYP_FLOAT: put(static_cast<float>(v.reals[i])); break;
    case idl::TYP_DOUBLE: put(isRealType(v.type) ? v.reals[i] : static_cast<double>(v.ints[i])); break;
    // The slot holds a string descriptor and not the characters, so the host's setter fills it in
    // place of a raw copy.
    case idl::TYP_STRING: host::setStringElement(*reinterpret_cast<idl::String*>(p), v.strings[i]); break;
    default: break;
  }
}

// Owns the host variables of one call. named and temporaries hold each variable once for release,
// while positional and keywords merely point to the same variables in the form the host's calls
// take.
struct HostArguments {
  std::vector<idl::Variable*> positional;
  std::vector<host::Keyword> keywords;
  std::vector<std::pair<idl::Variable*, Slot>> named;  // written back after the call
  std::vector<idl::Variable*> temporaries;

  explicit HostArguments(std::vector<PassedArgument>& args) {
    for (PassedArgument& a : args) {
      idl::Variable* v = a.named ? host::newVariable() : host::newTemporary();
      if (a.named) named.emplace_back(v, a.slot);
      else temporaries.push_back(v);
      // An undefined variable is passed as the host created it, so a routine can use it purely for
      // output.
      if (a.slot->defined()) assignToHost(*a.slot, v);
      if (a.keyword.empty()) positional.push_back(v);
      else keywords.push_back(host::Keyword{a.keyword, v});
    }
  }
  // Writes the named variables back, then releases everything.
  void finish() {
    // Must run before the destructor frees the variables, and is called explicitly because the
    // conversion can throw. Expressions have no entry in named, so changes a routine makes to them
    // are dropped.
    for (auto& [v, slot] : named) *slot = fromHost(v);
  }
  ~HostArguments() {
    for (auto& [v, slot] : named) host::freeVariable(v);
    for (idl::Variable* v : temporaries) host::freeVariable(v);
  }
};

// Frees the result only if it is marked as a temporary; anything else still belongs to the host.
// The catch block does the same when conversion fails, for example on a structure. A null result
// becomes an undefined Value.
Value takeResult(idl::Variable* result) {
  if (result == nullptr) return Value{};
  Value v;
  try {
    v = fromHost(result);
  } catch (...) {
    if (result->flags & idl::V_TEMP) host::freeVariable(result);
    throw;
  }
  if (result->flags & idl::V_TEMP) host::freeVariable(result);
  return v;
}

}  // namespace

Value fromHost(const idl::Variable* v) {
  Value out;
  out.type = typeFromHost(v->type);
  if (out.type == Type::Undefined) return out;
  if (v->flags & idl::V_STRUCT) throw Error("Structures are not supported by this console.");
  if (v->flags & idl::V_ARR) {
    const idl::Array* a = v->value.arr;
    out.array = true;
    // An array without a descriptor becomes an array value with no elements.
    if (a == nullptr) return out;
    for (std::int32_t i = 0; i < a->n_elts; ++i)
      readElement(out, a->data + static_cast<std::size_t>(i) * static_cast<std::size_t>(a->elt_len));
    return out;
  }
  // A scalar is stored directly in the value union, so the union's address serves as the element's
  // address.
  readElement(out, reinterpret_cast<const std::uint8_t*>(&v->value));
  return out;
}

// A scalar is taken from element 0, so the value must be defined; HostArguments tests this before
// it calls.
void assignToHost(const Value& value, idl::Variable* v) {
  if (value.type == Type::Pointer) throw Error("Pointers cannot be passed to module routines.");
  if (value.type == Type::Struct) throw Error("Structures cannot be passed to module routines here.");
  const idl::TypeCode t = typeToHost(value);
  if (value.array) {
    std::uint8_t* data = host::setArray(v, t, static_cast<std::int32_t>(value.size()));
    const std::size_t size = host::elementSize(t);
    for (std::size_t i = 0; i < value.size(); ++i) writeElement(value, i, t, data + i * size);
    return;
  }
  switch (t) {
    case idl::TYP_STRING: host::setString(v, value.strings[0]); break;
    case idl::TYP_OBJREF: host::setObject(v, static_cast<std::uint32_t>(value.ints[0])); break;
    case idl::TYP_FLOAT:
      host::setFloat(v, t, value.reals[0]);
      break;
    case idl::TYP_DOUBLE:
      host::setFloat(v, t, isRealType(value.type) ? value.reals[0] : static_cast<double>(value.ints[0]));
      break;
    default: host::setInteger(v, t, value.ints[0]); break;
  }
}

std::optional<Value> callModuleRoutine(std::string_view name, bool function, const Slot* self,
                                       std::string_view method,
                                       std::vector<PassedArgument>& args) {
  HostArguments host(args);
  idl::Variable* selfVariable = nullptr;
  // Holds a reference to the pointer, so it releases the variable assigned further down and does
  // nothing when there is no self. This covers normal returns and exceptions alike.
  struct SelfRelease {
    idl::Variable*& v;
    ~SelfRelease() { if (v) host::freeVariable(v); }
  } release{selfVariable};
  idl::Variable* result = nullptr;
  try {
    if (self) {
      selfVariable = host::newVariable();
      assignToHost(**self, selfVariable);
      // A superclass's method (SONAREL::PLAY on a subclass's object) is called by its name.
      const std::string cls = (**self).type == Type::ObjRef && !(**self).array
                                  ? host::objectClass(static_cast<std::uint32_t>((**self).ints[0])) : "";
      // If name is SONAREL::PLAY and the object's class is SONAREL, the host looks the method up
      // through the object. For an object of another class the routine is called by its full name
      // with self put in front of the arguments, since a lookup through the object could find the
      // subclass's own PLAY.
      if (name.find("::") != std::string_view::npos && name.substr(0, name.find("::")) != cls) {
        std::vector<idl::Variable*> argv{selfVariable};
        argv.insert(argv.end(), host.positional.begin(), host.positional.end());
        result = host::call(name, function, argv, host.keywords);
      } else {
        result = host::callMethod(selfVariable, method, function, host.positional, host.keywords);
      }
    } else {
      result = host::call(name, function, host.positional, host.keywords);
    }
  } catch (const host::CallFailed& e) {
    // Variables the routine changed before it failed keep those changes, so the write-back happens
    // on this path too.
    host.finish();
    throw Error(e.what(), true);
  }
  host.finish();
  // Taken for procedures as well, so that a temporary the host might hand back is released before
  // the value is dropped.
  Value v = takeResult(result);
  if (!function) return std::nullopt;
  return v;
}

namespace {

// Where a tag of an object's instance lives, and what it holds.
struct TagPlace {
  std::uint8_t* data = nullptr;
  idl::TypeCode type = idl::TYP_UNDEF;
  std::size_t count = 1;
  bool array = false;
  std::vector<std::size_t> dims;
};

std::optional<TagPlace> findObjectTag(std::uint32_t id, const std::string& tag) {
  idl::Variable* ref = host::newTemporary();
  host::setObject(ref, id);
  idl::Variable* instance = idl::ObjectInstance(ref);
  // The reference serves only for the lookup; the instance belongs to the object and stays usable
  // after the temporary is gone.
  idl::DeleteTemp(ref);
  if (!instance) return std::nullopt;
  idl::Variable* descriptor = nullptr;
  // A missing tag is an ordinary answer here, so the search is quiet and the caller gets nullopt.
  const std::ptrdiff_t offset = idl::FindStructTag(instance->value.s.sdef, tag.c_str(), idl::MSG_QUIET, &descriptor);
  if (offset < 0 || !descriptor) return std::nullopt;
  TagPlace place;
  place.data = instance->value.s.arr->data + offset;
  place.type = static_cast<idl::TypeCode>(descriptor->type);
  if ((descriptor->flags & idl::V_ARR) && descriptor->value.arr) {
    place.array = true;
    place.count = static_cast<std::size_t>(descriptor->value.arr->n_elts);
    for (std::int32_t d = 0; d < descriptor->value.arr->n_dim; ++d)
      place.dims.push_back(static_cast<std::size_t>(descriptor->value.arr->dim[d]));
  }
  return place;
}

}  // namespace

std::optional<Value> readObjectTag(std::uint32_t id, const std::string& tag) {
  const std::optional<TagPlace> place = findObjectTag(id, tag);
  if (!place) return std::nullopt;
  Value out;
  out.type = typeFromHost(place->type);
  out.array = place->array;
  const std::size_t size = host::elementSize(place->type);
  for (std::size_t i = 0; i < place->count; ++i) readElement(out, place->data + i * size);
  // The elements were appended as a flat list; the dimensions are applied once all of them are
  // there.
  if (out.array) out.reshape(place->dims);
  return out;
}

bool writeObjectTag(std::uint32_t id, const std::string& tag, const Value& value) {
  const std::optional<TagPlace> place = findObjectTag(id, tag);
  if (!place) return false;
  // Converting and checking the size come before the first write, so an error leaves the tag
  // unchanged.
  const Value converted = convert(value, typeFromHost(place->type));
  // An array must match the tag's element count exactly: three values for a tag of four are
  // refused, while a single scalar is repeated four times by the loop below.
  if (converted.array && converted.size() != place->count)
    throw Error("Conflicting data structures: " + tag + ".");
  const std::size_t size = host::elementSize(place->type);
  for (std::size_t i = 0; i < place->count; ++i)
    writeElement(converted, converted.array ? i : 0, place->type, place->data + i * size);
  return true;
}

std::uint32_t newHostObject(std::string_view className, std::vector<PassedArgument>& args) {
  HostArguments host(args);
  idl::Variable* result = nullptr;
  try {
    result = host::newObject(className, host.positional, host.keywords);
  } catch (const host::CallFailed& e) {
    host.finish();
    throw Error(e.what(), true);
  }
  host.finish();
  const Value v = takeResult(result);
  // Any result other than an object reference is reported as id 0.
  return v.type == Type::ObjRef ? static_cast<std::uint32_t>(v.ints[0]) : 0;
}

}  // namespace console

/*
 * Moves values between the console and host variables, and runs module routines, methods and
 * object creation through the host. A call copies its arguments into fresh host variables, runs,
 * copies the named ones back into their slots and then turns the result into a Value. Single
 * elements pass through readElement and writeElement, whether they sit in a scalar, an array, a
 * structure or an object's instance data. Host call failures leave here as console Errors, after
 * the named arguments have been copied back.
 */
#include "host_bridge.h"

#include <cstring>

#include "error.h"

namespace console {

// The console numbers its types as the host does; a host change must show here.
static_assert(static_cast<std::uint8_t>(Type::Undefined) == IDL_TYP_UNDEF);
// typeToHost casts the enum straight to a host code, so a mismatch in these numbers would send
// data under the wrong type.
static_assert(static_cast<std::uint8_t>(Type::Byte) == IDL_TYP_BYTE);
static_assert(static_cast<std::uint8_t>(Type::Int) == IDL_TYP_INT);
static_assert(static_cast<std::uint8_t>(Type::Long) == IDL_TYP_LONG);
static_assert(static_cast<std::uint8_t>(Type::Float) == IDL_TYP_FLOAT);
static_assert(static_cast<std::uint8_t>(Type::Double) == IDL_TYP_DOUBLE);
static_assert(static_cast<std::uint8_t>(Type::String) == IDL_TYP_STRING);
static_assert(static_cast<std::uint8_t>(Type::ObjRef) == IDL_TYP_OBJREF);
static_assert(static_cast<std::uint8_t>(Type::UInt) == IDL_TYP_UINT);
static_assert(static_cast<std::uint8_t>(Type::ULong) == IDL_TYP_ULONG);

namespace {

// A switch rather than a cast, so that a host code the console cannot hold raises an Error instead
// of becoming an invalid Type.
Type typeFromHost(std::uint8_t code) {
  switch (code) {
    case IDL_TYP_UNDEF: return Type::Undefined;
    case IDL_TYP_BYTE: return Type::Byte;
    case IDL_TYP_INT: return Type::Int;
    case IDL_TYP_LONG: return Type::Long;
    case IDL_TYP_FLOAT: return Type::Float;
    case IDL_TYP_DOUBLE: return Type::Double;
    case IDL_TYP_STRING: return Type::String;
    case IDL_TYP_OBJREF: return Type::ObjRef;
    case IDL_TYP_UINT: return Type::UInt;
    case IDL_TYP_ULONG: return Type::ULong;
    case IDL_TYP_LONG64: return Type::Long64;
    case IDL_TYP_STRUCT: return Type::Struct;
    default: throw Error("Host types other than numbers, strings, objects and structures are not supported by this console.");
  }
}

// LONG64 and ULONG64 have no host type: they cross as LONG when they fit, else as DOUBLE.
IdlTypeCode typeToHost(const Value& v) {
  // One wide element decides for the whole array. For LONG64, [1, 2147483648] crosses as DOUBLE,
  // because 2147483648 cast to 32 bits gives -2147483648 and differs; [1, 2] crosses as LONG.
  if (v.type == Type::Long64 || v.type == Type::ULong64) {
    for (std::int64_t x : v.ints)
      if (x != static_cast<std::int32_t>(x)) return IDL_TYP_DOUBLE;
    return IDL_TYP_LONG;
  }
  // The console's complex, pointer and structure types reach no cast from assignToHost, which
  // refuses them first.
  return static_cast<IdlTypeCode>(v.type);
}

std::string hostString(const IDL_STRING& s) {
  // The length bounds the scan and a NUL byte ends it earlier: a length of 5 over "ab", NUL, "cd"
  // gives "ab". An empty or null string never has its pointer read.
  if (s.slen <= 0 || s.s == nullptr) return "";
  return std::string(s.s, ::strnlen(s.s, static_cast<std::size_t>(s.slen)));
}

// Appends one element to the vector that belongs to out.type, so the caller must set the type
// first and call this in element order. The bytes are copied with memcpy because p may point at
// any offset in a block, and a direct typed read would need alignment.
void readElement(Value& out, const std::uint8_t* p) {
  switch (out.type) {
    case Type::Byte: out.ints.push_back(*p); break;
    case Type::Int: { std::int16_t x; std::memcpy(&x, p, sizeof x); out.ints.push_back(x); break; }
    case Type::UInt: { std::uint16_t x; std::memcpy(&x, p, sizeof x); out.ints.push_back(x); break; }
    case Type::Long: { std::int32_t x; std::memcpy(&x, p, sizeof x); out.ints.push_back(x); break; }
    case Type::Long64: { std::int64_t x; std::memcpy(&x, p, sizeof x); out.ints.push_back(x); break; }
    // Read as unsigned, so values and heap ids from 2147483648 upward stay positive in the 64-bit
    // `ints`.
    case Type::ULong:
    case Type::ObjRef: { std::uint32_t x; std::memcpy(&x, p, sizeof x); out.ints.push_back(x); break; }
    case Type::Float: { float x; std::memcpy(&x, p, sizeof x); out.reals.push_back(x); break; }
    case Type::Double: { double x; std::memcpy(&x, p, sizeof x); out.reals.push_back(x); break; }
    case Type::String: {
      IDL_STRING s;
      std::memcpy(&s, p, sizeof s);
      out.strings.push_back(hostString(s));
      break;
    }
    default: break;
  }
}

// Stores element i of v at p in the layout of host type t, which must be the type typeToHost chose
// or the one v was converted to. Integers are cut to the width of t.
void writeElement(const Value& v, std::size_t i, IdlTypeCode t, std::uint8_t* p) {
  auto put = [p](auto x) { std::memcpy(p, &x, sizeof x); };
  switch (t) {
    case IDL_TYP_BYTE: put(static_cast<std::uint8_t>(v.ints[i])); break;
    case IDL_TYP_INT: put(static_cast<std::int16_t>(v.ints[i])); break;
    case IDL_TYP_UINT: put(static_cast<std::uint16_t>(v.ints[i])); break;
    case IDL_TYP_LONG: put(static_cast<std::int32_t>(v.ints[i])); break;
    case IDL_TYP_ULONG: case IDL_TYP_OBJREF: put(static_cast<std::uint32_t>(v.ints[i])); break;
    case IDL_TYP_FLOAT: put(static_cast<float>(v.reals[i])); break;
    // realAt instead of reals[i]: a LONG64 value sent as DOUBLE has its numbers in `ints`, and its
    // `reals` is empty.
    case IDL_TYP_DOUBLE: put(realAt(v, i)); break;
    case IDL_TYP_STRING: host::setStringElement(*reinterpret_cast<IDL_STRING*>(p), v.strings[i]); break;
    default: break;
  }
}

// Owns the host variables of one call. Two independent choices are made for each argument: named
// or temporary decides whether it is written back, and an empty or given keyword decides how it is
// passed. The object has to outlive the call and the reading of its result.
struct HostArguments {
  std::vector<IDL_VARIABLE*> positional;
  std::vector<host::Keyword> keywords;
  std::vector<std::pair<IDL_VARIABLE*, Slot>> named;  // written back after the call
  std::vector<IDL_VARIABLE*> temporaries;

  explicit HostArguments(std::vector<PassedArgument>& args) {
    for (PassedArgument& a : args) {
      IDL_VARIABLE* v = a.named ? host::newVariable() : host::newTemporary();
      if (a.named) named.emplace_back(v, a.slot);
      else temporaries.push_back(v);
      // An undefined slot leaves the host variable as it was created, since assignToHost needs a
      // value with at least one element when it is a scalar. A routine can still fill such a
      // variable, and finish brings that back.
      if (a.slot->defined()) assignToHost(*a.slot, v);
      if (a.keyword.empty()) positional.push_back(v);
      else keywords.push_back(host::Keyword{a.keyword, v});
    }
  }
  // Writes the named variables back, then releases everything.
  void finish() {
    // Only the copying happens here; the destructor frees the variables, so they are released even
    // when fromHost throws on a type the console lacks. Slots are written in argument order, so if
    // one variable is passed twice the later copy wins.
    for (auto& [v, slot] : named) *slot = fromHost(v);
  }
  ~HostArguments() {
    for (auto& [v, slot] : named) host::freeVariable(v);
    for (IDL_VARIABLE* v : temporaries) host::freeVariable(v);
  }
};

// Copies the result before freeing it, and frees it only when it carries the temporary flag; other
// variables are left to their owner. A null result, as from a procedure, becomes an undefined
// value.
Value takeResult(IDL_VARIABLE* result) {
  if (result == nullptr) return Value{};
  Value v;
  try {
    v = fromHost(result);
  } catch (...) {
    // A temporary must also go when its type cannot be converted, as nothing else here holds it.
    if (result->flags & IDL_V_TEMP) host::freeVariable(result);
    throw;
  }
  if (result->flags & IDL_V_TEMP) host::freeVariable(result);
  return v;
}

// A structure a module made (a scalar one: what a routine returns as a record), tag by tag.
Value structureFromHost(const IDL_VARIABLE* v) {
  const std::string name = host::structureName(v);
  const std::vector<host::StructureTag> tags = host::structureTags(name);
  const IDL_ARRAY* a = v->value.s.arr;
  // The tag offsets below are applied once, to the start of the data block, so just one element
  // can be read.
  if (tags.empty() || !a || a->n_elts != 1) throw Error("Arrays of structures from modules are not supported by this console.");
  auto def = std::make_shared<StructDef>();
  def->name = name;
  std::vector<Value> fields;
  for (const host::StructureTag& tag : tags) {
    std::size_t count = 1;
    // A tag with dimensions 2 and 3 gives 6 elements; a scalar tag has no dimensions and keeps the
    // count of 1.
    for (const std::int32_t d : tag.dims) count *= static_cast<std::size_t>(d);
    Value field;
    field.type = typeFromHost(tag.type);
    if (field.type == Type::Struct) throw Error("Nested structures from modules are not supported by this console.");
    field.array = !tag.dims.empty();
    for (std::size_t i = 0; i < count; ++i)
      readElement(field, a->data + tag.offset + static_cast<std::ptrdiff_t>(i * host::elementSize(tag.type)));
    if (tag.dims.size() > 1) field.reshape(std::vector<std::size_t>(tag.dims.begin(), tag.dims.end()));
    def->tags.push_back(tag.name);
    // The layout needs a zeroed value per tag, in the same order as the tags, and the field just
    // read already has the right type and shape.
    def->zero.push_back(zeroLike(field));
    fields.push_back(std::move(field));
  }
  return Value::structure(std::move(def), std::move(fields));
}

}  // namespace

// Makes a console copy that shares no memory with the host variable. The undefined case comes
// first because such a variable has no data to read, and structures come before arrays because
// they are read tag by tag.
Value fromHost(const IDL_VARIABLE* v) {
  Value out;
  out.type = typeFromHost(v->type);
  if (out.type == Type::Undefined) return out;
  if (out.type == Type::Struct || (v->flags & IDL_V_STRUCT)) return structureFromHost(v);
  if (v->flags & IDL_V_ARR) {
    const IDL_ARRAY* a = v->value.arr;
    out.array = true;
    // An array flag without a block gives an array of no elements.
    if (a == nullptr) return out;
    for (IDL_MEMINT i = 0; i < a->n_elts; ++i)
      readElement(out, a->data + static_cast<std::size_t>(i) * static_cast<std::size_t>(a->elt_len));
    // The block's dimensions, where they account for its elements.
    std::vector<std::size_t> dims;
    // Dimensions of 2 and 3 are applied to a block of 6 elements; if the block counted 5, the
    // value would stay one-dimensional.
    IDL_MEMINT count = 1;
    for (int d = 0; d < a->n_dim && d < IDL_MAX_ARRAY_DIM; ++d) {
      dims.push_back(static_cast<std::size_t>(a->dim[d]));
      count *= a->dim[d];
    }
    if (dims.size() > 1 && count == a->n_elts) out.reshape(dims);
    return out;
  }
  // The members of the value union start at the same address, so a scalar can be read like an
  // array element.
  readElement(out, reinterpret_cast<const std::uint8_t*>(&v->value));
  return out;
}

// The value must be defined, because the scalar branch reads element 0. Types the host side cannot
// take here are refused before v is touched.
void assignToHost(const Value& value, IDL_VARIABLE* v) {
  if (value.type == Type::Pointer) throw Error("Pointers cannot be passed to module routines.");
  if (value.type == Type::Struct) throw Error("Structures cannot be passed to module routines here.");
  if (isComplexType(value.type)) throw Error("Complex values cannot be passed to module routines here.");
  const IdlTypeCode t = typeToHost(value);
  if (value.array) {
    // The dimensions go with the data: a 2xN array reaches the module as 2xN.
    std::vector<IDL_MEMINT> dims;
    for (const std::size_t d : value.shape()) dims.push_back(static_cast<IDL_MEMINT>(d));
    if (dims.empty()) dims.push_back(static_cast<IDL_MEMINT>(value.size()));
    std::uint8_t* data = host::setArray(v, t, dims);
    const std::size_t size = host::elementSize(t);
    // The host allocates the block and returns its start; elements are written one after another
    // at the host's size for t, which can differ from the console type's.
    for (std::size_t i = 0; i < value.size(); ++i) writeElement(value, i, t, data + i * size);
    return;
  }
  switch (t) {
    case IDL_TYP_STRING: host::setString(v, value.strings[0]); break;
    case IDL_TYP_OBJREF: host::setObject(v, static_cast<std::uint32_t>(value.ints[0])); break;
    case IDL_TYP_FLOAT:
      host::setFloat(v, t, value.reals[0]);
      break;
    case IDL_TYP_DOUBLE:
      host::setFloat(v, t, realAt(value, 0));
      break;
    default: host::setInteger(v, t, value.ints[0]); break;
  }
}

// Runs a routine, or a method when self is given. A procedure yields nullopt, while a function
// yields its value, possibly undefined.
std::optional<Value> callModuleRoutine(std::string_view name, bool function, const Slot* self,
                                       std::string_view method,
                                       std::vector<PassedArgument>& args) {
  HostArguments host(args);
  IDL_VARIABLE* selfVariable = nullptr;
  // Holds a reference, not a copy, so it sees the variable assigned later inside the try block and
  // frees it on every way out.
  struct SelfRelease {
    IDL_VARIABLE*& v;
    ~SelfRelease() { if (v) host::freeVariable(v); }
  } release{selfVariable};
  IDL_VARIABLE* result = nullptr;
  try {
    if (self) {
      selfVariable = host::newVariable();
      assignToHost(**self, selfVariable);
      // A superclass's method (SONAREL::PLAY on a subclass's object) is called by its name.
      const std::string cls = (**self).type == Type::ObjRef && !(**self).array
                                  ? host::objectClass(static_cast<std::uint32_t>((**self).ints[0])) : "";
      // For "SONAREL::PLAY" the class part is "SONAREL". If the object's own class differs, lookup
      // through the object could find an overriding method, so the full name is called with the
      // object as first argument. An unqualified name, or one with the object's own class, goes
      // through callMethod.
      if (name.find("::") != std::string_view::npos && name.substr(0, name.find("::")) != cls) {
        std::vector<IDL_VARIABLE*> argv{selfVariable};
        argv.insert(argv.end(), host.positional.begin(), host.positional.end());
        result = host::call(name, function, argv, host.keywords);
      } else {
        result = host::callMethod(selfVariable, method, function, host.positional, host.keywords);
      }
    } else {
      result = host::call(name, function, host.positional, host.keywords);
    }
  } catch (const host::CallFailed& e) {
    // Whatever the routine stored in named variables before it failed still reaches the caller,
    // and must be copied before the Error unwinds and frees them.
    host.finish();
    throw Error(e.what(), true);
  }
  host.finish();
  // Done for procedures too, so that a temporary they return is released.
  Value v = takeResult(result);
  if (!function) return std::nullopt;
  return v;
}

namespace {

// Where a tag of an object's instance lives, and what it holds.
struct TagPlace {
  // Points into the instance's data block rather than to a copy, so a write through it changes the
  // object.
  std::uint8_t* data = nullptr;
  IdlTypeCode type = IDL_TYP_UNDEF;
  std::size_t count = 1;
  bool array = false;
  std::vector<std::size_t> dims;
};

// Gives nullopt both when the id has no instance and when the instance has no such tag; callers
// cannot tell the two apart.
std::optional<TagPlace> findObjectTag(std::uint32_t id, const std::string& tag) {
  IDL_VARIABLE* ref = host::newTemporary();
  host::setObject(ref, id);
  IDL_VARIABLE* instance = IdlObjectInstance(ref);
  // The reference was needed only for the lookup, and releasing it before the test covers the
  // failing path as well.
  IDL_Deltmp(ref);
  if (!instance) return std::nullopt;
  IDL_VARIABLE* descriptor = nullptr;
  const std::ptrdiff_t offset = IDL_StructTagInfoByName(instance->value.s.sdef, tag.c_str(), IDL_MSG_INFO, &descriptor);
  if (offset < 0 || !descriptor) return std::nullopt;
  TagPlace place;
  place.data = instance->value.s.arr->data + offset;
  place.type = static_cast<IdlTypeCode>(descriptor->type);
  if ((descriptor->flags & IDL_V_ARR) && descriptor->value.arr) {
    place.array = true;
    place.count = static_cast<std::size_t>(descriptor->value.arr->n_elts);
    for (std::int32_t d = 0; d < descriptor->value.arr->n_dim; ++d)
      place.dims.push_back(static_cast<std::size_t>(descriptor->value.arr->dim[d]));
  }
  return place;
}

}  // namespace

// An array tag gets its own dimensions back; a missing object or tag gives nullopt, while an
// unsupported tag type throws.
std::optional<Value> readObjectTag(std::uint32_t id, const std::string& tag) {
  const std::optional<TagPlace> place = findObjectTag(id, tag);
  if (!place) return std::nullopt;
  Value out;
  out.type = typeFromHost(place->type);
  out.array = place->array;
  const std::size_t size = host::elementSize(place->type);
  for (std::size_t i = 0; i < place->count; ++i) readElement(out, place->data + i * size);
  if (out.array) out.reshape(place->dims);
  return out;
}

bool writeObjectTag(std::uint32_t id, const std::string& tag, const Value& value) {
  const std::optional<TagPlace> place = findObjectTag(id, tag);
  if (!place) return false;
  // Converting first puts the numbers in the vector that writeElement reads for the tag's type.
  const Value converted = convert(value, typeFromHost(place->type));
  // Only the element count has to match, so a vector of 6 fits a 2 by 3 tag. The test precedes the
  // first write, leaving the tag unchanged on an error.
  if (converted.array && converted.size() != place->count)
    throw Error("Conflicting data structures: " + tag + ".");
  const std::size_t size = host::elementSize(place->type);
  for (std::size_t i = 0; i < place->count; ++i)
    writeElement(converted, converted.array ? i : 0, place->type, place->data + i * size);
  return true;
}

// Creates an object and returns its heap id, or 0 when the host's result is not an object
// reference. Named arguments are copied back on success and on failure, as for a routine call.
std::uint32_t newHostObject(std::string_view className, std::vector<PassedArgument>& args) {
  HostArguments host(args);
  IDL_VARIABLE* result = nullptr;
  try {
    result = host::newObject(className, host.positional, host.keywords);
  } catch (const host::CallFailed& e) {
    host.finish();
    throw Error(e.what(), true);
  }
  host.finish();
  const Value v = takeResult(result);
  return v.type == Type::ObjRef ? static_cast<std::uint32_t>(v.ints[0]) : 0;
}

}  // namespace console

#include "host_bridge.h"

#include <cstring>

#include "error.h"

namespace console {

namespace {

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
  if (v.type == Type::Long64) {
    for (std::int64_t x : v.ints)
      if (x != static_cast<std::int32_t>(x)) return idl::TYP_DOUBLE;
    return idl::TYP_LONG;
  }
  return static_cast<idl::TypeCode>(v.type);
}

std::string hostString(const idl::String& s) {
  if (s.slen <= 0 || s.s == nullptr) return "";
  return std::string(s.s, ::strnlen(s.s, static_cast<std::size_t>(s.slen)));
}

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
    case idl::TYP_STRING: idl::StoreString(reinterpret_cast<idl::String*>(p), v.strings[i].c_str()); break;
    default: break;
  }
}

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
      if (a.slot->defined()) assignToHost(*a.slot, v);
      if (a.keyword.empty()) positional.push_back(v);
      else keywords.push_back(host::Keyword{a.keyword, v});
    }
  }
  // Writes the named variables back, then releases everything.
  void finish() {
    for (auto& [v, slot] : named) *slot = fromHost(v);
  }
  ~HostArguments() {
    for (auto& [v, slot] : named) host::freeVariable(v);
    for (idl::Variable* v : temporaries) idl::DeleteTemp(v);
  }
};

Value takeResult(idl::Variable* result) {
  if (result == nullptr) return Value{};
  Value v;
  try {
    v = fromHost(result);
  } catch (...) {
    if (result->flags & idl::V_TEMP) idl::DeleteTemp(result);
    throw;
  }
  if (result->flags & idl::V_TEMP) idl::DeleteTemp(result);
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
    if (a == nullptr) return out;
    for (std::int32_t i = 0; i < a->n_elts; ++i)
      readElement(out, a->data + static_cast<std::size_t>(i) * static_cast<std::size_t>(a->elt_len));
    return out;
  }
  readElement(out, reinterpret_cast<const std::uint8_t*>(&v->value));
  return out;
}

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
  struct SelfRelease {
    idl::Variable*& v;
    ~SelfRelease() { if (v) host::freeVariable(v); }
  } release{selfVariable};
  idl::Variable* result = nullptr;
  try {
    if (self) {
      selfVariable = host::newVariable();
      assignToHost(**self, selfVariable);
      result = host::callMethod(selfVariable, method, function, host.positional, host.keywords);
    } else {
      result = host::call(name, function, host.positional, host.keywords);
    }
  } catch (const host::CallFailed& e) {
    host.finish();
    throw Error(e.what(), true);
  }
  host.finish();
  Value v = takeResult(result);
  if (!function) return std::nullopt;
  return v;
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
  return v.type == Type::ObjRef ? static_cast<std::uint32_t>(v.ints[0]) : 0;
}

}  // namespace console

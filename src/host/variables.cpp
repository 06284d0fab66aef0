#include "variables.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "arrays.h"
#include "host/session.h"
#include "messages.h"
#include "names.h"
#include "objects.h"
#include "operation_entry.h"
#include "host_strings.h"
#include "structures.h"
#include "value_format.h"

namespace host::detail {
namespace {

struct VariableSets {
  // Each temporary with the serial number of its making.
  std::unordered_map<const IDL_VARIABLE*, std::uint64_t> temporaries;
  std::uint64_t serial = 0;
  std::unordered_set<const IDL_VARIABLE*> named;
  std::unordered_map<const IDL_VARIABLE*, std::string> names;
};

VariableSets& sets() {
  static auto* s = new VariableSets;
  return *s;
}

bool tagDescriptor(const IDL_VARIABLE* v) {
  // Tag descriptors live inside structure definitions; they are found through IDL_StructTagInfoByName.
  for (const std::string& name : structures()) {
    const IdlStructDef* def = findStructDef(name);
    for (const auto& tag : def->tags)
      if (&tag.descriptor == v) return true;
  }
  return false;
}

IDL_VARIABLE* newDescriptor(std::uint8_t flags) {
  auto* v = new IDL_VARIABLE{};
  v->type = IDL_TYP_UNDEF;
  v->flags = flags;
  return v;
}

}  // namespace

IDL_VARIABLE* makeTemporary() {
  IDL_VARIABLE* v = newDescriptor(IDL_V_TEMP);
  sets().temporaries.emplace(v, ++sets().serial);
  return v;
}

bool isTemporary(const IDL_VARIABLE* v) { return v && sets().temporaries.count(v) != 0; }
bool isNamed(const IDL_VARIABLE* v) { return v && sets().named.count(v) != 0; }

bool knownVariable(const IDL_VARIABLE* v) {
  return isTemporary(v) || isNamed(v) || isObjectInstance(v) || tagDescriptor(v);
}

void releaseValue(IDL_VARIABLE* v) {
  if (!v) return;
  if (v->flags & IDL_V_ARR) {
    const IdlStructDef* sdef = v->type == IDL_TYP_STRUCT ? v->value.s.sdef : nullptr;
    freeArray(v->type, v->value.arr, structDefLive(sdef) ? sdef : nullptr);
  } else if (v->type == IDL_TYP_STRING) {
    releaseString(v->value.str);
  }
  v->type = IDL_TYP_UNDEF;
  v->flags &= IDL_V_TEMP;
  v->value = IDL_ALLTYPES{};
}

std::uint64_t temporarySerial() { return sets().serial; }

void reclaimTemporariesSince(std::uint64_t serial) {
  std::vector<IDL_VARIABLE*> orphans;
  for (const auto& [v, made] : sets().temporaries)
    if (made > serial) orphans.push_back(const_cast<IDL_VARIABLE*>(v));
  for (IDL_VARIABLE* v : orphans) destroyTemporary(v);
}

void destroyTemporary(IDL_VARIABLE* v) {
  releaseValue(v);
  sets().temporaries.erase(v);
  sets().names.erase(v);
  delete v;
}

void adoptAsTemporary(IDL_VARIABLE* v) {
  sets().named.erase(v);
  sets().names.erase(v);
  sets().temporaries.emplace(v, ++sets().serial);
  v->flags |= IDL_V_TEMP;
}

void assignCopy(const IDL_VARIABLE* from, IDL_VARIABLE* to) {
  if (from == to) return;
  IDL_VARIABLE copy{};
  copy.type = from->type;
  copy.flags = from->flags & (IDL_V_ARR | IDL_V_STRUCT);
  if (from->flags & IDL_V_ARR) {
    IdlStructDef* sdef = from->type == IDL_TYP_STRUCT ? from->value.s.sdef : nullptr;
    if (sdef && !structDefLive(sdef)) sdef = nullptr;
    IDL_ARRAY* a = copyArray(from->type, from->value.arr, sdef);
    if (!a) {
      copy.type = IDL_TYP_UNDEF;
      copy.flags = 0;
    } else if (from->type == IDL_TYP_STRUCT) {
      copy.value.s = IDL_SREF{a, sdef};
    } else {
      copy.value.arr = a;
    }
  } else if (from->type == IDL_TYP_STRING) {
    copy.value.str = copyString(from->value.str);
  } else {
    copy.value = from->value;
  }
  releaseValue(to);
  to->type = copy.type;
  to->flags = static_cast<std::uint8_t>((to->flags & IDL_V_TEMP) | copy.flags);
  to->value = copy.value;
}

void moveValue(IDL_VARIABLE* from, IDL_VARIABLE* to) {
  releaseValue(to);
  to->type = from->type;
  to->flags = static_cast<std::uint8_t>((to->flags & IDL_V_TEMP) |
                                        (from->flags & (IDL_V_ARR | IDL_V_STRUCT)));
  to->value = from->value;
  from->type = IDL_TYP_UNDEF;
  from->flags &= IDL_V_TEMP;
  from->value = IDL_ALLTYPES{};
}

std::string variableName(const IDL_VARIABLE* v) {
  const auto it = sets().names.find(v);
  return it == sets().names.end() ? std::string() : it->second;
}

bool numberOf(const IDL_VARIABLE* v, double& out) {
  if (!v || (v->flags & IDL_V_NOT_SCALAR)) return false;
  const IDL_ALLTYPES& x = v->value;
  switch (v->type) {
    case IDL_TYP_BYTE: out = x.c; return true;
    case IDL_TYP_INT: out = x.i; return true;
    case IDL_TYP_LONG: out = x.l; return true;
    case IDL_TYP_FLOAT: out = x.f; return true;
    case IDL_TYP_DOUBLE: out = x.d; return true;
    case IDL_TYP_UINT: out = x.ui; return true;
    case IDL_TYP_ULONG: out = x.ul; return true;
    case IDL_TYP_LONG64: out = static_cast<double>(x.l64); return true;
    case IDL_TYP_ULONG64: out = static_cast<double>(x.ul64); return true;
    default: return false;
  }
}

double toDouble(const IDL_VARIABLE* v, int action) {
  if (!v) {
    misuse(action, "IDL_DoubleScalar", "the variable is null");
    return 0.0;
  }
  if (!knownType(v->type)) {
    misuse(action, "IDL_DoubleScalar", "unknown type code " + std::to_string(v->type));
    return 0.0;
  }
  double out = 0.0;
  if (numberOf(v, out)) return out;
  const std::string text = variableText(v);
  if (v->flags & IDL_V_NOT_SCALAR) {
    report(action, HostMessage::ScalarRequired, {text});
  } else if (v->type == IDL_TYP_UNDEF) {
    report(action, HostMessage::UndefinedVariable, {text});
  } else if (v->type == IDL_TYP_OBJREF) {
    report(action, HostMessage::ObjectRefNotAllowed, {text});
  } else if (v->type == IDL_TYP_STRING) {
    // IDL reads a number from the text: leading blanks allowed, an empty text is 0.
    const std::string s = textOf(v->value.str);
    if (s.find_first_not_of(" \t") == std::string::npos) return 0.0;
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(s.c_str(), &end);
    if (end != s.c_str() && s.find_first_not_of(" \t", static_cast<std::size_t>(end - s.c_str())) ==
                                std::string::npos)
      return d;
    report(IDL_MSG_RET, HostMessage::ConversionFailed, {"Double"});
  }
  return 0.0;
}

// Converting NaN or an out-of-range double to an integer is undefined in C++, so both are caught
// before the cast. The limit lies just below 2^63: 1e19 gives 9200000000000000000. Other values
// lose their fraction, so -2.7 gives -2.
std::int64_t toInteger(double value) {
  if (std::isnan(value)) return 0;
  constexpr double limit = 9.2e18;
  if (value > limit) return static_cast<std::int64_t>(limit);
  if (value < -limit) return static_cast<std::int64_t>(-limit);
  return static_cast<std::int64_t>(value);
}

}  // namespace host::detail

// ---- The host's own API -------------------------------------------------------------------
namespace host {

using namespace detail;

IDL_VARIABLE* newVariable() {
  IDL_VARIABLE* v = new Variable{};
  sets().named.insert(v);
  return v;
}

void freeVariable(IDL_VARIABLE* v) {
  if (!v) return;
  releaseValue(v);
  sets().named.erase(v);
  sets().temporaries.erase(v);
  sets().names.erase(v);
  delete v;
}

void clearVariable(IDL_VARIABLE* v) { releaseValue(v); }

IDL_VARIABLE* newTemporary() { return makeTemporary(); }

void setInteger(IDL_VARIABLE* v, IdlTypeCode type, std::int64_t value) {
  releaseValue(v);
  switch (type) {
    case IDL_TYP_BYTE: v->value.c = static_cast<std::uint8_t>(value); break;
    case IDL_TYP_INT: v->value.i = static_cast<std::int16_t>(value); break;
    case IDL_TYP_LONG: v->value.l = static_cast<std::int32_t>(value); break;
    case IDL_TYP_UINT: v->value.ui = static_cast<std::uint16_t>(value); break;
    case IDL_TYP_ULONG: v->value.ul = static_cast<std::uint32_t>(value); break;
    case IDL_TYP_LONG64: v->value.l64 = value; break;
    case IDL_TYP_ULONG64: v->value.ul64 = static_cast<std::uint64_t>(value); break;
    default: throw std::invalid_argument("setInteger: not an integer type: " + typeName(type));
  }
  v->type = type;
}

void setFloat(IDL_VARIABLE* v, IdlTypeCode type, double value) {
  releaseValue(v);
  if (type == IDL_TYP_FLOAT)
    v->value.f = static_cast<float>(value);
  else if (type == IDL_TYP_DOUBLE)
    v->value.d = value;
  else
    throw std::invalid_argument("setFloat: not a floating type: " + typeName(type));
  v->type = type;
}

void setString(IDL_VARIABLE* v, std::string_view text) {
  releaseValue(v);
  v->type = IDL_TYP_STRING;
  storeString(v->value.str, text);
}

void setStringElement(IDL_STRING& element, std::string_view text) { storeString(element, text); }

void setObject(IDL_VARIABLE* v, std::uint32_t heapId) {
  releaseValue(v);
  v->type = IDL_TYP_OBJREF;
  v->value.hvid = heapId;
}

std::uint8_t* setArray(IDL_VARIABLE* v, IdlTypeCode type, IDL_MEMINT count) {
  const IDL_MEMINT dims[] = {count};
  return setArray(v, type, dims);
}

std::uint8_t* setArray(IDL_VARIABLE* v, IdlTypeCode type, std::span<const IDL_MEMINT> dims) {
  const std::size_t size = elementSize(type);
  IDL_ARRAY* block = size ? newArray(dims, static_cast<IDL_MEMINT>(size)) : nullptr;
  if (!block) throw std::invalid_argument("setArray: unusable type or dimensions");
  releaseValue(v);
  v->type = type;
  v->flags |= IDL_V_ARR;
  v->value.arr = block;
  return block->data;
}

std::string stringOf(const IDL_VARIABLE* v) {
  if (!v || v->type != IDL_TYP_STRING || (v->flags & IDL_V_ARR))
    throw std::invalid_argument("stringOf: not a scalar string: " + describe(v));
  return textOf(v->value.str);
}

void copyValue(const IDL_VARIABLE* from, IDL_VARIABLE* to) { assignCopy(from, to); }

std::size_t elementSize(IdlTypeCode type) {
  switch (type) {
    case IDL_TYP_BYTE: return 1;
    case IDL_TYP_INT: case IDL_TYP_UINT: return 2;
    case IDL_TYP_LONG: case IDL_TYP_ULONG: case IDL_TYP_FLOAT: case IDL_TYP_OBJREF: case IDL_TYP_PTR: return 4;
    case IDL_TYP_DOUBLE: case IDL_TYP_LONG64: case IDL_TYP_ULONG64: case IDL_TYP_COMPLEX: return 8;
    case IDL_TYP_DCOMPLEX: return 16;
    case IDL_TYP_STRING: return sizeof(IDL_STRING);
    default: return 0;
  }
}

void nameVariable(IDL_VARIABLE* v, std::string_view name) {
  if (!v) return;
  if (name.empty())
    sets().names.erase(v);
  else
    sets().names[v] = upper(name);
}

std::size_t liveTemporaries() { return sets().temporaries.size(); }

std::string formatValue(const IDL_VARIABLE* v) { return formatScalar(v); }
std::string describeVariable(const IDL_VARIABLE* v) { return describe(v); }

}  // namespace host

// ---- The interpreter functions modules call -----------------------------------------------
using namespace host::detail;
using host::Operation;

extern "C" {

IDL_VPTR IDL_Gettmp(void) {
  return fromModule([]() -> IDL_VPTR {
    if (refused(Operation::Gettmp, [] { return std::vector<std::string>{}; }))
      return refusalValue<IDL_VPTR>(Operation::Gettmp);
    return makeTemporary();
  });
}

IDL_VPTR IDL_GettmpInt(IDL_INT value) {
  return fromModule([&]() -> IDL_VPTR {
    if (refused(Operation::GettmpInt, [&] { return std::vector<std::string>{argText(value)}; }))
      return refusalValue<IDL_VPTR>(Operation::GettmpInt);
    IDL_VPTR v = makeTemporary();
    v->type = IDL_TYP_INT;
    v->value.i = value;
    return v;
  });
}

IDL_VPTR IDL_GettmpLong(IDL_LONG value) {
  return fromModule([&]() -> IDL_VPTR {
    if (refused(Operation::GettmpLong, [&] { return std::vector<std::string>{argText(value)}; }))
      return refusalValue<IDL_VPTR>(Operation::GettmpLong);
    IDL_VPTR v = makeTemporary();
    v->type = IDL_TYP_LONG;
    v->value.l = value;
    return v;
  });
}

void IDL_Deltmp(IDL_VPTR v) {
  fromModule([&] {
    if (refused(Operation::Deltmp, [&] { return std::vector<std::string>{argVariable(v)}; })) return;
    if (!v) return misuse(IDL_MSG_RET, "IDL_Deltmp", "the variable is null");
    if (!isTemporary(v)) return misuse(IDL_MSG_RET, "IDL_Deltmp", "the variable is not a temporary of this host");
    destroyTemporary(v);
  });
}

void IDL_VarCopy(IDL_VPTR source, IDL_VPTR destination) {
  fromModule([&] {
    if (refused(Operation::VarCopy, [&] {
          return std::vector<std::string>{argVariable(source), argVariable(destination)};
        }))
      return;
    if (!source || !destination)
      return misuse(IDL_MSG_LONGJMP, "IDL_VarCopy", "the source or destination is null");
    if (source == destination) return;
    if (!knownType(source->type)) {
      const std::string code = std::to_string(source->type);
      if (isTemporary(source)) {
        source->type = IDL_TYP_UNDEF;  // nothing of an unknown value can be released
        source->flags = IDL_V_TEMP;
        destroyTemporary(source);
      }
      return misuse(IDL_MSG_LONGJMP, "IDL_VarCopy", "the source has the unknown type code " + code);
    }
    if (isObjectInstance(destination) || !knownVariable(destination)) {
      if (isTemporary(source)) destroyTemporary(source);  // consumed all the same
      return misuse(IDL_MSG_LONGJMP, "IDL_VarCopy", "the destination is not a variable it may replace");
    }
    if (isTemporary(source)) {
      moveValue(source, destination);
      destroyTemporary(source);
    } else {
      assignCopy(source, destination);
    }
  });
}

double IDL_DoubleScalar(IDL_VPTR v) {
  return fromModule([&]() -> double {
    if (refused(Operation::DoubleScalar, [&] { return std::vector<std::string>{argVariable(v)}; }))
      return refusalValue<double>(Operation::DoubleScalar);
    return toDouble(v, IDL_MSG_LONGJMP);
  });
}

}  // extern "C"

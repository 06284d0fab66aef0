/*
 * Creates, fills, copies, converts and releases host variables, and keeps the sets that tell which
 * descriptors the host made. A descriptor enters a set when it is created and leaves it when it is
 * deleted, and ownership checks look up its address there rather than trust its flags. The setters
 * and copies go through releaseValue(), so an old string or array is freed before a new value
 * takes its place. The operations in namespace idl first ask refused(), then check their
 * arguments, and only then do the work with the helpers above.
 */
#include "variables.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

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

// Membership goes by address, so an entry has to be erased when its descriptor is deleted. A stale
// one would vouch for an unrelated variable allocated later at the same address.
struct VariableSets {
  std::unordered_set<const idl::Variable*> temporaries;
  std::unordered_set<const idl::Variable*> named;
  std::unordered_map<const idl::Variable*, std::string> names;
};

VariableSets& sets() {
  static auto* s = new VariableSets;
  return *s;
}

// Compares addresses only and does not read `v`. It walks the tags of the listed definitions,
// which makes it the last test in knownVariable().
bool tagDescriptor(const idl::Variable* v) {
  // Tag descriptors live inside structure definitions; they are found through FindStructTag.
  for (const std::string& name : structures()) {
    const idl::StructDef* def = findStructDef(name);
    for (const auto& tag : def->tags)
      if (&tag.descriptor == v) return true;
  }
  return false;
}

idl::Variable* newDescriptor(std::uint8_t flags) {
  auto* v = new idl::Variable{};
  v->type = idl::TYP_UNDEF;
  v->flags = flags;
  return v;
}

}  // namespace

idl::Variable* makeTemporary() {
  idl::Variable* v = newDescriptor(idl::V_TEMP);
  sets().temporaries.insert(v);
  return v;
}

bool isTemporary(const idl::Variable* v) { return v && sets().temporaries.count(v) != 0; }
bool isNamed(const idl::Variable* v) { return v && sets().named.count(v) != 0; }

bool knownVariable(const idl::Variable* v) {
  return isTemporary(v) || isNamed(v) || isObjectInstance(v) || tagDescriptor(v);
}

void releaseValue(idl::Variable* v) {
  if (!v) return;
  // The flag is tested before the type because an array of strings also has TYP_STRING, but its
  // value is a data block and not a text.
  if (v->flags & idl::V_ARR) {
    const idl::StructDef* sdef = v->type == idl::TYP_STRUCT ? v->value.s.sdef : nullptr;
    // A structure definition that is no longer live is replaced by null, so that freeArray() is
    // not handed a dangling pointer.
    freeArray(v->type, v->value.arr, structDefLive(sdef) ? sdef : nullptr);
  } else if (v->type == idl::TYP_STRING) {
    releaseString(v->value.str);
  }
  // With type, flags and value reset, a second release does nothing, since neither branch above
  // matches an undefined variable.
  v->type = idl::TYP_UNDEF;
  v->flags &= idl::V_TEMP;
  v->value = idl::Value{};
}

void destroyTemporary(idl::Variable* v) {
  releaseValue(v);
  sets().temporaries.erase(v);
  sets().names.erase(v);
  delete v;
}

// Moves the address from the named to the temporary set and sets V_TEMP to match, so that
// DeleteTemp() and CopyVariable() will consume the variable from now on. The name goes too, so
// messages describe the value instead.
void adoptAsTemporary(idl::Variable* v) {
  sets().named.erase(v);
  sets().names.erase(v);
  sets().temporaries.insert(v);
  v->flags |= idl::V_TEMP;
}

void assignCopy(const idl::Variable* from, idl::Variable* to) {
  if (from == to) return;
  // The copy is completed before `to` is released, so a source whose data lies inside the old
  // value of `to` can still be read.
  idl::Variable copy{};
  copy.type = from->type;
  copy.flags = from->flags & (idl::V_ARR | idl::V_STRUCT);
  if (from->flags & idl::V_ARR) {
    idl::StructDef* sdef = from->type == idl::TYP_STRUCT ? from->value.s.sdef : nullptr;
    if (sdef && !structDefLive(sdef)) sdef = nullptr;
    idl::Array* a = copyArray(from->type, from->value.arr, sdef);
    // Without a data block the result becomes undefined, because an array flag must not stand
    // beside a null block.
    if (!a) {
      copy.type = idl::TYP_UNDEF;
      copy.flags = 0;
    } else if (from->type == idl::TYP_STRUCT) {
      copy.value.s = idl::StructRef{a, sdef};
    } else {
      copy.value.arr = a;
    }
  } else if (from->type == idl::TYP_STRING) {
    copy.value.str = copyString(from->value.str);
  } else {
    // Scalars are copied bit by bit; for an object reference or a pointer that means the heap id,
    // not what it refers to.
    copy.value = from->value;
  }
  releaseValue(to);
  to->type = copy.type;
  // V_TEMP belongs to the descriptor and not to the value: it has to agree with the set that holds
  // the address of `to`.
  to->flags = static_cast<std::uint8_t>((to->flags & idl::V_TEMP) | copy.flags);
  to->value = copy.value;
}

// Hands over the string or array without copying it. `from` and `to` must differ, since releasing
// `to` first would destroy the value to be moved.
void moveValue(idl::Variable* from, idl::Variable* to) {
  releaseValue(to);
  to->type = from->type;
  to->flags = static_cast<std::uint8_t>((to->flags & idl::V_TEMP) |
                                        (from->flags & (idl::V_ARR | idl::V_STRUCT)));
  to->value = from->value;
  // Clearing `from` leaves `to` as the only owner; otherwise destroying `from` afterwards would
  // free the data that `to` now uses.
  from->type = idl::TYP_UNDEF;
  from->flags &= idl::V_TEMP;
  from->value = idl::Value{};
}

std::string variableName(const idl::Variable* v) {
  const auto it = sets().names.find(v);
  return it == sets().names.end() ? std::string() : it->second;
}

// `out` is left untouched when the result is false.
bool numberOf(const idl::Variable* v, double& out) {
  if (!v || (v->flags & idl::V_NOT_SCALAR)) return false;
  const idl::Value& x = v->value;
  switch (v->type) {
    case idl::TYP_BYTE: out = x.c; return true;
    case idl::TYP_INT: out = x.i; return true;
    case idl::TYP_LONG: out = x.l; return true;
    case idl::TYP_FLOAT: out = x.f; return true;
    case idl::TYP_DOUBLE: out = x.d; return true;
    case idl::TYP_UINT: out = x.ui; return true;
    case idl::TYP_ULONG: out = x.ul; return true;
    // A double is exact for integers only up to 2^53, so larger 64-bit values may be rounded:
    // 9007199254740993 becomes 9007199254740992.
    case idl::TYP_LONG64: out = static_cast<double>(x.l64); return true;
    case idl::TYP_ULONG64: out = static_cast<double>(x.ul64); return true;
    default: return false;
  }
}

double toDouble(const idl::Variable* v, int action) {
  if (!v) {
    misuse(action, "ToDouble", "the variable is null");
    return 0.0;
  }
  if (!knownType(v->type)) {
    misuse(action, "ToDouble", "unknown type code " + std::to_string(v->type));
    return 0.0;
  }
  double out = 0.0;
  if (numberOf(v, out)) return out;
  const std::string text = variableText(v);
  // The flags come before the type, so an array of strings is reported as not scalar instead of
  // being read as a text.
  if (v->flags & idl::V_NOT_SCALAR) {
    report(action, HostMessage::ScalarRequired, {text});
  } else if (v->type == idl::TYP_UNDEF) {
    report(action, HostMessage::UndefinedVariable, {text});
  } else if (v->type == idl::TYP_OBJREF) {
    report(action, HostMessage::ObjectRefNotAllowed, {text});
  } else if (v->type == idl::TYP_STRING) {
    // IDL reads a number from the text: leading blanks allowed, an empty text is 0.
    const std::string s = textOf(v->value.str);
    if (s.find_first_not_of(" \t") == std::string::npos) return 0.0;
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(s.c_str(), &end);
    // Only blanks may follow the number: "12 " gives 12, while "12abc" and "abc" fail.
    if (end != s.c_str() && s.find_first_not_of(" \t", static_cast<std::size_t>(end - s.c_str())) ==
                                std::string::npos)
      return d;
    // Uses MSG_RET whatever `action` says, so an unreadable text prints a message and the caller
    // goes on with 0.
    report(idl::MSG_RET, HostMessage::ConversionFailed, {"Double"});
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

// The caller owns the result and gives it back through freeVariable(), unless the host has since
// taken it over as a temporary.
Variable* newVariable() {
  Variable* v = new Variable{};
  sets().named.insert(v);
  return v;
}

// Erases from both sets because adoptAsTemporary() may have moved a variable that began as a named
// one.
void freeVariable(Variable* v) {
  if (!v) return;
  releaseValue(v);
  sets().named.erase(v);
  sets().temporaries.erase(v);
  sets().names.erase(v);
  delete v;
}

void clearVariable(Variable* v) { releaseValue(v); }

Variable* newTemporary() { return makeTemporary(); }

// A value too large for the type keeps its low bits: 40000 as TYP_INT is stored as -25536, and 300
// as TYP_BYTE as 44.
void setInteger(Variable* v, idl::TypeCode type, std::int64_t value) {
  releaseValue(v);
  switch (type) {
    case idl::TYP_BYTE: v->value.c = static_cast<std::uint8_t>(value); break;
    case idl::TYP_INT: v->value.i = static_cast<std::int16_t>(value); break;
    case idl::TYP_LONG: v->value.l = static_cast<std::int32_t>(value); break;
    case idl::TYP_UINT: v->value.ui = static_cast<std::uint16_t>(value); break;
    case idl::TYP_ULONG: v->value.ul = static_cast<std::uint32_t>(value); break;
    case idl::TYP_LONG64: v->value.l64 = value; break;
    case idl::TYP_ULONG64: v->value.ul64 = static_cast<std::uint64_t>(value); break;
    default: throw std::invalid_argument("setInteger: not an integer type: " + typeName(type));
  }
  // Set last, so that after the exception for a wrong type the variable is left undefined, its old
  // value already released.
  v->type = type;
}

void setFloat(Variable* v, idl::TypeCode type, double value) {
  releaseValue(v);
  if (type == idl::TYP_FLOAT)
    v->value.f = static_cast<float>(value);
  else if (type == idl::TYP_DOUBLE)
    v->value.d = value;
  else
    throw std::invalid_argument("setFloat: not a floating type: " + typeName(type));
  v->type = type;
}

void setString(Variable* v, std::string_view text) {
  releaseValue(v);
  v->type = idl::TYP_STRING;
  storeString(v->value.str, text);
}

void setStringElement(idl::String& element, std::string_view text) { storeString(element, text); }

// Stores the heap id only; the object is neither looked up nor counted here.
void setObject(Variable* v, std::uint32_t heapId) {
  releaseValue(v);
  v->type = idl::TYP_OBJREF;
  v->value.hvid = heapId;
}

std::uint8_t* setArray(Variable* v, idl::TypeCode type, std::int32_t count) {
  const std::size_t size = elementSize(type);
  // Checked before the release, so a rejected call leaves the old value in place. Structures and
  // undefined have element size 0 and are rejected here.
  if (size == 0 || count < 1) throw std::invalid_argument("setArray: unusable type or count");
  releaseValue(v);
  v->type = type;
  v->flags |= idl::V_ARR;
  v->value.arr = newArray(count, static_cast<std::int32_t>(size));
  // The block stays owned by the variable, so the pointer is good only until the value is released
  // or replaced.
  return v->value.arr->data;
}

std::string stringOf(const Variable* v) {
  if (!v || v->type != idl::TYP_STRING || (v->flags & idl::V_ARR))
    throw std::invalid_argument("stringOf: not a scalar string: " + describe(v));
  return textOf(v->value.str);
}

// Unlike the CopyVariable() operation, this leaves a temporary source alive and checks neither
// pointer, so both must be non-null.
void copyValue(const Variable* from, Variable* to) { assignCopy(from, to); }

std::size_t elementSize(idl::TypeCode type) {
  switch (type) {
    case idl::TYP_BYTE: return 1;
    case idl::TYP_INT: case idl::TYP_UINT: return 2;
    case idl::TYP_LONG: case idl::TYP_ULONG: case idl::TYP_FLOAT: case idl::TYP_OBJREF: case idl::TYP_PTR: return 4;
    case idl::TYP_DOUBLE: case idl::TYP_LONG64: case idl::TYP_ULONG64: case idl::TYP_COMPLEX: return 8;
    case idl::TYP_DCOMPLEX: return 16;
    // Depends on the pointer width: 12 bytes on i386, 16 on x86-64.
    case idl::TYP_STRING: return sizeof(idl::String);
    default: return 0;
  }
}

// The name serves messages only. isNamed() looks at the set filled by newVariable(), so naming a
// descriptor does not make it a known variable.
void nameVariable(Variable* v, std::string_view name) {
  if (!v) return;
  if (name.empty())
    sets().names.erase(v);
  else
    sets().names[v] = upper(name);
}

std::size_t liveTemporaries() { return sets().temporaries.size(); }

std::string formatValue(const Variable* v) { return formatScalar(v); }
std::string describeVariable(const Variable* v) { return describe(v); }

}  // namespace host

// ---- Host operations ----------------------------------------------------------------------
namespace idl {

using namespace host::detail;
using host::Operation;

Variable* TempVariable() {
  if (refused(Operation::TempVariable, [] { return std::vector<std::string>{}; }))
    return refusalValue<Variable*>(Operation::TempVariable);
  return makeTemporary();
}

Variable* TempInteger(int value) {
  if (refused(Operation::TempInteger, [&] { return std::vector<std::string>{argText(value)}; }))
    return refusalValue<Variable*>(Operation::TempInteger);
  Variable* v = makeTemporary();
  // INT as IDL gives it; a value outside 16 bits keeps its value as a LONG.
  if (value >= std::numeric_limits<std::int16_t>::min() &&
      value <= std::numeric_limits<std::int16_t>::max()) {
    v->type = TYP_INT;
    v->value.i = static_cast<std::int16_t>(value);
  } else {
    v->type = TYP_LONG;
    v->value.l = value;
  }
  return v;
}

void DeleteTemp(Variable* v) {
  if (refused(Operation::DeleteTemp, [&] { return std::vector<std::string>{argVariable(v)}; }))
    return;
  if (!v) return misuse(MSG_RET, "DeleteTemp", "the variable is null");
  // The set decides, not V_TEMP in the flags, so a named variable passed by mistake is reported
  // and left alone.
  if (!isTemporary(v))
    return misuse(MSG_RET, "DeleteTemp", "the variable is not a temporary of this host");
  destroyTemporary(v);
}

// Consumes a temporary source by moving its value, and deep-copies from any other source, which
// stays as it was. A temporary is also consumed when its type is unknown or the destination is
// rejected, but not when either pointer is null or both are the same.
void CopyVariable(Variable* source, Variable* destination) {
  if (refused(Operation::CopyVariable, [&] {
        return std::vector<std::string>{argVariable(source), argVariable(destination)};
      }))
    return;
  if (!source || !destination)
    return misuse(MSG_LONGJMP, "CopyVariable", "the source or destination is null");
  // Has to come before the move, which would release the very value it is about to hand over.
  if (source == destination) return;
  if (!knownType(source->type)) {
    // Taken now because the type is reset and the descriptor may be deleted before the message is
    // built.
    const std::string code = std::to_string(source->type);
    if (isTemporary(source)) {
      source->type = TYP_UNDEF;  // nothing of an unknown value can be released
      source->flags = V_TEMP;
      destroyTemporary(source);
    }
    return misuse(MSG_LONGJMP, "CopyVariable", "the source has the unknown type code " + code);
  }
  // Object instances count as known variables, so they need a test of their own to be kept from
  // being overwritten.
  if (isObjectInstance(destination) || !knownVariable(destination)) {
    // Done before misuse(), which may not return with MSG_LONGJMP; the temporary would then stay
    // allocated.
    if (isTemporary(source)) destroyTemporary(source);  // consumed all the same
    return misuse(MSG_LONGJMP, "CopyVariable", "the destination is not a variable it may replace");
  }
  if (isTemporary(source)) {
    moveValue(source, destination);
    destroyTemporary(source);
  } else {
    assignCopy(source, destination);
  }
}

double ToDouble(Variable* v) {
  if (refused(Operation::ToDouble, [&] { return std::vector<std::string>{argVariable(v)}; }))
    return refusalValue<double>(Operation::ToDouble);
  return toDouble(v, MSG_LONGJMP);
}

}  // namespace idl

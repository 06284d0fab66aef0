/*
 * Turns host variables into text, either as a bare value or as a bracketed description with type
 * and value. One table of type codes supplies the names and decides which codes are known and
 * which count as numeric. describe() builds on that table and on formatScalar(), and
 * variableText() falls back to describe() when a variable has no name.
 */
#include "value_format.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "host/session.h"
#include "host_strings.h"
#include "structures.h"
#include "variables.h"

namespace host::detail {
namespace {

struct TypeRow {
  std::uint8_t code;
  std::string_view name;
  bool numeric;
};

// The complex types are known but not numeric, in step with numberOf(), which gives no double for
// them.
constexpr std::array kTypes{
    TypeRow{idl::TYP_UNDEF, "UNDEFINED", false}, TypeRow{idl::TYP_BYTE, "BYTE", true},
    TypeRow{idl::TYP_INT, "INT", true},          TypeRow{idl::TYP_LONG, "LONG", true},
    TypeRow{idl::TYP_FLOAT, "FLOAT", true},      TypeRow{idl::TYP_DOUBLE, "DOUBLE", true},
    TypeRow{idl::TYP_STRING, "STRING", false},   TypeRow{idl::TYP_STRUCT, "STRUCT", false},
    TypeRow{idl::TYP_OBJREF, "OBJREF", false},   TypeRow{idl::TYP_UINT, "UINT", true},
    TypeRow{idl::TYP_ULONG, "ULONG", true},      TypeRow{idl::TYP_LONG64, "LONG64", true},
    TypeRow{idl::TYP_ULONG64, "ULONG64", true},  TypeRow{idl::TYP_COMPLEX, "COMPLEX", false},
    TypeRow{idl::TYP_DCOMPLEX, "DCOMPLEX", false}, TypeRow{idl::TYP_PTR, "POINTER", false},
};

const TypeRow* typeRow(std::uint8_t code) {
  for (const auto& t : kTypes)
    if (t.code == code) return &t;
  return nullptr;
}

template <class... A>
std::string printf(const char* format, A... args) {
  // snprintf cuts a text after 63 characters; the widest format used here, the complex pair, takes
  // 29 (two fields of 13, the brackets and the comma).
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

std::string typeName(std::uint8_t type) {
  const TypeRow* row = typeRow(type);
  return row ? std::string(row->name) : "UNKNOWN";
}

bool knownType(std::uint8_t type) { return typeRow(type) != nullptr; }

bool numericType(std::uint8_t type) {
  const TypeRow* row = typeRow(type);
  return row && row->numeric;
}

// Picks the union member by type code alone and ignores the flags, so the variable must not hold
// an array; describe() deals with arrays before it calls this. Types without a case give an empty
// text.
std::string formatScalar(const idl::Variable* v) {
  if (!v) return {};
  const idl::Value& x = v->value;
  switch (v->type) {
    case idl::TYP_BYTE: return printf("%4u", unsigned{x.c});
    case idl::TYP_INT: return printf("%8d", int{x.i});
    case idl::TYP_LONG: return printf("%12ld", long{x.l});
    case idl::TYP_UINT: return printf("%8u", unsigned{x.ui});
    case idl::TYP_ULONG: return printf("%12lu", static_cast<unsigned long>(x.ul));
    case idl::TYP_LONG64: return printf("%22lld", static_cast<long long>(x.l64));
    case idl::TYP_ULONG64: return printf("%22llu", static_cast<unsigned long long>(x.ul64));
    case idl::TYP_COMPLEX: return printf("(%#13.6g,%#13.6g)", double{x.cmp.r}, double{x.cmp.i});
    case idl::TYP_PTR: return x.ptrid == 0 ? "<NullPointer>" : "<PtrHeapVar" + std::to_string(x.ptrid) + ">";
    case idl::TYP_FLOAT: return printf("%#13.6g", double{x.f});
    case idl::TYP_DOUBLE: return printf("%#16.8g", x.d);
    case idl::TYP_STRING: return textOf(x.str);
    case idl::TYP_OBJREF: {
      if (x.hvid == 0) return "<NullObject>";
      const std::string cls = objectClass(x.hvid);
      return "<ObjHeapVar" + std::to_string(x.hvid) + (cls.empty() ? "" : "(" + cls + ")") + ">";
    }
    default: return {};
  }
}

std::string describe(const idl::Variable* v) {
  if (!v) return "<null>";
  if (!knownType(v->type)) return "<UNKNOWN>";
  if (v->type == idl::TYP_UNDEF) return "<UNDEFINED>";
  const std::string name = padded(typeName(v->type), 9);
  // Tested before the array flag, which a structure can carry too, so that it is described by its
  // structure name.
  if (v->type == idl::TYP_STRUCT) {
    const std::string sname = structureNameOf(v);
    return "<" + name + "-> " + (sname.empty() ? "<Anonymous>" : sname) + " Array[1]>";
  }
  if (v->flags & idl::V_ARR) {
    const idl::Array* a = v->value.arr;
    std::string dims;
    // The MAX_ARRAY_DIM bound keeps the loop inside dim even if n_dim is larger. Sizes 2 and 3
    // give "2, 3"; a null block gives "Array[]".
    for (std::int32_t i = 0; a && i < a->n_dim && i < idl::MAX_ARRAY_DIM; ++i)
      dims += (i ? ", " : "") + std::to_string(a->dim[i]);
    return "<" + name + "Array[" + dims + "]>";
  }
  if (v->type == idl::TYP_STRING) return "<" + name + "('" + textOf(v->value.str) + "')>";
  return "<" + name + "(" + formatScalar(v) + ")>";
}

std::string variableText(const idl::Variable* v) {
  const std::string name = variableName(v);
  return name.empty() ? describe(v) : name;
}

}  // namespace host::detail

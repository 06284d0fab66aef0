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

constexpr std::array kTypes{
    TypeRow{IDL_TYP_UNDEF, "UNDEFINED", false}, TypeRow{IDL_TYP_BYTE, "BYTE", true},
    TypeRow{IDL_TYP_INT, "INT", true},          TypeRow{IDL_TYP_LONG, "LONG", true},
    TypeRow{IDL_TYP_FLOAT, "FLOAT", true},      TypeRow{IDL_TYP_DOUBLE, "DOUBLE", true},
    TypeRow{IDL_TYP_STRING, "STRING", false},   TypeRow{IDL_TYP_STRUCT, "STRUCT", false},
    TypeRow{IDL_TYP_OBJREF, "OBJREF", false},   TypeRow{IDL_TYP_UINT, "UINT", true},
    TypeRow{IDL_TYP_ULONG, "ULONG", true},      TypeRow{IDL_TYP_LONG64, "LONG64", true},
    TypeRow{IDL_TYP_ULONG64, "ULONG64", true},  TypeRow{IDL_TYP_COMPLEX, "COMPLEX", false},
    TypeRow{IDL_TYP_DCOMPLEX, "DCOMPLEX", false}, TypeRow{IDL_TYP_PTR, "POINTER", false},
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

std::string formatScalar(const IDL_VARIABLE* v) {
  if (!v) return {};
  const IDL_ALLTYPES& x = v->value;
  switch (v->type) {
    case IDL_TYP_BYTE: return printf("%4u", unsigned{x.c});
    case IDL_TYP_INT: return printf("%8d", int{x.i});
    case IDL_TYP_LONG: return printf("%12ld", long{x.l});
    case IDL_TYP_UINT: return printf("%8u", unsigned{x.ui});
    case IDL_TYP_ULONG: return printf("%12lu", static_cast<unsigned long>(x.ul));
    case IDL_TYP_LONG64: return printf("%22lld", static_cast<long long>(x.l64));
    case IDL_TYP_ULONG64: return printf("%22llu", static_cast<unsigned long long>(x.ul64));
    case IDL_TYP_COMPLEX: return printf("(%#13.6g,%#13.6g)", double{x.cmp.r}, double{x.cmp.i});
    case IDL_TYP_PTR: return x.hvid == 0 ? "<NullPointer>" : "<PtrHeapVar" + std::to_string(x.hvid) + ">";
    case IDL_TYP_FLOAT: return printf("%#13.6g", double{x.f});
    case IDL_TYP_DOUBLE: return printf("%#16.8g", x.d);
    case IDL_TYP_STRING: return textOf(x.str);
    case IDL_TYP_OBJREF: {
      if (x.hvid == 0) return "<NullObject>";
      const std::string cls = objectClass(x.hvid);
      return "<ObjHeapVar" + std::to_string(x.hvid) + (cls.empty() ? "" : "(" + cls + ")") + ">";
    }
    default: return {};
  }
}

std::string describe(const IDL_VARIABLE* v) {
  if (!v) return "<null>";
  if (!knownType(v->type)) return "<UNKNOWN>";
  if (v->type == IDL_TYP_UNDEF) return "<UNDEFINED>";
  const std::string name = padded(typeName(v->type), 9);
  if (v->type == IDL_TYP_STRUCT) {
    const std::string sname = structureNameOf(v);
    return "<" + name + "-> " + (sname.empty() ? "<Anonymous>" : sname) + " Array[1]>";
  }
  if (v->flags & IDL_V_ARR) {
    const IDL_ARRAY* a = v->value.arr;
    std::string dims;
    for (std::int32_t i = 0; a && i < a->n_dim && i < IDL_MAX_ARRAY_DIM; ++i)
      dims += (i ? ", " : "") + std::to_string(a->dim[i]);
    return "<" + name + "Array[" + dims + "]>";
  }
  if (v->type == IDL_TYP_STRING) return "<" + name + "('" + textOf(v->value.str) + "')>";
  return "<" + name + "(" + formatScalar(v) + ")>";
}

std::string variableText(const IDL_VARIABLE* v) {
  const std::string name = variableName(v);
  return name.empty() ? describe(v) : name;
}

}  // namespace host::detail

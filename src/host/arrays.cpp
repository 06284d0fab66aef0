/*
 * Makes, copies and frees the data blocks behind array variables, and implements the API entries
 * that create temporary arrays and expose a variable's data. newArray enters its blocks in one set
 * and freeArray acts just on blocks found there, so a block built by a module is left alone. The
 * entries that make temporaries check their arguments, obtain the block and then hang it on a new
 * temporary. String and structure elements are released and copied through their own helpers,
 * other types as plain bytes.
 */
#include "arrays.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "host_strings.h"
#include "structures.h"
#include "host/session.h"
#include "messages.h"
#include "operation_entry.h"
#include "value_format.h"
#include "variables.h"

namespace host::detail {
namespace {

// Allocated once and never deleted, so the set stays usable while other static objects are
// destroyed at exit.
std::unordered_set<const IDL_ARRAY*>& owned() {
  static auto* blocks = new std::unordered_set<const IDL_ARRAY*>;
  return *blocks;
}

}  // namespace

// Dimensions {3, 4} with an `eltLen` of 8 give n_elts 12 and arr_len 96. Nothing is allocated
// until both products are known to fit.
IDL_ARRAY* newArray(std::span<const IDL_MEMINT> dims, IDL_MEMINT eltLen) {
  if (dims.empty() || dims.size() > IDL_MAX_ARRAY_DIM || eltLen < 1) return nullptr;
  IDL_MEMINT count = 1;
  for (const IDL_MEMINT d : dims)
    if (d < 1 || __builtin_mul_overflow(count, d, &count)) return nullptr;
  // The element count can fit while the byte size does not, hence a second overflow check.
  IDL_MEMINT bytes = 0;
  if (__builtin_mul_overflow(count, eltLen, &bytes)) return nullptr;
  auto* a = new IDL_ARRAY{};
  // The trailing () zeroes the bytes. A string element then starts in the state releaseString
  // leaves, so the block can be freed before its elements are filled.
  a->data = new std::uint8_t[static_cast<std::size_t>(bytes)]();
  a->elt_len = eltLen;
  a->arr_len = bytes;
  a->n_elts = count;
  a->n_dim = static_cast<UCHAR>(dims.size());
  std::copy(dims.begin(), dims.end(), a->dim);
  owned().insert(a);
  return a;
}

IDL_ARRAY* newArray(IDL_MEMINT count, IDL_MEMINT eltLen) {
  const IDL_MEMINT dims[] = {count};
  return newArray(dims, eltLen);
}

bool ownsArray(const IDL_ARRAY* a) { return a && owned().count(a) != 0; }

// `type` and `sdef` must describe the elements, because the block does not record them. Structure
// elements without an `sdef` are not released one by one; just their bytes go.
void freeArray(std::uint8_t type, IDL_ARRAY* a, const IdlStructDef* sdef) {
  if (!ownsArray(a)) return;
  // Removed before the memory goes, so the set does not keep the address of a deleted block.
  owned().erase(a);
  if (type == IDL_TYP_STRING) {
    auto* strings = reinterpret_cast<IDL_STRING*>(a->data);
    for (IDL_MEMINT i = 0; i < a->n_elts; ++i) releaseString(strings[i]);
  } else if (type == IDL_TYP_STRUCT && sdef) {
    releaseElements(sdef, a->data, static_cast<std::size_t>(a->n_elts));
  }
  delete[] a->data;
  delete a;
}

// The source need not be a block of this host: ownership is not asked, just that it has data and
// positive sizes. The copy is a block from newArray, to be given back through freeArray.
IDL_ARRAY* copyArray(std::uint8_t type, const IDL_ARRAY* a, const IdlStructDef* sdef) {
  if (!a || !a->data || a->n_elts <= 0 || a->elt_len <= 0) return nullptr;
  const bool shaped = a->n_dim >= 1 && a->n_dim <= IDL_MAX_ARRAY_DIM;
  IDL_ARRAY* out = shaped ? newArray(std::span<const IDL_MEMINT>(a->dim, a->n_dim), a->elt_len) : nullptr;
  // The source's n_elts wins over its dimensions. With dimensions {2, 3} but n_elts 5, the block
  // of 6 is dropped and a vector of 5 takes its place, which keeps the copy loops inside both
  // blocks.
  if (!out || out->n_elts != a->n_elts) {
    // IDL_TYP_BYTE makes freeArray skip the element release; nothing has been copied in yet.
    freeArray(IDL_TYP_BYTE, out, nullptr);
    out = newArray(a->n_elts, a->elt_len);  // a block whose dimensions disagree with its count
  }
  const std::size_t n = static_cast<std::size_t>(a->n_elts);
  if (type == IDL_TYP_STRING) {
    const auto* from = reinterpret_cast<const IDL_STRING*>(a->data);
    auto* to = reinterpret_cast<IDL_STRING*>(out->data);
    // Each element gets its own text. A bytewise copy would leave two blocks pointing at one text
    // that both would release.
    for (std::size_t i = 0; i < n; ++i) to[i] = copyString(from[i]);
  } else if (type == IDL_TYP_STRUCT && sdef) {
    copyElements(sdef, a->data, out->data, n);
  } else {
    std::memcpy(out->data, a->data, n * static_cast<std::size_t>(a->elt_len));
  }
  return out;
}

}  // namespace host::detail

using namespace host::detail;

extern "C" {

char* IDL_MakeTempArray(int type, int n_dim, IDL_MEMINT dim[], int init, IDL_VPTR* var) {
  return fromModule([&]() -> char* {
    if (refused(host::Operation::MakeTempArray, [&] {
          std::vector<std::string> args{argText(type), argText(n_dim)};
          // This list is built before `dim` and `n_dim` are checked, so the loop guards against a
          // null pointer and an excessive rank itself.
          for (int i = 0; dim && i < n_dim && i < IDL_MAX_ARRAY_DIM; ++i) args.push_back(argText(dim[i]));
          return args;
        }))
      return refusalValue<char*>(host::Operation::MakeTempArray);
    // Size 0 marks a type as unusable. Structures land there too, since their size depends on a
    // definition this entry is not given.
    const std::size_t size = type > 0 && type <= IDL_MAX_TYPE && type != IDL_TYP_STRUCT
                                 ? host::elementSize(static_cast<IdlTypeCode>(type))
                                 : 0;
    if (size == 0) misuse(IDL_MSG_LONGJMP, "IDL_MakeTempArray", "unusable type code " + std::to_string(type));
    if (!dim || !var || n_dim < 1 || n_dim > IDL_MAX_ARRAY_DIM)
      misuse(IDL_MSG_LONGJMP, "IDL_MakeTempArray", "unusable dimensions or result place");
    IDL_ARRAY* block = newArray(std::span<const IDL_MEMINT>(dim, static_cast<std::size_t>(n_dim)),
                                static_cast<IDL_MEMINT>(size));
    if (!block) report(IDL_MSG_LONGJMP, HostMessage::NoMemory, {""});
    (void)init;  // the data of a new array is zeroed whatever `init` asks: nothing stale reaches IDL code
    // Made after the block, so running out of memory leaves no half-filled temporary.
    IDL_VPTR v = makeTemporary();
    v->type = static_cast<UCHAR>(type);
    v->flags |= IDL_V_ARR;
    v->value.arr = block;
    *var = v;
    return reinterpret_cast<char*>(block->data);
  });
}

char* IDL_MakeTempStructVector(IDL_StructDefPtr sdef, IDL_MEMINT dim, IDL_VPTR* var, int zero) {
  return fromModule([&]() -> char* {
    if (refused(host::Operation::MakeTempStructVector, [&] {
          return std::vector<std::string>{structDefLive(sdef) ? sdef->name : argPointer(sdef), argText(dim), argText(zero)};
        }))
      return refusalValue<char*>(host::Operation::MakeTempStructVector);
    if (!structDefLive(sdef)) misuse(IDL_MSG_LONGJMP, "IDL_MakeTempStructVector", "not a structure definition of this host");
    if (!var || dim < 1) misuse(IDL_MSG_LONGJMP, "IDL_MakeTempStructVector", "unusable count or result place");
    IDL_ARRAY* block = newArray(dim, static_cast<IDL_MEMINT>(sdef->size));
    if (!block) report(IDL_MSG_LONGJMP, HostMessage::NoMemory, {""});
    (void)zero;  // zeroed whatever `zero` asks, as arrays are: a string tag is then empty
    IDL_VPTR v = makeTemporary();
    v->type = IDL_TYP_STRUCT;
    v->flags |= IDL_V_ARR | IDL_V_STRUCT;
    // A structure variable keeps its block beside the definition in value.s; both are needed later
    // to release or copy the elements.
    v->value.s.arr = block;
    v->value.s.sdef = sdef;
    *var = v;
    return reinterpret_cast<char*>(block->data);
  });
}

void IDL_VarGetData(IDL_VPTR v, IDL_MEMINT* n, char** data, int ensure_simple) {
  fromModule([&] {
    if (refused(host::Operation::VarGetData,
                [&] { return std::vector<std::string>{argVariable(v), argText(ensure_simple)}; }))
      return;
    if (!v || !knownVariable(v)) return misuse(IDL_MSG_LONGJMP, "IDL_VarGetData", "not a variable of this host");
    if (ensure_simple && (v->flags & IDL_V_STRUCT))
      report(IDL_MSG_LONGJMP, HostMessage::StructNotAllowed, {variableText(v)});
    if (ensure_simple && v->type == IDL_TYP_UNDEF)
      report(IDL_MSG_LONGJMP, HostMessage::UndefinedVariable, {variableText(v)});
    if (v->flags & IDL_V_ARR) {
      // Structure arrays come here too when `ensure_simple` is 0, which relies on value.arr and
      // value.s.arr sharing their place in the union.
      if (n) *n = v->value.arr->n_elts;
      if (data) *data = reinterpret_cast<char*>(v->value.arr->data);
    } else {
      if (n) *n = 1;
      // For a scalar the address is that of the value inside `v` itself, so it is good no longer
      // than the variable. A string scalar yields its IDL_STRING, not its characters.
      if (data) *data = reinterpret_cast<char*>(&v->value);
    }
  });
}

}  // extern "C"

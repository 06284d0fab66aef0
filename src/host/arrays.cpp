/*
 * Makes, copies and frees array blocks, with one process-wide set of the blocks made here deciding
 * whether a free does anything. newArray enters a block in the set, copyArray builds its result
 * through newArray so that copies are owned too, and freeArray removes the entry before it
 * releases the contents.
 */
#include "arrays.h"

#include <cstring>
#include <unordered_set>

#include "host_strings.h"
#include "structures.h"

namespace host::detail {
namespace {

std::unordered_set<const idl::Array*>& owned() {
  static auto* blocks = new std::unordered_set<const idl::Array*>;
  return *blocks;
}

}  // namespace

idl::Array* newArray(std::int32_t count, std::int32_t eltLen) {
  auto* a = new idl::Array{};
  const std::size_t bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(eltLen);
  // The extra byte gives an empty array a non-null data pointer, and the trailing () zeroes the
  // bytes, so string slots start out empty.
  a->data = new std::uint8_t[bytes ? bytes : 1]();
  a->elt_len = eltLen;
  a->n_elts = count;
  a->n_dim = 1;
  a->dim[0] = count;
  owned().insert(a);
  return a;
}

bool ownsArray(const idl::Array* a) { return a && owned().count(a) != 0; }

void freeArray(std::uint8_t type, idl::Array* a, const idl::StructDef* sdef) {
  if (!ownsArray(a)) return;
  owned().erase(a);
  if (type == idl::TYP_STRING) {
    auto* strings = reinterpret_cast<idl::String*>(a->data);
    for (std::int32_t i = 0; i < a->n_elts; ++i) releaseString(strings[i]);
  } else if (type == idl::TYP_STRUCT && sdef) {
    releaseElements(sdef, a->data, static_cast<std::size_t>(a->n_elts));
  }
  delete[] a->data;
  delete a;
}

idl::Array* copyArray(std::uint8_t type, const idl::Array* a, const idl::StructDef* sdef) {
  if (!a || !a->data || a->n_elts <= 0 || a->elt_len <= 0) return nullptr;
  idl::Array* out = newArray(a->n_elts, a->elt_len);
  out->n_dim = a->n_dim;
  // newArray set only dim[0], to the total count: a copied 2 by 3 array has dim[0] = 6 until this
  // restores 2 and 3.
  std::memcpy(out->dim, a->dim, sizeof out->dim);
  const std::size_t n = static_cast<std::size_t>(a->n_elts);
  if (type == idl::TYP_STRING) {
    const auto* from = reinterpret_cast<const idl::String*>(a->data);
    auto* to = reinterpret_cast<idl::String*>(out->data);
    // A bytewise copy would share the texts, and freeing one array would leave the other pointing
    // at released memory.
    for (std::size_t i = 0; i < n; ++i) to[i] = copyString(from[i]);
  } else if (type == idl::TYP_STRUCT && sdef) {
    copyElements(sdef, a->data, out->data, n);
  } else {
    std::memcpy(out->data, a->data, n * static_cast<std::size_t>(a->elt_len));
  }
  return out;
}

}  // namespace host::detail

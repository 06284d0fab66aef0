/*
 * Builds structure definitions from tag tables, keeps them for the host and answers questions
 * about them. DefineStructure passes the caller's table to build, which checks it and computes
 * offsets and size; the result is then either stored, matched with an existing definition of the
 * same name, or rejected. FindStructTag and the element helpers work from those stored offsets. A
 * definition is recognised by its address, so it must stay in the list for as long as variables
 * refer to it.
 */
#include "structures.h"

#include <algorithm>
#include <cstring>

#include "host/session.h"
#include "messages.h"
#include "names.h"
#include "operation_entry.h"
#include "host_strings.h"
#include "value_format.h"

namespace host::detail {
namespace {

constexpr std::size_t kMaxName = 128;
constexpr int kMaxTags = 1024;
// This is 1048576 elements for one tag, small enough for the 32-bit element count in its shape.
constexpr std::int64_t kMaxTagElements = std::int64_t{1} << 20;

// Definitions are held by pointer, so a StructDef keeps its address when the list grows; callers
// hold on to that address.
std::vector<std::unique_ptr<idl::StructDef>>& definitions() {
  static auto* defs = new std::vector<std::unique_ptr<idl::StructDef>>;
  return *defs;
}

// Strings and doubles take the compiler's alignment, which can be smaller than their size. The
// other types align to their element size.
std::size_t alignmentOf(std::uint8_t type) {
  switch (type) {
    case idl::TYP_STRING: return alignof(idl::String);
    case idl::TYP_DOUBLE: return alignof(double);
    default: return elementSize(static_cast<idl::TypeCode>(type));
  }
}

// Tags must agree in order, name, type and shape. Comparing counts is not enough: {2,3} and {3,2}
// both have 6 elements but differ. Offsets need no comparison because they follow from the types
// and counts.
bool sameLayout(const idl::StructDef& a, const idl::StructDef& b) {
  if (a.tags.size() != b.tags.size()) return false;
  for (std::size_t i = 0; i < a.tags.size(); ++i) {
    const StructTag& x = a.tags[i];
    const StructTag& y = b.tags[i];
    if (x.name != y.name || x.descriptor.type != y.descriptor.type || x.count != y.count ||
        bool(x.shape) != bool(y.shape))
      return false;
    if (x.shape && (x.shape->n_dim != y.shape->n_dim ||
                    !std::equal(x.shape->dim, x.shape->dim + x.shape->n_dim, y.shape->dim)))
      return false;
  }
  return true;
}

// Shows the dimension list with its leading count, so two dimensions of 3 and 4 appear as {2,3,4}.
// It runs before validation, hence the cap at MAX_ARRAY_DIM; a negative count shows as {}.
std::string tagText(const idl::TagDef& t) {
  std::string out = argText(t.name) + " " + std::to_string(t.type);
  if (t.dims) {
    out += " {";
    const std::int32_t n = t.dims[0];
    for (std::int32_t i = 0; i <= n && i <= idl::MAX_ARRAY_DIM; ++i)
      out += (i ? "," : "") + std::to_string(t.dims[i]);
    out += "}";
  }
  return out;
}

// Builds the definition or says what is wrong with the table.
std::unique_ptr<idl::StructDef> build(const std::string& name, const idl::TagDef* tags,
                                      std::string& error) {
  auto def = std::make_unique<idl::StructDef>();
  def->name = name;
  std::size_t offset = 0;
  std::size_t maxAlign = 1;
  for (int i = 0;; ++i) {
    // Tested before the entry is read, so the terminator, an entry with a null name, must be among
    // the first 1024 entries.
    if (i == kMaxTags) {
      error = "the tag table has no terminating entry within " + std::to_string(kMaxTags) + " tags";
      return nullptr;
    }
    const idl::TagDef& t = tags[i];
    if (!t.name) break;
    const std::size_t len = boundedLength(t.name, kMaxName);
    if (len == 0 || len == std::string::npos) {
      error = "tag " + std::to_string(i) + " has an empty or unterminated name";
      return nullptr;
    }
    StructTag tag;
    tag.name = upper(std::string_view(t.name, len));
    // Names are compared after upper-casing, so "x" and "X" in one table clash.
    for (const auto& other : def->tags)
      if (other.name == tag.name) {
        error = "tag " + tag.name + " appears twice";
        return nullptr;
      }
    const auto type = static_cast<std::uint8_t>(t.type);
    // The range is tested on the original value because the narrowed one can mislead: 257 would
    // become 1.
    if (t.type < 0 || t.type > 255 || !knownType(type) || type == idl::TYP_UNDEF ||
        type == idl::TYP_STRUCT) {
      error = "tag " + tag.name + " has the unsupported type code " + std::to_string(t.type);
      return nullptr;
    }
    tag.count = 1;
    tag.descriptor = idl::Variable{};
    tag.descriptor.type = type;
    if (t.dims) {
      const std::int32_t n = t.dims[0];
      if (n < 1 || n > idl::MAX_ARRAY_DIM) {
        error = "tag " + tag.name + " has " + std::to_string(n) + " dimensions";
        return nullptr;
      }
      tag.shape = std::make_unique<idl::Array>();
      tag.shape->n_dim = n;
      std::int64_t total = 1;
      for (std::int32_t d = 0; d < n; ++d) {
        const std::int32_t size = t.dims[d + 1];
        // The product cannot overflow: before each step it is at most 2^20, and a 32-bit size
        // brings it to less than 2^51. Leaving at the first bad size keeps zero and negative
        // products out of later steps.
        total *= size;
        if (size < 1 || total > kMaxTagElements) {
          error = "tag " + tag.name + " has an unusable dimension " + std::to_string(size);
          return nullptr;
        }
        tag.shape->dim[d] = size;
      }
      tag.count = static_cast<std::size_t>(total);
      tag.shape->n_elts = static_cast<std::int32_t>(total);
      tag.shape->elt_len = static_cast<std::int32_t>(elementSize(static_cast<idl::TypeCode>(type)));
      tag.descriptor.flags = idl::V_ARR;
      // Points at the Array owned by `shape`. Moving the tag into the list moves only the
      // ownership, so this pointer stays right.
      tag.descriptor.value.arr = tag.shape.get();
    }
    const std::size_t align = alignmentOf(type);
    maxAlign = std::max(maxAlign, align);
    // Rounds up to the next multiple of the alignment: offset 1 with alignment 8 gives (1 + 7) / 8
    // * 8 = 8, and offset 8 stays 8.
    offset = (offset + align - 1) / align * align;
    tag.offset = static_cast<std::ptrdiff_t>(offset);
    offset += tag.count * elementSize(static_cast<idl::TypeCode>(type));
    def->tags.push_back(std::move(tag));
  }
  if (def->tags.empty()) {
    error = "the structure has no tags";
    return nullptr;
  }
  // The size is padded to the strictest alignment so that every element of an array of structures
  // is aligned, not just the first. With 9 bytes used and alignment 8, the size is 16.
  def->size = (offset + maxAlign - 1) / maxAlign * maxAlign;
  return def;
}

}  // namespace

// Searches by address and does not read through `sdef`, so it can be asked about an unverified
// pointer. Null gives false.
bool structDefLive(const idl::StructDef* sdef) {
  for (const auto& d : definitions())
    if (d.get() == sdef) return sdef != nullptr;
  return false;
}

idl::StructDef* findStructDef(std::string_view name) {
  const std::string key = upper(name);
  for (const auto& d : definitions())
    if (d->name == key) return d.get();
  return nullptr;
}

// Releases only what the string tags hold; the block at `data` itself remains the caller's. A null
// definition or block is ignored.
void releaseElements(const idl::StructDef* sdef, std::uint8_t* data, std::size_t count) {
  if (!sdef || !data) return;
  for (std::size_t e = 0; e < count; ++e)
    for (const StructTag& tag : sdef->tags) {
      if (tag.descriptor.type != idl::TYP_STRING) continue;
      auto* strings = reinterpret_cast<idl::String*>(data + e * sdef->size + tag.offset);
      for (std::size_t i = 0; i < tag.count; ++i) releaseString(strings[i]);
    }
}

void copyElements(const idl::StructDef* sdef, const std::uint8_t* from, std::uint8_t* to,
                  std::size_t count) {
  // The byte copy leaves the string tags of both blocks referring to the same text. The loop
  // replaces each with its own copy, so that releasing one block does not affect the other. The
  // blocks must not overlap, and strings already held in `to` are overwritten without being
  // released.
  std::memcpy(to, from, count * sdef->size);
  for (std::size_t e = 0; e < count; ++e)
    for (const StructTag& tag : sdef->tags) {
      if (tag.descriptor.type != idl::TYP_STRING) continue;
      const std::size_t at = e * sdef->size + static_cast<std::size_t>(tag.offset);
      const auto* src = reinterpret_cast<const idl::String*>(from + at);
      auto* dst = reinterpret_cast<idl::String*>(to + at);
      for (std::size_t i = 0; i < tag.count; ++i) dst[i] = copyString(src[i]);
    }
}

std::string structureNameOf(const idl::Variable* v) {
  // The definition is checked for being live before its name is read, since the variable may
  // outlast it.
  if (!v || v->type != idl::TYP_STRUCT || !structDefLive(v->value.s.sdef)) return {};
  return v->value.s.sdef->name;
}

// Ends the life of every StructDef and of the tag descriptors inside. resetHost clears the objects
// first, as they are instances of these structures.
void clearStructures() { definitions().clear(); }

}  // namespace host::detail

namespace host {

bool structureDefined(std::string_view name) { return detail::findStructDef(name) != nullptr; }

std::vector<std::string> structures() {
  std::vector<std::string> out;
  for (const auto& d : detail::definitions()) out.push_back(d->name);
  return out;
}

// An unknown structure gives an empty list; a scalar tag has empty `dims`.
std::vector<StructureTag> structureTags(std::string_view name) {
  std::vector<StructureTag> out;
  const idl::StructDef* sdef = detail::findStructDef(name);
  if (!sdef) return out;
  for (const detail::StructTag& t : sdef->tags) {
    StructureTag tag{t.name, static_cast<idl::TypeCode>(t.descriptor.type), {}};
    if (t.shape)
      for (std::int32_t d = 0; d < t.shape->n_dim; ++d) tag.dims.push_back(t.shape->dim[d]);
    out.push_back(std::move(tag));
  }
  return out;
}

}  // namespace host

namespace idl {

StructDef* DefineStructure(const char* name, const TagDef* tags) {
  using namespace host::detail;
  if (refused(host::Operation::DefineStructure, [&] {
        std::vector<std::string> args{argText(name)};
        for (int i = 0; tags && i < kMaxTags; ++i) {
          if (!tags[i].name) {
            // The end entry is recognised by its null name alone; the text records whether its
            // other fields were zero as well.
            args.push_back(tags[i].dims || tags[i].type || tags[i].flags ? "(end, not all zero)"
                                                                         : "(end)");
            break;
          }
          args.push_back(tagText(tags[i]));
        }
        return args;
      }))
    return refusalValue<StructDef*>(host::Operation::DefineStructure);
  const std::size_t len = boundedLength(name, kMaxName);
  if (len == 0 || len == std::string::npos) {
    misuse(MSG_RET, "DefineStructure", "the structure name is null, empty or unterminated");
    return nullptr;
  }
  const std::string key = upper(std::string_view(name, len));
  if (!tags) {
    misuse(MSG_RET, "DefineStructure", "the tag table of " + key + " is null");
    return nullptr;
  }
  std::string error;
  // Built even when the name is already defined, because the comparison below needs the computed
  // form of the new table.
  std::unique_ptr<StructDef> def = build(key, tags, error);
  if (!def) {
    misuse(MSG_RET, "DefineStructure", key + ": " + error);
    return nullptr;
  }
  // A module loaded again defines its structure again: the same layout is the same structure.
  if (StructDef* existing = findStructDef(key)) {
    // The new definition is dropped and the old address returned, so variables made earlier still
    // match. A different layout leaves the old definition in place and gives null.
    if (sameLayout(*existing, *def)) return existing;
    report(MSG_RET, HostMessage::ConflictingStructure, {key});
    return nullptr;
  }
  definitions().push_back(std::move(def));
  return definitions().back().get();
}

// Returns the byte offset of the tag within one element. Since the first tag has offset 0, failure
// is -1, and `action` decides how it is reported.
std::ptrdiff_t FindStructTag(StructDef* sdef, const char* name, int action, Variable** tagVariable) {
  using namespace host::detail;
  if (refused(host::Operation::FindStructTag, [&] {
        return std::vector<std::string>{structDefLive(sdef) ? sdef->name : argPointer(sdef),
                                        argText(name), argText(action)};
      }))
    return refusalValue<std::ptrdiff_t>(host::Operation::FindStructTag);
  if (!structDefLive(sdef)) {
    misuse(action, "FindStructTag", "not a structure definition of this host");
    return -1;
  }
  const std::size_t len = boundedLength(name, kMaxName);
  if (len == std::string::npos) {
    misuse(action, "FindStructTag", "the tag name is null or unterminated");
    return -1;
  }
  // The name is not upper-cased here, while the stored names are, so a lower-case name is not
  // found. An empty name passes the length check and ends as an undefined tag.
  const std::string_view wanted(name, len);
  for (StructTag& tag : sdef->tags)
    if (tag.name == wanted) {
      // The descriptor belongs to the definition and lives as long as it does; on failure the
      // caller's pointer is left unset.
      if (tagVariable) *tagVariable = &tag.descriptor;
      return tag.offset;
    }
  report(action, HostMessage::TagUndefined, {wanted, sdef->name});
  return -1;
}

}  // namespace idl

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

std::vector<std::unique_ptr<IdlStructDef>>& definitions() {
  static auto* defs = new std::vector<std::unique_ptr<IdlStructDef>>;
  return *defs;
}

std::size_t alignmentOf(std::uint8_t type) {
  switch (type) {
    case IDL_TYP_STRING: return alignof(IDL_STRING);
    case IDL_TYP_DOUBLE: return alignof(double);
    default: return elementSize(static_cast<IdlTypeCode>(type));
  }
}

bool sameLayout(const IdlStructDef& a, const IdlStructDef& b) {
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

// A tag row's type field: a type code as a pointer (a nested structure's definition, which this
// host does not take, reads as a code out of range).
std::intptr_t typeCode(const IDL_STRUCT_TAG_DEF& t) { return reinterpret_cast<std::intptr_t>(t.type); }

std::string tagText(const IDL_STRUCT_TAG_DEF& t) {
  std::string out = argText(t.name) + " " + std::to_string(typeCode(t));
  if (t.dims) {
    out += " {";
    const IDL_MEMINT n = t.dims[0];
    for (IDL_MEMINT i = 0; i <= n && i <= IDL_MAX_ARRAY_DIM; ++i)
      out += (i ? "," : "") + std::to_string(t.dims[i]);
    out += "}";
  }
  return out;
}

// Builds the definition or says what is wrong with the table.
std::unique_ptr<IdlStructDef> build(const std::string& name, const IDL_STRUCT_TAG_DEF* tags,
                                      std::string& error) {
  auto def = std::make_unique<IdlStructDef>();
  def->name = name;
  std::size_t offset = 0;
  std::size_t maxAlign = 1;
  for (int i = 0;; ++i) {
    if (i == kMaxTags) {
      error = "the tag table has no terminating entry within " + std::to_string(kMaxTags) + " tags";
      return nullptr;
    }
    const IDL_STRUCT_TAG_DEF& t = tags[i];
    if (!t.name) break;
    const std::size_t len = boundedLength(t.name, kMaxName);
    if (len == 0 || len == std::string::npos) {
      error = "tag " + std::to_string(i) + " has an empty or unterminated name";
      return nullptr;
    }
    StructTag tag;
    tag.name = upper(std::string_view(t.name, len));
    for (const auto& other : def->tags)
      if (other.name == tag.name) {
        error = "tag " + tag.name + " appears twice";
        return nullptr;
      }
    const auto type = static_cast<std::uint8_t>(typeCode(t));
    if (typeCode(t) < 0 || typeCode(t) > 255 || !knownType(type) || type == IDL_TYP_UNDEF ||
        type == IDL_TYP_STRUCT) {
      error = "tag " + tag.name + " has the unsupported type code " + std::to_string(typeCode(t));
      return nullptr;
    }
    tag.count = 1;
    tag.descriptor = IDL_VARIABLE{};
    tag.descriptor.type = type;
    if (t.dims) {
      const IDL_MEMINT n = t.dims[0];
      if (n < 1 || n > IDL_MAX_ARRAY_DIM) {
        error = "tag " + tag.name + " has " + std::to_string(n) + " dimensions";
        return nullptr;
      }
      tag.shape = std::make_unique<IDL_ARRAY>();
      tag.shape->n_dim = static_cast<UCHAR>(n);
      std::int64_t total = 1;
      for (IDL_MEMINT d = 0; d < n; ++d) {
        const IDL_MEMINT size = t.dims[d + 1];
        total *= size;
        if (size < 1 || total > kMaxTagElements) {
          error = "tag " + tag.name + " has an unusable dimension " + std::to_string(size);
          return nullptr;
        }
        tag.shape->dim[d] = size;
      }
      tag.count = static_cast<std::size_t>(total);
      tag.shape->n_elts = static_cast<IDL_MEMINT>(total);
      tag.shape->elt_len = static_cast<IDL_MEMINT>(elementSize(static_cast<IdlTypeCode>(type)));
      tag.shape->arr_len = tag.shape->n_elts * tag.shape->elt_len;
      tag.descriptor.flags = IDL_V_ARR;
      tag.descriptor.value.arr = tag.shape.get();
    }
    const std::size_t align = alignmentOf(type);
    maxAlign = std::max(maxAlign, align);
    offset = (offset + align - 1) / align * align;
    tag.offset = static_cast<std::ptrdiff_t>(offset);
    offset += tag.count * elementSize(static_cast<IdlTypeCode>(type));
    def->tags.push_back(std::move(tag));
  }
  if (def->tags.empty()) {
    error = "the structure has no tags";
    return nullptr;
  }
  def->size = (offset + maxAlign - 1) / maxAlign * maxAlign;
  return def;
}

}  // namespace

bool structDefLive(const IdlStructDef* sdef) {
  for (const auto& d : definitions())
    if (d.get() == sdef) return sdef != nullptr;
  return false;
}

IdlStructDef* findStructDef(std::string_view name) {
  const std::string key = upper(name);
  for (const auto& d : definitions())
    if (d->name == key) return d.get();
  return nullptr;
}

void releaseElements(const IdlStructDef* sdef, std::uint8_t* data, std::size_t count) {
  if (!sdef || !data) return;
  for (std::size_t e = 0; e < count; ++e)
    for (const StructTag& tag : sdef->tags) {
      if (tag.descriptor.type != IDL_TYP_STRING) continue;
      auto* strings = reinterpret_cast<IDL_STRING*>(data + e * sdef->size + tag.offset);
      for (std::size_t i = 0; i < tag.count; ++i) releaseString(strings[i]);
    }
}

void copyElements(const IdlStructDef* sdef, const std::uint8_t* from, std::uint8_t* to,
                  std::size_t count) {
  std::memcpy(to, from, count * sdef->size);
  for (std::size_t e = 0; e < count; ++e)
    for (const StructTag& tag : sdef->tags) {
      if (tag.descriptor.type != IDL_TYP_STRING) continue;
      const std::size_t at = e * sdef->size + static_cast<std::size_t>(tag.offset);
      const auto* src = reinterpret_cast<const IDL_STRING*>(from + at);
      auto* dst = reinterpret_cast<IDL_STRING*>(to + at);
      for (std::size_t i = 0; i < tag.count; ++i) dst[i] = copyString(src[i]);
    }
}

std::string structureNameOf(const IDL_VARIABLE* v) {
  if (!v || v->type != IDL_TYP_STRUCT || !structDefLive(v->value.s.sdef)) return {};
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

std::vector<StructureTag> structureTags(std::string_view name) {
  std::vector<StructureTag> out;
  const IdlStructDef* sdef = detail::findStructDef(name);
  if (!sdef) return out;
  for (const detail::StructTag& t : sdef->tags) {
    StructureTag tag{t.name, static_cast<IdlTypeCode>(t.descriptor.type), {}, t.offset};
    if (t.shape)
      for (std::int32_t d = 0; d < t.shape->n_dim; ++d) tag.dims.push_back(t.shape->dim[d]);
    out.push_back(std::move(tag));
  }
  return out;
}

std::string structureName(const IDL_VARIABLE* v) { return detail::structureNameOf(v); }

}  // namespace host

extern "C" {

using namespace host::detail;

IDL_StructDefPtr IDL_MakeStruct(const char* name, const IDL_STRUCT_TAG_DEF* tags) {
  return fromModule([&]() -> IDL_StructDefPtr {
    if (refused(host::Operation::MakeStruct, [&] {
          std::vector<std::string> args{argText(name)};
          for (int i = 0; tags && i < kMaxTags; ++i) {
            if (!tags[i].name) {
              args.push_back(tags[i].dims || tags[i].type || tags[i].flags ? "(end, not all zero)"
                                                                           : "(end)");
              break;
            }
            args.push_back(tagText(tags[i]));
          }
          return args;
        }))
      return refusalValue<IDL_StructDefPtr>(host::Operation::MakeStruct);
    const std::size_t len = boundedLength(name, kMaxName);
    if (len == 0 || len == std::string::npos) {
      misuse(IDL_MSG_RET, "IDL_MakeStruct", "the structure name is null, empty or unterminated");
      return nullptr;
    }
    const std::string key = upper(std::string_view(name, len));
    if (!tags) {
      misuse(IDL_MSG_RET, "IDL_MakeStruct", "the tag table of " + key + " is null");
      return nullptr;
    }
    std::string error;
    std::unique_ptr<IdlStructDef> def = build(key, tags, error);
    if (!def) {
      misuse(IDL_MSG_RET, "IDL_MakeStruct", key + ": " + error);
      return nullptr;
    }
    // A module loaded again defines its structure again: the same layout is the same structure.
    if (IdlStructDef* existing = findStructDef(key)) {
      if (sameLayout(*existing, *def)) return existing;
      report(IDL_MSG_RET, HostMessage::ConflictingStructure, {key});
      return nullptr;
    }
    definitions().push_back(std::move(def));
    return definitions().back().get();
  });
}

IDL_MEMINT IDL_StructTagInfoByName(IDL_StructDefPtr sdef, const char* name, int action, IDL_VPTR* tagVariable) {
  return fromModule([&]() -> IDL_MEMINT {
    if (refused(host::Operation::StructTagInfoByName, [&] {
          return std::vector<std::string>{structDefLive(sdef) ? sdef->name : argPointer(sdef),
                                          argText(name), argText(action)};
        }))
      return refusalValue<IDL_MEMINT>(host::Operation::StructTagInfoByName);
    if (!structDefLive(sdef)) {
      misuse(action, "IDL_StructTagInfoByName", "not a structure definition of this host");
      return -1;
    }
    const std::size_t len = boundedLength(name, kMaxName);
    if (len == std::string::npos) {
      misuse(action, "IDL_StructTagInfoByName", "the tag name is null or unterminated");
      return -1;
    }
    const std::string_view wanted(name, len);
    for (StructTag& tag : sdef->tags)
      if (tag.name == wanted) {
        if (tagVariable) *tagVariable = &tag.descriptor;
        return tag.offset;
      }
    // The quiet action the access layer asks for: a missing tag is an answer, not an error.
    if ((action & IDL_MSG_ACTION_MASK) != IDL_MSG_INFO) report(action, HostMessage::TagUndefined, {wanted, sdef->name});
    return -1;
  });
}

}  // extern "C"

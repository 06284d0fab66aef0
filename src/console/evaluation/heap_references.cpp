// HEAP_REFCOUNT: how many references to a pointer's or an object's heap variable the session
// holds, counted where they live: variables of every level and COMMON block, heap variables,
// LIST and HASH contents, structure fields, and the object tags of instance structures.
#include <set>

#include "collections.h"
#include "interpreter.h"

namespace console {

namespace {

struct Counter {
  Type type;
  std::uint32_t id;
  std::int64_t count = 0;
  std::set<const Value*> seen;  // a slot shared by a caller and a callee counts once

  void visit(const Value& v) {
    if (!seen.insert(&v).second) return;
    if (v.type == type)
      for (std::int64_t x : v.ints) count += static_cast<std::uint32_t>(x) == id;
    for (const Value& f : v.fields) visit(f);
  }
};

}  // namespace

std::int64_t Interpreter::heapReferences(Type type, std::uint32_t id) const {
  if (id == 0 || (type == Type::Pointer ? !pointerValid(id) : !host::objectValid(id))) return 0;
  Counter counter{type, id, 0, {}};
  for (const Frame& f : frames_)
    for (const auto& [name, slot] : f.vars) counter.visit(*slot);
  for (const auto& [name, slots] : commons_)
    for (const Slot& slot : slots) counter.visit(*slot);
  for (const auto& [heapId, slot] : heap_) counter.visit(*slot);
  for (std::uint32_t object : host::objects()) {
    if (const Collection* c = collectionOf(Value::object(object))) {
      for (const Value& v : c->values) counter.visit(v);
      for (const Value& k : c->keys) counter.visit(k);
      continue;
    }
    for (const host::StructureTag& t : host::structureTags(host::objectClass(object)))
      if (t.type == IDL_TYP_OBJREF)
        if (const std::optional<Value> v = readObjectTag(object, t.name)) counter.visit(*v);
  }
  return counter.count;
}

}  // namespace console

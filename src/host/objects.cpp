#include "objects.h"

#include <map>
#include <memory>

#include "dispatcher.h"
#include "host/session.h"
#include "messages.h"
#include "names.h"
#include "operation_entry.h"
#include "structures.h"
#include "value_format.h"
#include "variables.h"

namespace host::detail {
namespace {

struct Object {
  std::string className;
  IdlStructDef* sdef;
  IDL_ARRAY block{};
  IDL_HEAP_VARIABLE heap{};  // what IDL_HeapVarHashFind gives; heap.var is the instance
  bool destroying = false;
};

struct Heap {
  std::map<std::uint32_t, std::unique_ptr<Object>> objects;
  // Ids start at 1 because 0 is the null reference. They count upwards and a freed id is not
  // handed back.
  std::uint32_t nextId = 1;
};

Heap& heap() {
  static auto* h = new Heap;
  return *h;
}

Object* objectOf(std::uint32_t id) {
  const auto it = heap().objects.find(id);
  return it == heap().objects.end() ? nullptr : it->second.get();
}

void freeObject(std::uint32_t id) {
  const auto it = heap().objects.find(id);
  if (it == heap().objects.end()) return;
  Object& o = *it->second;
  // What the elements own is released first, while the data that refers to it still exists.
  releaseElements(o.sdef, o.block.data, 1);
  delete[] o.block.data;
  heap().objects.erase(it);
}

// A named variable holding a reference to the object, for the length of one call.
struct SelfVariable {
  IDL_VARIABLE* v;
  explicit SelfVariable(std::uint32_t id) : v(newVariable()) { setObject(v, id); }
  ~SelfVariable() { freeVariable(v); }
};

}  // namespace

bool isObjectInstance(const IDL_VARIABLE* v) {
  if (!v) return false;
  for (const auto& [id, o] : heap().objects)
    if (&o->heap.var == v) return true;
  return false;
}

void clearObjects() {
  while (!heap().objects.empty()) freeObject(heap().objects.begin()->first);
}

}  // namespace host::detail

namespace host {

using namespace detail;

IDL_VARIABLE* newObject(std::string_view className, std::span<IDL_VARIABLE* const> args,
                    std::span<const Keyword> keywords) {
  const std::string cls = upper(className);
  IdlStructDef* sdef = findStructDef(cls);
  if (!sdef) {
    const std::string text = expand(hostMessageFormat(HostMessage::UndefinedClass), {cls});
    printReportStart(text);
    throw CallFailed(text);
  }
  const std::uint32_t id = heap().nextId++;
  auto o = std::make_unique<Object>();
  o->className = cls;
  o->sdef = sdef;
  o->block.data = new std::uint8_t[sdef->size]();  // instance data starts zeroed
  o->block.elt_len = static_cast<std::int32_t>(sdef->size);
  o->block.n_elts = 1;
  o->block.n_dim = 1;
  o->block.dim[0] = 1;
  o->block.arr_len = o->block.elt_len;
  o->heap.hash_id = id;
  o->heap.refcount = 1;
  o->heap.var.type = IDL_TYP_STRUCT;
  o->heap.var.flags = IDL_V_STRUCT | IDL_V_ARR;
  o->heap.var.value.s = IDL_SREF{&o->block, sdef};
  heap().objects.emplace(id, std::move(o));

  Routine init;
  bool created = true;
  if (resolveRoutine(cls + "::INIT", true, init)) {
    SelfVariable self(id);
    std::vector<IDL_VARIABLE*> argv{self.v};
    argv.insert(argv.end(), args.begin(), args.end());
    IDL_VARIABLE* result = nullptr;
    try {
      result = invoke(init, argv, keywords);
    } catch (const CallFailed&) {
      freeObject(id);  // an INIT that ended with an error leaves no object and no CLEANUP
      throw;
    }
    double ok = 0.0;
    created = numberOf(result, ok) && ok != 0.0;
    if (result) destroyTemporary(result);
    if (!created) freeObject(id);
  }
  IDL_VARIABLE* ref = makeTemporary();
  ref->type = IDL_TYP_OBJREF;
  ref->value.hvid = created ? id : 0;
  return ref;
}

void destroyObject(std::uint32_t heapId) {
  Object* o = objectOf(heapId);
  if (!o || o->destroying) return;
  o->destroying = true;
  Routine cleanup;
  if (resolveRoutine(o->className + "::CLEANUP", false, cleanup)) {
    SelfVariable self(heapId);
    IDL_VARIABLE* argv[] = {self.v};
    try {
      invoke(cleanup, argv, {});
    } catch (const CallFailed&) {
      freeObject(heapId);
      throw;
    }
  }
  freeObject(heapId);
}

bool objectValid(std::uint32_t heapId) { return objectOf(heapId) != nullptr; }

std::string objectClass(std::uint32_t heapId) {
  const Object* o = objectOf(heapId);
  return o ? o->className : std::string();
}

std::vector<std::uint32_t> objects() {
  std::vector<std::uint32_t> out;
  for (const auto& [id, o] : heap().objects) out.push_back(id);
  return out;
}

}  // namespace host

extern "C" {

IDL_HEAP_VPTR IDL_HeapVarHashFind(IDL_HVID id) {
  using namespace host::detail;
  return fromModule([&]() -> IDL_HEAP_VPTR {
    if (refused(host::Operation::HeapVarHashFind, [&] { return std::vector<std::string>{argText(id)}; }))
      return refusalValue<IDL_HEAP_VPTR>(host::Operation::HeapVarHashFind);
    Object* o = objectOf(id);
    return o ? &o->heap : nullptr;
  });
}

}  // extern "C"

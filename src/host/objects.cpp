/*
 * Keeps object instances in a heap keyed by numeric id and runs their class's INIT and CLEANUP
 * routines. Creation registers the object before INIT is invoked, since INIT receives a reference
 * that must already resolve; destruction runs CLEANUP first and frees afterwards. References carry
 * just the id, so one that outlives its object is detected by lookup instead of being followed.
 */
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

// instance refers to block by address, so an Object must not move once set up; the heap therefore
// holds it through a unique_ptr.
struct Object {
  std::string className;
  idl::StructDef* sdef;
  idl::Array block{};
  idl::Variable instance{};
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
  // Freed by the destructor, so the variable also goes away when INIT or CLEANUP ends in
  // CallFailed.
  Variable* v;
  explicit SelfVariable(std::uint32_t id) : v(newVariable()) { setObject(v, id); }
  ~SelfVariable() { freeVariable(v); }
};

}  // namespace

bool isObjectInstance(const idl::Variable* v) {
  if (!v) return false;
  for (const auto& [id, o] : heap().objects)
    if (&o->instance == v) return true;
  return false;
}

void clearObjects() {
  while (!heap().objects.empty()) freeObject(heap().objects.begin()->first);
}

}  // namespace host::detail

namespace host {

using namespace detail;

// An unknown class or a failing INIT throws CallFailed. An INIT that merely declines gives a null
// reference instead. A class without INIT is created with zeroed data, and args and keywords are
// then not used.
Variable* newObject(std::string_view className, std::span<Variable* const> args,
                    std::span<const Keyword> keywords) {
  const std::string cls = upper(className);
  idl::StructDef* sdef = findStructDef(cls);
  if (!sdef) {
    const std::string text = expand(hostMessageFormat(HostMessage::UndefinedClass), {cls});
    printLines(text);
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
  o->instance.type = idl::TYP_STRUCT;
  o->instance.flags = idl::V_STRUCT | idl::V_ARR;
  o->instance.value.s = idl::StructRef{&o->block, sdef};
  heap().objects.emplace(id, std::move(o));

  Routine init;
  bool created = true;
  if (resolveRoutine(cls + "::INIT", true, init)) {
    SelfVariable self(id);
    // The object itself is the first argument, ahead of the caller's.
    std::vector<Variable*> argv{self.v};
    argv.insert(argv.end(), args.begin(), args.end());
    Variable* result = nullptr;
    try {
      result = invoke(init, argv, keywords);
    } catch (const CallFailed&) {
      freeObject(id);  // an INIT that ended with an error leaves no object and no CLEANUP
      throw;
    }
    double ok = 0.0;
    // A result that is missing, not readable as a number or equal to 0 means INIT declined: the
    // object is freed without CLEANUP and the reference gets id 0.
    created = numberOf(result, ok) && ok != 0.0;
    if (result) destroyTemporary(result);
    if (!created) freeObject(id);
  }
  Variable* ref = makeTemporary();
  ref->type = idl::TYP_OBJREF;
  ref->value.hvid = created ? id : 0;
  return ref;
}

void destroyObject(std::uint32_t heapId) {
  Object* o = objectOf(heapId);
  // destroying is set while CLEANUP runs, so destroying the same object from within its own
  // CLEANUP returns here instead of recursing. An unknown id is ignored.
  if (!o || o->destroying) return;
  o->destroying = true;
  Routine cleanup;
  if (resolveRoutine(o->className + "::CLEANUP", false, cleanup)) {
    SelfVariable self(heapId);
    Variable* argv[] = {self.v};
    try {
      invoke(cleanup, argv, {});
    } catch (const CallFailed&) {
      // A failing CLEANUP does not keep the object alive: it is freed before the error goes on to
      // the caller.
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

namespace idl {

Variable* ObjectInstance(Variable* objref) {
  using namespace host::detail;
  if (refused(host::Operation::ObjectInstance, [&] { return std::vector<std::string>{argVariable(objref)}; }))
    return refusalValue<Variable*>(host::Operation::ObjectInstance);
  // The type is checked before the id is read, because value.hvid has meaning only for a scalar
  // object reference.
  if (!objref || objref->type != TYP_OBJREF || (objref->flags & V_NOT_SCALAR)) {
    report(MSG_LONGJMP, HostMessage::ObjectRefRequired, {variableText(objref)});
    return nullptr;
  }
  Object* o = objectOf(objref->value.hvid);
  if (!o) {
    // Id 0 is reported as a null object; any other id that is not in the heap is reported as
    // invalid.
    report(MSG_LONGJMP, objref->value.hvid ? HostMessage::InvalidObject : HostMessage::NullObject,
           {variableText(objref)});
    return nullptr;
  }
  // The heap keeps ownership, and the pointer is good only until the object is destroyed.
  return &o->instance;
}

}  // namespace idl
